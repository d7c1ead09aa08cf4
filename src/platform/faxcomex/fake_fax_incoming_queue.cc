/*
 * Serves the jobs being received from the service's Incoming list. GetJobs copies the list into a
 * collection and GetJob finds one entry by ID, while Cancel on a job object removes the entry from
 * the live list.
 */
#include "platform/faxcomex/fake_fax_incoming_queue.h"

HRESULT CFakeFaxIncomingJob::raw_Cancel() {
  return Method("Cancel", {}, [&] {
    // The job may have left the queue since this object was made, in which case the answer is not
    // found.
    return RemoveFakeFaxItem(m_pService->Incoming(), m_strId) ? S_OK
                                                              : Error(FAX_E_MESSAGE_NOT_FOUND);
  });
}

HRESULT CFakeFaxIncomingJob::raw_CopyTiff(BSTR bstrTiffPath) {
  std::wstring strPath = Text(bstrTiffPath);
  return Method("CopyTiff", strPath, [&] { return WriteFakeFaxImage(strPath, m_data.TiffImage); });
}

HRESULT CFakeFaxIncomingJobs::get_Item(VARIANT vIndex, IFaxIncomingJob** ppIncomingJob) {
  return GetItemOf(m_jobs, vIndex, ppIncomingJob, [&](const CFakeIncomingJobData& job, LONG) {
    return new CFakeFaxIncomingJob(m_pService, job);
  });
}

HRESULT CFakeFaxIncomingQueue::raw_Refresh() {
  // Nothing needs reloading, since GetJobs and GetJob read the live list; going through Method
  // keeps the call under its name.
  return Method("Refresh", {}, [] { return S_OK; });
}

HRESULT CFakeFaxIncomingQueue::raw_GetJobs(IFaxIncomingJobs** ppIncomingJobs) {
  return GetInterface("GetJobs", ppIncomingJobs, [&](IFaxIncomingJobs** pp) {
    // Later changes to the queue do not show in a collection already handed out.
    std::list<CFakeIncomingJobData>& folder = m_pService->Incoming();
    *pp = new CFakeFaxIncomingJobs(m_pService, {folder.begin(), folder.end()});
    return S_OK;
  });
}

HRESULT CFakeFaxIncomingQueue::raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** ppIncomingJob) {
  std::wstring strId = Text(bstrJobId);
  return GetInterfaceFor("GetJob", strId, strId, ppIncomingJob, [&](IFaxIncomingJob** pp) {
    const CFakeIncomingJobData* pJob = FindFakeFaxItem(m_pService->Incoming(), strId);
    if (pJob == nullptr) return Error(FAX_E_MESSAGE_NOT_FOUND);
    *pp = new CFakeFaxIncomingJob(m_pService, *pJob);
    return S_OK;
  });
}
