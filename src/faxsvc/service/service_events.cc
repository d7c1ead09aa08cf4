/*
 * Keeps a list of sinks with the queue classes each wants, and hands every emitted event to those
 * whose flags match. The sinks are not owned, so each must stop listening before it is destroyed.
 */
#include "faxsvc/service/service_events.h"

#include <algorithm>

namespace faxsvc {

void CServiceEvents::Listen(IServiceEventSink* pSink, int32_t nClasses) {
  // A sink has at most one entry: listening again replaces its classes rather than adding to them,
  // and stopping one that is unknown does nothing.
  auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& entry) { return entry.first == pSink; });
  if (nClasses == 0) {
    if (it != m_sinks.end()) m_sinks.erase(it);
  } else if (it != m_sinks.end()) {
    it->second = nClasses;
  } else {
    m_sinks.emplace_back(pSink, nClasses);
  }
}

void CServiceEvents::Emit(EEventKind eKind, const CFaxJob& job) {
  CEvent event;
  event.eKind = eKind;
  event.strJobId = IdToText(job.m_nId);
  if (IsChangeEvent(eKind)) {
    event.bHasStatus = true;
    event.nStatus = job.m_nStatus;
    event.nExtendedStatusCode = job.m_nExtendedStatusCode;
    event.strExtendedStatus = job.m_strExtendedStatus;
    event.nCurrentPage = job.m_nCurrentPage;
  }
  // Kinds 0 to 3 belong to the incoming queue. The unsigned cast turns a negative value into a
  // large one, which counts as outgoing.
  int32_t nClass = static_cast<uint32_t>(eKind) <= 3 ? kEventClassIncomingQueue : kEventClassOutgoingQueue;
  // A sink may stop listening while it is told; work on a copy.
  std::vector<std::pair<IServiceEventSink*, int32_t>> sinks = m_sinks;
  for (const auto& entry : sinks)
    if (entry.second & nClass) entry.first->OnServiceEvent(event);
}

}  // namespace faxsvc
