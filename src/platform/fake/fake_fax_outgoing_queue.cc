#include "platform/fake/fake_fax_outgoing_queue.h"

#include "platform/fake/fake_fax_traffic.h"

HRESULT CFakeFaxOutgoingJob::raw_Cancel() {
  const CFakeOutgoingJobData* pLive = FindFakeFaxItem(m_pService->Outbox(), m_strId);
  const bool bOnTheLine = pLive != nullptr && (pLive->Status & fjsINPROGRESS) != 0;
  const LONG lExtendedStatusCode = pLive != nullptr ? pLive->ExtendedStatusCode : 0;
  const LONG lCurrentPage = pLive != nullptr ? pLive->CurrentPage : 0;
  HRESULT hr = RemoveFromFolder("Cancel", m_pService->Outbox(), L"The Outbox holds no job ");
  if (hr == S_OK)
    CFakeFaxTraffic::PostCancel(*m_pService, DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, m_strId, bOnTheLine,
                                lExtendedStatusCode, lCurrentPage);
  return hr;
}

HRESULT CFakeFaxOutgoingQueue::raw_Refresh() {
  return Method("Refresh", {}, [&] {
    m_settings.Retries = m_pService->OutboxRetries();
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_Save() {
  return Method("Save", {}, [&] {
    m_pService->OutboxRetries() = m_settings.Retries;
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
