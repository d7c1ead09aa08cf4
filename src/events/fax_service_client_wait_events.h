// CFaxServiceClientWaitEvents: the object behind -op wait and behind the
// wait for a busy device. A client with a connection of its own and an event
// sink with another: its counting (CEventCounting) and its ping-pong
// (CPingPong) hold what the wait looks for (job IDs, event kinds and their
// count, a TSID, a device); it pumps the thread's messages until a handler
// or the inactivity time-out ends the loop, and gives the exit code.
#pragma once

#include <string>

#include "events/event_counting.h"
#include "events/fax_events.h"
#include "events/ping_pong.h"
#include "reports/fax_service_client.h"
#include "support/program_options.h"

class CFaxServiceClientWaitEvents : public CFaxServiceClient, public CFaxEvents {
 public:
  /// Connects the client and the events. The lists stay the caller's and
  /// the handlers change them; any pointer may be null.
  CFaxServiceClientWaitEvents(JobIdList* pJobIds, EventKindList* pEventKinds, int nTimes, const wchar_t* szTSID,
                              const wchar_t* szDevice);
  ~CFaxServiceClientWaitEvents() noexcept(false) override;

  /// Runs the loop: ends when a handler stops the wait (its exit code), after
  /// m_nTimeoutMs without any message (1), or when the messages cannot be
  /// retrieved (the COM error of the queue). An error raised in a handler is
  /// raised here once the loop has ended.
  int WaitForEvents();
  /// Disconnects the events and ends the loop with nExitCode.
  void StopWaiting(int nExitCode);
  /// Remembers the job of the last change event and its status.
  void RememberJobState(BSTR bstrJobId, IFaxJobStatus* pJobStatus);
  /// Whether the last change event was of this job.
  bool IsLastJob(BSTR bstrJobId) const;
  /// The status of the last change event; 0 before the first.
  long LastStatus() const { return m_nLastStatus; }

  // The handlers, one-line forwarders to CEventCounting.
  void OnIncomingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnIncomingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnIncomingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus) override;
  void OnOutgoingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnOutgoingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnOutgoingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus) override;

 private:
  // -times counts pongs in ping-pong and events otherwise. A wait is one or
  // the other (ping-pong is the wait without event kinds), so each keeps a
  // count of its own. The ping-pong comes first: the counting refers to it.
  CPingPong m_pingPong;
  CEventCounting m_counting;
  unsigned m_nTimeoutMs;
  _bstr_t m_bstrLastJobId;
  long m_nLastStatus;
  long m_nLastExtendedStatus;
  /// Set by StopWaiting, for a loop whose quit message a nested loop took.
  bool m_bStopped;
  int m_nExitCode;
};

/// Whether a job ID of the list stands for the service's job ID: the same
/// text, or the same text once read as a decimal ID (DecimalIdToHex).
bool JobIdMatches(const std::wstring& strListed, const wchar_t* szJobId);

/// The wait of CFaxServiceClient::OnFaxDeviceBusy: a fresh client and event
/// connection that waits until an incoming or outgoing job is removed or an
/// outgoing job turns to retrying or retries exceeded (or the time-out).
void WaitUntilFaxJobStops();
