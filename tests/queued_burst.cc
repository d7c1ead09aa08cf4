/*
 * Parses a run's printed output to cut out its waits for busy devices, and separately records a
 * service's Outbox events through a COM sink. The two halves share no state. The listener needs
 * its environment variable, COM and the registered classes in place before it connects, and takes
 * them down in reverse.
 */
#include "queued_burst.h"

#include <sstream>
#include <vector>

#include "faxsvc/images/sample_tiff.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "reports/status_vocabulary.h"
#include "support/ansi_text.h"

bool WriteShortFax(const std::string& strPath, std::string& strError) {
  faxsvc::CSampleShape shape;
  shape.m_nPages = 1;
  shape.m_nHeight = 100;
  return faxsvc::WriteSampleTiff(strPath, shape, strError);
}

namespace {

bool StartsWith(const std::string& str, const std::string& strStart) { return str.rfind(strStart, 0) == 0; }
bool EndsWith(const std::string& str, const std::string& strEnd) {
  return str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

}  // namespace

// Walks the lines once with i, copying to strRest what lies outside a wait. On failure strRest and
// nWaits keep what was gathered up to the bad wait; on success strError is left alone.
bool WithoutBusyWaits(const std::string& strOutput, std::string& strRest, int& nWaits, std::string& strError) {
  std::vector<std::string> lines;
  std::istringstream input(strOutput);
  for (std::string strLine; std::getline(input, strLine);) lines.push_back(strLine);
  const std::string strRetrying = "  status         : " + WideToAnsi(JobStatusToString(fjsRETRYING));
  const std::string strExceeded = "  status         : " + WideToAnsi(JobStatusToString(fjsRETRIES_EXCEEDED));
  strRest.clear();
  nWaits = 0;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i] != "Waiting, when job will be stopped...") {
      strRest += lines[i++] + "\n";
      continue;
    }
    ++nWaits;
    if (++i >= lines.size() || lines[i++] != "Time-out value: 60 seconds.") {
      strError = "wait " + std::to_string(nWaits) + " has no time-out line";
      return false;
    }
    bool bStopped = false;
    // An event that ends the wait doesn't end this loop: event lines directly after it are
    // swallowed too, and the first line of another kind closes the wait.
    while (i < lines.size() && (StartsWith(lines[i], "Outgoing job ") || StartsWith(lines[i], "Incoming job "))) {
      const std::string& strEvent = lines[i++];
      if (EndsWith(strEvent, " was removed")) bStopped = true;
      if (!EndsWith(strEvent, " was changed to:")) continue;
      static const char* const kLabels[] = {"  status         : ", "  extended status: ", "  CurrentPage    : "};
      for (const char* szLabel : kLabels) {
        if (i >= lines.size() || !StartsWith(lines[i], szLabel)) {
          strError = "wait " + std::to_string(nWaits) + ": \"" + strEvent + "\" lacks its line \"" + szLabel + "\"";
          return false;
        }
        // Just the status line can match, as both texts begin with its label. An incoming job's
        // change never ends a wait.
        if (StartsWith(strEvent, "Outgoing job ") && (lines[i] == strRetrying || lines[i] == strExceeded))
          bStopped = true;
        ++i;
      }
    }
    if (!bStopped) {
      strError = "wait " + std::to_string(nWaits) + " printed no event that ends it";
      return false;
    }
  }
  return true;
}

COutboxListener::COutboxListener(const CFaxsvcProcess& service)
    : m_pEnvironment(std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", service.SocketPath().c_str())) {
  CoInitialize(nullptr);
  EXPECT_EQ(S_OK, FaxComExRegisterClasses());
  m_pSink = new CRecordingSink;
  m_sipServer = ListenToServerEvents(m_pSink->GetUnknown(), fsetOUT_QUEUE);
}

// The server goes first, while COM is still initialized; left to the member's own destructor, it
// would be released after CoUninitialize.
COutboxListener::~COutboxListener() {
  m_sipServer = nullptr;
  m_pSink->Release();
  FaxComExUnregisterClasses();
  CoUninitialize();
}

bool COutboxListener::WaitForRemovals(size_t nJobs, int nTimeoutMs) {
  return WaitUntil(
      [&] {
        // Each poll recounts the recorded events from the start, so removals from before the call
        // count towards nJobs as well.
        size_t nRemoved = 0;
        for (const CEventRecord& event : m_pSink->Events())
          if (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED) ++nRemoved;
        return nRemoved >= nJobs;
      },
      nTimeoutMs);
}
