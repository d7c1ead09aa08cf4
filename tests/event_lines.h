// Test support: the lines the wait prints for an event, from what a
// recording sink saw of it, for end-to-end tests that cannot know the
// service's events in advance.
#pragma once

#include <string>

#include "fax_event_recorder.h"
#include "support/ansi_text.h"
#include "reports/status_vocabulary.h"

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
