#include "platform/fake/fake_fax_outgoing_queue.h"

#include "platform/fake/fake_fax_document.h"

HRESULT CFakeFaxOutgoingJob::get_Recipient(IFaxRecipient** ppRecipient) {
  return GetNew<CFakeFaxRecipient>("get_Recipient", ppRecipient, m_pService, m_strId,
                                   m_data.Recipient);
}

HRESULT CFakeFaxOutgoingJob::get_Sender(IFaxSender** ppSender) {
  return GetNew<CFakeFaxSender>("get_Sender", ppSender, m_pService, m_strId, m_data.Sender);
}

HRESULT CFakeFaxOutgoingJob::raw_Cancel() {
  return RemoveFromFolder("Cancel", m_pService->Outbox(), L"The Outbox holds no job ");
}

HRESULT CFakeFaxOutgoingQueue::raw_Refresh() {
  return Method("Refresh", {}, [&] {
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
  return GetFolderCopy<CFakeFaxOutgoingJobs>("GetJobs", {}, m_pService->Outbox(), ppOutgoingJobs);
}

HRESULT CFakeFaxOutgoingQueue::raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** ppOutgoingJob) {
  return GetFolderItem<CFakeFaxOutgoingJob>("GetJob", m_pService->Outbox(), L"Outbox", bstrJobId,
                                            ppOutgoingJob);
}
