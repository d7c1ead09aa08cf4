// CFaxServiceClientWaitEvents: the object behind -op wait and behind the
// wait for a busy device. A client with a connection of its own and an event
// sink with another: it holds what the wait looks for (job IDs, event kinds
// and their count, a TSID, a device), pumps the thread's messages until a
// handler or the inactivity time-out ends the loop, and gives the exit code.
#pragma once

#include <string>

#include "events/fax_events.h"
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

  void OnIncomingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnIncomingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnIncomingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus) override;
  void OnOutgoingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnOutgoingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId) override;
  void OnOutgoingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus) override;

 private:
  /// Whether the last change event was of this job.
  bool IsLastJob(BSTR bstrJobId) const;
  /// The job-ID mode: a list to wait for that is not empty.
  bool HasJobIds() const { return m_pJobIds != nullptr && !m_pJobIds->empty(); }
  bool HasEventKinds() const { return m_pEventKinds != nullptr && !m_pEventKinds->empty(); }
  void RemoveJobId(size_t nIndex);
  /// Ping-pong: sends the received fax back to the number of its TSID.
  void ReplyWithPong(BSTR bstrJobId);
  /// Ping-pong: a failed outgoing fax ends it.
  void CheckOutgoingFax(long lStatus);

  JobIdList* m_pJobIds;
  EventKindList* m_pEventKinds;
  int m_nTimes;
  unsigned m_nTimeoutMs;
  _bstr_t m_bstrLastJobId;
  long m_nLastStatus;
  long m_nLastExtendedStatus;
  int m_nPongNumber;
  std::wstring m_strDevice;
  std::wstring m_strTSID;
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
