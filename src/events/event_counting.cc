// The six handlers of the wait: the lines each prints for every event, and
// the counting of the event kinds that end the wait. The job-ID mode and the
// ping-pong branches are handed over to where they live.
#include <string>

#include "events/fax_service_client_wait_events.h"
#include "support/ansi_text.h"
#include "reports/status_vocabulary.h"
#include "support/my_file.h"

namespace {

// A null BSTR prints as an empty ID, so the handlers need no check of their own.
std::string IdText(BSTR bstrJobId) { return WideToAnsi(bstrJobId != nullptr ? bstrJobId : L""); }

void PrintJobChange(const char* szDirection, BSTR bstrJobId, const std::wstring& strStatus,
                    const std::wstring& strExtendedStatus, long lCurrentPage) {
  Transcript() << szDirection << IdText(bstrJobId) << " was changed to:" << "\n"
               << "  status         : " << WideToAnsi(strStatus) << "\n"
               << "  extended status: " << WideToAnsi(strExtendedStatus) << "\n"
               << "  CurrentPage    : " << static_cast<int>(lCurrentPage) << "\n";
}

// Kinds 7 to 9 hold for one status value each, compared whole.
bool StatusIsOfKind(EventKind eKind, long lStatus) {
  // Equality, not a bit test: fjsRETRYING | fjsPAUSED is of no kind, so it neither counts nor
  // removes a job.
  return (eKind == EventOutgoingJobRetrying && lStatus == fjsRETRYING) ||
         (eKind == EventOutgoingJobCompleted && lStatus == fjsCOMPLETED) ||
         (eKind == EventOutgoingJobRetriesExceeded && lStatus == fjsRETRIES_EXCEEDED);
}

}  // namespace

void CFaxServiceClientWaitEvents::OnIncomingJobAdded(IFaxServer*, BSTR bstrJobId) {
  Transcript() << "Incoming job " << IdText(bstrJobId) << " was added" << "\n";
  // The line is printed before this check, so a wait without kinds still reports each addition.
  // Additions never touch m_nTimes; the first one ends the wait whatever the count.
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventIncomingJobAdded) StopWaiting(0);
}

void CFaxServiceClientWaitEvents::OnIncomingJobRemoved(IFaxServer*, BSTR bstrJobId) {
  Transcript() << "Incoming job " << IdText(bstrJobId) << " was removed" << "\n";
  if (!HasEventKinds()) {
    // A wait for the jobs of a list sends nothing: a fax that arrives
    // meanwhile is not answered, as the failure check leaves that wait alone.
    if (!HasJobIds()) ReplyWithPong(bstrJobId);
    return;
  }
  for (EventKind eKind : *m_pEventKinds) {
    if (eKind != EventIncomingJobRemoved) continue;
    // m_nTimes is shared with the outgoing handlers, and only reaching exactly 0 stops. Starting
    // at 2, one incoming and one outgoing removal end the wait if both kinds are listed; starting
    // at 0 it goes to -1 and never stops here.
    if (--m_nTimes == 0) StopWaiting(0);
  }
}

void CFaxServiceClientWaitEvents::OnIncomingJobChanged(IFaxServer*, BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  IFaxJobStatusPtr sipJobStatus(pJobStatus);
  // Everything is read before the first line is printed, so a getter that raises leaves no
  // half-written report.
  const std::wstring strExtendedStatus = ExtendedStatusOfJob(sipJobStatus);
  const long lStatus = sipJobStatus->GetStatus();
  const long lCurrentPage = sipJobStatus->GetCurrentPage();
  PrintJobChange("Incoming job ", bstrJobId, JobStatusToString(lStatus), strExtendedStatus, lCurrentPage);
  RememberJobState(bstrJobId, pJobStatus);
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventIncomingJobChanged) StopWaiting(0);
}

void CFaxServiceClientWaitEvents::OnOutgoingJobAdded(IFaxServer*, BSTR bstrJobId) {
  Transcript() << "Outgoing job " << IdText(bstrJobId) << " was added\n";
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventOutgoingJobAdded) StopWaiting(0);
}

void CFaxServiceClientWaitEvents::OnOutgoingJobRemoved(IFaxServer*, BSTR bstrJobId) {
  Transcript() << "Outgoing job " << IdText(bstrJobId) << " was removed\n";
  // With a list of job IDs a removal only takes the job off that list; the kinds and m_nTimes are
  // not consulted.
  if (HasJobIds()) {
    for (size_t i = 0; i < m_pJobIds->size(); ++i) {
      if (!JobIdMatches((*m_pJobIds)[i], bstrJobId)) continue;
      RemoveJobId(i);
      break;
    }
    return;
  }
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds) {
    // The short circuit matters: the count goes down only for a matching kind, once for each time
    // that kind is listed.
    if (eKind != EventOutgoingJobRemoved || --m_nTimes != 0) continue;
    // The remembered status counts only if it belongs to this very job. If o1 was canceled but i1
    // changed afterwards, the removal of o1 ends with 0.
    if (IsLastJob(bstrJobId) && (m_nLastStatus == fjsCANCELING || m_nLastStatus == fjsCANCELED)) {
      Transcript() << "Sending of the fax was canceled by user." << "\n";
      StopWaiting(1);
    } else {
      StopWaiting(0);
    }
  }
}

void CFaxServiceClientWaitEvents::OnOutgoingJobChanged(IFaxServer*, BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  IFaxJobStatusPtr sipJobStatus(pJobStatus);
  const long lStatus = sipJobStatus->GetStatus();
  const std::wstring strExtendedStatus = ExtendedStatusOfJob(sipJobStatus);
  const long lCurrentPage = sipJobStatus->GetCurrentPage();
  PrintJobChange("Outgoing job ", bstrJobId, JobStatusToString(lStatus), strExtendedStatus, lCurrentPage);
  // Remembered before the checks below, because OnOutgoingJobRemoved needs the last status even
  // when this change ends nothing.
  RememberJobState(bstrJobId, pJobStatus);
  if (m_pEventKinds == nullptr) return;

  if (HasJobIds()) {
    // The index advances only when the entry stays: after RemoveJobId(i) the same index is looked
    // at again, since the next entry is expected to have moved there.
    for (size_t i = 0; i < m_pJobIds->size();) {
      if (!JobIdMatches((*m_pJobIds)[i], bstrJobId)) {
        ++i;
        continue;
      }
      // One change takes off at most one entry per pass. Without the flag, a second matching kind
      // would call RemoveJobId(i) again and hit whichever job had moved into that place.
      bool bRemoved = false;
      for (EventKind eKind : *m_pEventKinds) {
        if (eKind == EventOutgoingJobChanged) {
          StopWaiting(0);
        } else if (!bRemoved && StatusIsOfKind(eKind, lStatus)) {
          RemoveJobId(i);
          bRemoved = true;
        }
      }
      if (!bRemoved) ++i;
    }
    return;
  }

  // An empty list differs from a null one: null ends the handler above, while empty passes the
  // status on to CheckOutgoingFax.
  if (m_pEventKinds->empty()) {
    CheckOutgoingFax(lStatus);
    return;
  }
  for (EventKind eKind : *m_pEventKinds) {
    if (eKind == EventOutgoingJobChanged) {
      StopWaiting(0);
      continue;
    }
    // Status kinds end with 1, unlike outgoingJobChanged with 0. If both are listed, both calls
    // run, in list order.
    if (!StatusIsOfKind(eKind, lStatus) || --m_nTimes != 0) continue;
    if (!m_strTSID.empty()) Transcript() << "Stop ping pong after " << m_nPongNumber << " times." << "\n";
    StopWaiting(1);
  }
}
