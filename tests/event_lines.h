// Test support: the lines the wait prints for an event, from what a
// recording sink saw of it, for end-to-end tests that cannot know the
// service's events in advance.
#pragma once

#include <regex>
#include <string>

#include "fax_event_recorder.h"
#include "reports/report_value_format.h"
#include "reports/status_vocabulary.h"
#include "support/ansi_text.h"

inline std::string EventLines(const CEventRecord& event) {
  const std::string strId = WideToAnsi(event.strJobId);
  const char* szQueue = event.dispid <= DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED ? "Incoming job " : "Outgoing job ";
  switch (event.dispid) {
    case DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED:
    case DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED:
      return szQueue + strId + " was added\n";
    case DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED:
    case DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED:
      return szQueue + strId + " was removed\n";
    default: {
      std::wstring strExtended = ExtendedStatusToString(event.lExtendedStatusCode);
      if (strExtended.empty()) strExtended = event.strExtendedStatus;
      return szQueue + strId + " was changed to:\n  status         : " + WideToAnsi(JobStatusToString(event.lStatus)) +
             "\n  extended status: " + WideToAnsi(strExtended) +
             "\n  CurrentPage    : " + std::to_string(event.lCurrentPage) + "\n";
    }
  }
}

/// A job ID as zentar prints it after "or": in hexadecimal.
inline std::string HexOf(const std::string& strId) {
  std::wstring strHex(strId.begin(), strId.end());
  DecimalIdToHex(strHex);
  return std::string(strHex.begin(), strHex.end());
}

/// Ping-pong: the lines zentar printed for pong nNumber to strTSID, with the
/// temporary copy in strTemp and the job ID it names checked against what
/// they must be; the job ID in *pstrJobId.
inline std::string PongLines(const std::string& strOutput, int nNumber, const std::string& strTSID,
                             const std::string& strTemp, std::string* pstrJobId) {
  const std::regex pong("Pong " + std::to_string(nNumber) + " of \"(" + strTemp + "/Fax[0-9A-F]{1,4}\\.tmp)\" to " +
                        strTSID + "\n   Job id: ([0-9a-f]+) or ");
  std::smatch match;
  if (!std::regex_search(strOutput, match, pong)) return "(pong " + std::to_string(nNumber) + " not found)";
  *pstrJobId = match[2];
  return "Pong " + std::to_string(nNumber) + " of \"" + match[1].str() + "\" to " + strTSID + "\n   Job id: " +
         *pstrJobId + " or " + HexOf(*pstrJobId) + "\n";
}
