#include "events/event_counting.h"

#include <string>

#include "events/fax_service_client_wait_events.h"
#include "events/ping_pong.h"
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

void CEventCounting::RemoveJobId(size_t nIndex) {
  m_pJobIds->erase(m_pJobIds->begin() + static_cast<std::ptrdiff_t>(nIndex));
  if (m_pJobIds->empty()) m_pWait->StopWaiting(0);
}

void CEventCounting::OnIncomingJobAdded(BSTR bstrJobId) {
  Transcript() << "Incoming job " << IdText(bstrJobId) << " was added" << "\n";
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventIncomingJobAdded) m_pWait->StopWaiting(0);
}

void CEventCounting::OnIncomingJobRemoved(BSTR bstrJobId) {
  Transcript() << "Incoming job " << IdText(bstrJobId) << " was removed" << "\n";
  if (!HasEventKinds()) {
    // A wait for the jobs of a list sends nothing: a fax that arrives
    // meanwhile is not answered, as the failure check leaves that wait alone.
    if (!HasJobIds()) m_pPingPong->ReplyWithPong(bstrJobId);
    return;
  }
  for (EventKind eKind : *m_pEventKinds) {
    if (eKind != EventIncomingJobRemoved) continue;
    if (--m_nTimes == 0) m_pWait->StopWaiting(0);
  }
}

void CEventCounting::OnIncomingJobChanged(BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  IFaxJobStatusPtr sipJobStatus(pJobStatus);
  const std::wstring strExtendedStatus = ExtendedStatusOfJob(sipJobStatus);
  const long lStatus = sipJobStatus->GetStatus();
  const long lCurrentPage = sipJobStatus->GetCurrentPage();
  PrintJobChange("Incoming job ", bstrJobId, JobStatusToString(lStatus), strExtendedStatus, lCurrentPage);
  m_pWait->RememberJobState(bstrJobId, pJobStatus);
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventIncomingJobChanged) m_pWait->StopWaiting(0);
}

void CEventCounting::OnOutgoingJobAdded(BSTR bstrJobId) {
  Transcript() << "Outgoing job " << IdText(bstrJobId) << " was added\n";
  if (m_pEventKinds == nullptr) return;
  for (EventKind eKind : *m_pEventKinds)
    if (eKind == EventOutgoingJobAdded) m_pWait->StopWaiting(0);
}

void CEventCounting::OnOutgoingJobRemoved(BSTR bstrJobId) {
  Transcript() << "Outgoing job " << IdText(bstrJobId) << " was removed\n";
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
    if (eKind != EventOutgoingJobRemoved || --m_nTimes != 0) continue;
    if (m_pWait->IsLastJob(bstrJobId) && (m_pWait->LastStatus() == fjsCANCELING || m_pWait->LastStatus() == fjsCANCELED)) {
      Transcript() << "Sending of the fax was canceled by user." << "\n";
      m_pWait->StopWaiting(1);
    } else {
      m_pWait->StopWaiting(0);
    }
  }
}

void CEventCounting::OnOutgoingJobChanged(BSTR bstrJobId, IFaxJobStatus* pJobStatus) {
  IFaxJobStatusPtr sipJobStatus(pJobStatus);
  const long lStatus = sipJobStatus->GetStatus();
  const std::wstring strExtendedStatus = ExtendedStatusOfJob(sipJobStatus);
  const long lCurrentPage = sipJobStatus->GetCurrentPage();
  PrintJobChange("Outgoing job ", bstrJobId, JobStatusToString(lStatus), strExtendedStatus, lCurrentPage);
  m_pWait->RememberJobState(bstrJobId, pJobStatus);
  if (m_pEventKinds == nullptr) return;

  if (HasJobIds()) {
    for (size_t i = 0; i < m_pJobIds->size();) {
      if (!JobIdMatches((*m_pJobIds)[i], bstrJobId)) {
        ++i;
        continue;
      }
      bool bRemoved = false;
      for (EventKind eKind : *m_pEventKinds) {
        if (eKind == EventOutgoingJobChanged) {
          m_pWait->StopWaiting(0);
        } else if (!bRemoved && StatusIsOfKind(eKind, lStatus)) {
          RemoveJobId(i);
          bRemoved = true;
        }
      }
      if (!bRemoved) ++i;
    }
    return;
  }

  if (m_pEventKinds->empty()) {
    m_pPingPong->CheckOutgoingFax(lStatus);
    return;
  }
  for (EventKind eKind : *m_pEventKinds) {
    if (eKind == EventOutgoingJobChanged) {
      m_pWait->StopWaiting(0);
      continue;
    }
    if (!StatusIsOfKind(eKind, lStatus) || --m_nTimes != 0) continue;
    if (m_pPingPong->HasTSID()) m_pPingPong->PrintStop();
    m_pWait->StopWaiting(1);
  }
}
