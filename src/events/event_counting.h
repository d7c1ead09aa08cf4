// The six handlers of the wait: the lines each prints for every event, and
// the counting of the event kinds (or of the listed jobs) that end the wait.
// A wait without event kinds is ping-pong, to which the handlers hand the
// received and the failed faxes.
#pragma once

#include "events/fax_events.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "support/program_options.h"

class CFaxServiceClientWaitEvents;
class CPingPong;

class CEventCounting {
 public:
  /// Counts for a wait and its ping-pong, both of which outlive this object.
  /// The lists stay the caller's and the handlers change the job IDs; either
  /// pointer may be null. nTimes: how many events of the kinds end the wait.
  CEventCounting(CFaxServiceClientWaitEvents& wait, CPingPong& pingPong, JobIdList* pJobIds,
                 EventKindList* pEventKinds, int nTimes)
      : m_pWait(&wait), m_pPingPong(&pingPong), m_pJobIds(pJobIds), m_pEventKinds(pEventKinds), m_nTimes(nTimes) {}

  void OnIncomingJobAdded(BSTR bstrJobId);
  void OnIncomingJobRemoved(BSTR bstrJobId);
  void OnIncomingJobChanged(BSTR bstrJobId, IFaxJobStatus* pJobStatus);
  void OnOutgoingJobAdded(BSTR bstrJobId);
  void OnOutgoingJobRemoved(BSTR bstrJobId);
  void OnOutgoingJobChanged(BSTR bstrJobId, IFaxJobStatus* pJobStatus);

 private:
  /// The job-ID mode: a list to wait for that is not empty.
  bool HasJobIds() const { return m_pJobIds != nullptr && !m_pJobIds->empty(); }
  bool HasEventKinds() const { return m_pEventKinds != nullptr && !m_pEventKinds->empty(); }
  /// Takes the job off the list; the last one ends the wait.
  void RemoveJobId(size_t nIndex);

  CFaxServiceClientWaitEvents* m_pWait;
  CPingPong* m_pPingPong;
  JobIdList* m_pJobIds;
  EventKindList* m_pEventKinds;
  int m_nTimes;
};
