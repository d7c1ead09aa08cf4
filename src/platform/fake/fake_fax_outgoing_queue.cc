/*
 * Serves the Outbox from the service's job list, with Retries edited in the queue object's
 * m_settings and shared with the service only through Save.
 */
#include "platform/fake/fake_fax_outgoing_queue.h"

#include "platform/fake/fake_fax_traffic.h"

// The removal is passed as a callback, so it runs under the control of CFakeFaxTraffic::Cancel.
HRESULT CFakeFaxOutgoingJob::raw_Cancel() {
  return CFakeFaxTraffic::Cancel(*m_pService, DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, m_pService->Outbox(), m_strId, [&] {
    return RemoveFromFolder("Cancel", m_pService->Outbox(), L"The Outbox holds no job ");
  });
}

HRESULT CFakeFaxOutgoingQueue::raw_Refresh() {
  // Overwrites a Retries value that was put but not saved.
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
