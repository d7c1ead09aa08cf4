/*
 * Answers the Incoming queue from the fake service's folder: lookups hand out copies, while
 * cancelling a job goes back to the folder by its ID.
 */
#include "platform/fake/fake_fax_incoming_queue.h"

#include "platform/fake/fake_fax_traffic.h"

HRESULT CFakeFaxIncomingJob::raw_Cancel() {
  // The removal is passed as a callable, so CFakeFaxTraffic::Cancel determines if and when it
  // runs.
  return CFakeFaxTraffic::Cancel(*m_pService, DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, m_pService->Incoming(), m_strId, [&] {
    return RemoveFromFolder("Cancel", m_pService->Incoming(), L"The Incoming queue holds no job ");
  });
}

HRESULT CFakeFaxIncomingJob::raw_CopyTiff(BSTR bstrTiffPath) {
  // Writes the bytes copied when the job was obtained, not the folder's present ones.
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
