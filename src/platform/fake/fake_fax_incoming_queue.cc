#include "platform/fake/fake_fax_incoming_queue.h"

#include "platform/fake/fake_fax_traffic.h"

HRESULT CFakeFaxIncomingJob::raw_Cancel() {
  const CFakeIncomingJobData* pLive = FindFakeFaxItem(m_pService->Incoming(), m_strId);
  const bool bOnTheLine = pLive != nullptr && (pLive->Status & fjsINPROGRESS) != 0;
  const LONG lExtendedStatusCode = pLive != nullptr ? pLive->ExtendedStatusCode : 0;
  const LONG lCurrentPage = pLive != nullptr ? pLive->CurrentPage : 0;
  HRESULT hr = RemoveFromFolder("Cancel", m_pService->Incoming(), L"The Incoming queue holds no job ");
  if (hr == S_OK)
    CFakeFaxTraffic::PostCancel(*m_pService, DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, m_strId, bOnTheLine,
                                lExtendedStatusCode, lCurrentPage);
  return hr;
}

HRESULT CFakeFaxIncomingJob::raw_CopyTiff(BSTR bstrTiffPath) {
  return WriteImage(bstrTiffPath, m_data.TiffImage);
}

HRESULT CFakeFaxIncomingQueue::raw_Refresh() {
  return Method("Refresh", {}, [] { return S_OK; });
}

HRESULT CFakeFaxIncomingQueue::raw_GetJobs(IFaxIncomingJobs** ppIncomingJobs) {
  return GetFolderCopy<CFakeFaxIncomingJobs>("GetJobs", {}, m_pService->Incoming(), ppIncomingJobs);
}

HRESULT CFakeFaxIncomingQueue::raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** ppIncomingJob) {
  return GetFolderItem<CFakeFaxIncomingJob>("GetJob", m_pService->Incoming(), L"Incoming",
                                            bstrJobId, ppIncomingJob);
}
