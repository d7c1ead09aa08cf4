/*
 * Runs the Outbox of the fake fax service on two pieces of shared service state, the list of jobs
 * and the retry count. Jobs are handed out singly by ID or as a snapshot collection, and
 * cancelling one takes it out of the live list by its ID. The queue object keeps its own retry
 * count, which reaches the service through Save.
 */
#include "platform/faxcomex/fake_fax_outgoing_queue.h"

#include "platform/faxcomex/fake_fax_document.h"

HRESULT CFakeFaxOutgoingJob::get_Recipient(IFaxRecipient** ppRecipient) {
  return GetInterface("get_Recipient", ppRecipient, [&](IFaxRecipient** pp) {
    *pp = new CFakeFaxRecipient(m_pService, m_strId, m_data.Recipient);
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingJob::get_Sender(IFaxSender** ppSender) {
  return GetInterface("get_Sender", ppSender, [&](IFaxSender** pp) {
    *pp = new CFakeFaxSender(m_pService, m_strId, m_data.Sender);
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingJob::raw_Cancel() {
  return Method("Cancel", {}, [&] {
    // A cancelled job leaves the list at once instead of staying there with a cancelled status, so
    // a later Cancel of the same ID answers FAX_E_MESSAGE_NOT_FOUND.
    return RemoveFakeFaxItem(m_pService->Outbox(), m_strId) ? S_OK : Error(FAX_E_MESSAGE_NOT_FOUND);
  });
}

HRESULT CFakeFaxOutgoingJobs::get_Item(VARIANT vIndex, IFaxOutgoingJob** ppOutgoingJob) {
  return GetItemOf(m_jobs, vIndex, ppOutgoingJob, [&](const CFakeOutgoingJobData& job, LONG) {
    return new CFakeFaxOutgoingJob(m_pService, job);
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_Refresh() {
  return Method("Refresh", {}, [&] {
    // Drops an unsaved change: with 3 in the service and 5 here, the object is back at 3.
    m_lRetries = m_pService->OutboxRetries();
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_Save() {
  return Method("Save", {}, [&] {
    m_pService->OutboxRetries() = m_lRetries;
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_GetJobs(IFaxOutgoingJobs** ppOutgoingJobs) {
  return GetInterface("GetJobs", ppOutgoingJobs, [&](IFaxOutgoingJobs** pp) {
    std::list<CFakeOutgoingJobData>& folder = m_pService->Outbox();
    *pp = new CFakeFaxOutgoingJobs(m_pService, {folder.begin(), folder.end()});
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** ppOutgoingJob) {
  std::wstring strId = Text(bstrJobId);
  return GetInterfaceFor("GetJob", strId, strId, ppOutgoingJob, [&](IFaxOutgoingJob** pp) {
    const CFakeOutgoingJobData* pJob = FindFakeFaxItem(m_pService->Outbox(), strId);
    if (pJob == nullptr) return Error(FAX_E_MESSAGE_NOT_FOUND);
    *pp = new CFakeFaxOutgoingJob(m_pService, *pJob);
    return S_OK;
  });
}
