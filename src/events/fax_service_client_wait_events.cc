/*
 * Runs a message loop in which fax server events reach the On... handlers, which hand each job to
 * m_counting. A stop travels back through StopWaiting, which disconnects the events, posts the
 * quit message and keeps the exit code in members. The loop reads the code from the quit message
 * or, when a nested wait has consumed that message, from those members. Waits can nest on one
 * thread, so they share one message queue and its timers.
 */
#include "events/fax_service_client_wait_events.h"

#include "support/ansi_text.h"
#include "platform/win32/error.h"
#include "platform/win32/message_queue.h"
#include "reports/report_value_format.h"
#include "support/my_file.h"

namespace {

// A null BSTR is a valid empty string, but building a std::wstring from a null pointer is
// undefined.
std::wstring TextOrEmpty(const wchar_t* szText) { return szText != nullptr ? szText : L""; }

}  // namespace

CFaxServiceClientWaitEvents::CFaxServiceClientWaitEvents(JobIdList* pJobIds, EventKindList* pEventKinds, int nTimes,
                                                         const wchar_t* szTSID, const wchar_t* szDevice)
    : CFaxServiceClient(OutputNone),
      m_pingPong(*this, nTimes, szTSID, szDevice),
      m_counting(*this, m_pingPong, pJobIds, pEventKinds, nTimes),
      m_nTimeoutMs(60000),
      m_nLastStatus(0),
      m_nLastExtendedStatus(0),
      m_bStopped(false),
      m_nExitCode(0) {
  // Comes last because handlers use the members above. If it throws, this class's destructor does
  // not run; only the bases and members are destroyed.
  ConnectServerEvents();
}

CFaxServiceClientWaitEvents::~CFaxServiceClientWaitEvents() noexcept(false) { DisconnectServerEvents(); }

int CFaxServiceClientWaitEvents::WaitForEvents() {
  Transcript() << "Time-out value: " << static_cast<int>(m_nTimeoutMs / 1000) << " seconds." << "\n";
  // Without a window SetTimer ignores the ID passed in and returns a new one, so nTimer must be
  // kept for KillTimer.
  UINT_PTR nTimer = SetTimer(nullptr, 0, m_nTimeoutMs, nullptr);
  MSG msg{};
  BOOL bRet = TRUE;
  int nExitCode = 1;
  for (;;) {
    // A handler dispatched by a nested loop may have stopped this wait; the
    // nested loop then took the quit message, which ended it instead.
    if ((m_bStopped || HandlerFailed()) && !PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
      nExitCode = m_nExitCode;
      break;
    }
    // The lines so far are on the screen while the wait lasts.
    Transcript().FlushConsole();
    bRet = ::GetMessage(&msg, nullptr, 0, 0);
    if (bRet == 0 || bRet == -1) {
      nExitCode = static_cast<int>(msg.wParam);
      break;
    }
    // Any timer: an outer loop's timer ends a nested wait as well.
    if (msg.message == WM_TIMER) {
      Transcript() << "ERROR: Waiting Fax Server events timeout." << "\n";
      // Disconnecting first keeps later events out of the wait; the quit message then ends the
      // loop at a following GetMessage with code 1.
      DisconnectServerEvents();
      PostQuitMessage(1);
    }
    KillTimer(nullptr, nTimer);
    nTimer = SetTimer(nullptr, 0, m_nTimeoutMs, nullptr);
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  KillTimer(nullptr, nTimer);
  // Comes before the queue's own error, so a handler's error wins when both are present.
  RaiseHandlerError();
  if (bRet == -1) {
    // The queue left its reason as the thread's error information.
    HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    IErrorInfo* pErrorInfo = nullptr;
    if (GetErrorInfo(0, &pErrorInfo) != S_OK) pErrorInfo = nullptr;
    // GetErrorInfo hands over a reference; false makes _com_error take it without adding another.
    throw _com_error(hr, pErrorInfo, false);
  }
  return nExitCode;
}

void CFaxServiceClientWaitEvents::StopWaiting(int nExitCode) {
  DisconnectServerEvents();
  PostQuitMessage(nExitCode);
  m_bStopped = true;
  m_nExitCode = nExitCode;
}

void CFaxServiceClientWaitEvents::RememberJobState(BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  m_bstrLastJobId = _bstr_t(bstrJobId != nullptr ? bstrJobId : L"");
  IFaxJobStatusPtr sipJobStatus(pJobStatus);
  m_nLastStatus = sipJobStatus->GetStatus();
  m_nLastExtendedStatus = sipJobStatus->GetExtendedStatusCode();
}

// False before the first change event, when the stored _bstr_t is still null. RememberJobState
// stores a null ID as empty text, so null and empty IDs match afterwards.
bool CFaxServiceClientWaitEvents::IsLastJob(BSTR bstrJobId) const {
  const wchar_t* szLast = m_bstrLastJobId;
  return szLast != nullptr && std::wstring(szLast) == TextOrEmpty(bstrJobId);
}

void CFaxServiceClientWaitEvents::OnIncomingJobAdded(IFaxServer*, BSTR bstrJobId) {
  m_counting.OnIncomingJobAdded(bstrJobId);
}

void CFaxServiceClientWaitEvents::OnIncomingJobRemoved(IFaxServer*, BSTR bstrJobId) {
  m_counting.OnIncomingJobRemoved(bstrJobId);
}

void CFaxServiceClientWaitEvents::OnIncomingJobChanged(IFaxServer*, BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  m_counting.OnIncomingJobChanged(bstrJobId, pJobStatus);
}

void CFaxServiceClientWaitEvents::OnOutgoingJobAdded(IFaxServer*, BSTR bstrJobId) {
  m_counting.OnOutgoingJobAdded(bstrJobId);
}

void CFaxServiceClientWaitEvents::OnOutgoingJobRemoved(IFaxServer*, BSTR bstrJobId) {
  m_counting.OnOutgoingJobRemoved(bstrJobId);
}

void CFaxServiceClientWaitEvents::OnOutgoingJobChanged(IFaxServer*, BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  m_counting.OnOutgoingJobChanged(bstrJobId, pJobStatus);
}

bool JobIdMatches(const std::wstring& strListed, const wchar_t* szJobId) {
  const std::wstring strJobId = TextOrEmpty(szJobId);
  if (strListed == strJobId) return true;
  // A copy, since strListed is const. "255" becomes "0000000ff", so it matches that ID but not
  // "ff".
  std::wstring strHex = strListed;
  return WideToAnsi(DecimalIdToHex(strHex)) == WideToAnsi(strJobId);
}

void WaitUntilFaxJobStops() {
  Transcript() << "Waiting, when job will be stopped..." << "\n";
  EventKindList eventKinds = {EventIncomingJobRemoved, EventOutgoingJobRemoved, EventOutgoingJobRetrying,
                              EventOutgoingJobRetriesExceeded};
  // No job list, so one event of a listed kind ends it. eventKinds is declared first and so
  // outlives the wait that points to it.
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  wait.WaitForEvents();
}
