// Incoming: the incoming queue, its job collection and its jobs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"

struct IFaxIncomingJob;
struct IFaxIncomingJobs;
struct IFaxIncomingQueue;

_COM_SMARTPTR_TYPEDEF(IFaxIncomingJob, __uuidof(IFaxIncomingJob));
_COM_SMARTPTR_TYPEDEF(IFaxIncomingJobs, __uuidof(IFaxIncomingJobs));
_COM_SMARTPTR_TYPEDEF(IFaxIncomingQueue, __uuidof(IFaxIncomingQueue));

/// A job of the Incoming queue (being received or routed).
struct IFaxIncomingJob : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetId();
  LONG GetSize();
  LONG GetCurrentPage();
  LONG GetDeviceId();
  FAX_JOB_STATUS_ENUM GetStatus();
  FAX_JOB_EXTENDED_STATUS_ENUM GetExtendedStatusCode();
  _bstr_t GetExtendedStatus();
  FAX_JOB_OPERATIONS_ENUM GetAvailableOperations();
  LONG GetRetries();
  DATE GetTransmissionStart();
  _bstr_t GetCSID();
  _bstr_t GetTSID();
  _bstr_t GetCallerId();
  _bstr_t GetRoutingInformation();
  FAX_JOB_TYPE_ENUM GetJobType();
  HRESULT Cancel();
  /// Writes the image received so far to a file.
  HRESULT CopyTiff(_bstr_t bstrTiffPath);

  // Raw members.
  virtual HRESULT get_Id(BSTR* pbstrId) = 0;
  virtual HRESULT get_Size(LONG* plSize) = 0;
  virtual HRESULT get_CurrentPage(LONG* plCurrentPage) = 0;
  virtual HRESULT get_DeviceId(LONG* plDeviceId) = 0;
  virtual HRESULT get_Status(FAX_JOB_STATUS_ENUM* peStatus) = 0;
  virtual HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* peExtendedStatusCode) = 0;
  virtual HRESULT get_ExtendedStatus(BSTR* pbstrExtendedStatus) = 0;
  virtual HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* peAvailableOperations) = 0;
  virtual HRESULT get_Retries(LONG* plRetries) = 0;
  virtual HRESULT get_TransmissionStart(DATE* pdateTransmissionStart) = 0;
  virtual HRESULT get_CSID(BSTR* pbstrCSID) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT get_CallerId(BSTR* pbstrCallerId) = 0;
  virtual HRESULT get_RoutingInformation(BSTR* pbstrRoutingInformation) = 0;
  virtual HRESULT get_JobType(FAX_JOB_TYPE_ENUM* peJobType) = 0;
  virtual HRESULT raw_Cancel() = 0;
  virtual HRESULT raw_CopyTiff(BSTR bstrTiffPath) = 0;

 protected:
  ~IFaxIncomingJob() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingJob, "7362f90e-cabd-40da-8290-63e8ff89cfa4")

/// The Incoming jobs as they were when the collection was made.
struct IFaxIncomingJobs : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  LONG GetCount();
  /// vIndex: 1-based position, an integer variant.
  IFaxIncomingJobPtr GetItem(const _variant_t& vIndex);

  // Raw members.
  virtual HRESULT get_Count(LONG* plCount) = 0;
  virtual HRESULT get_Item(VARIANT vIndex, IFaxIncomingJob** ppIncomingJob) = 0;

 protected:
  ~IFaxIncomingJobs() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingJobs, "2e90c8ee-e597-478e-8975-c69a688d6625")

/// The Incoming queue.
struct IFaxIncomingQueue : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  HRESULT Refresh();
  IFaxIncomingJobsPtr GetJobs();
  /// FAX_E_MESSAGE_NOT_FOUND when the queue holds no such job.
  IFaxIncomingJobPtr GetJob(_bstr_t bstrJobId);

  // Raw members.
  virtual HRESULT raw_Refresh() = 0;
  virtual HRESULT raw_GetJobs(IFaxIncomingJobs** ppIncomingJobs) = 0;
  virtual HRESULT raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** ppIncomingJob) = 0;

 protected:
  ~IFaxIncomingQueue() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingQueue, "6344891a-b504-47bc-b91f-ad430ca97c05")

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxIncomingJob::GetId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Id(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxIncomingJob::GetSize() {
  LONG lResult = 0;
  HRESULT hr = get_Size(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return lResult;
}
inline LONG IFaxIncomingJob::GetCurrentPage() {
  LONG lResult = 0;
  HRESULT hr = get_CurrentPage(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return lResult;
}
inline LONG IFaxIncomingJob::GetDeviceId() {
  LONG lResult = 0;
  HRESULT hr = get_DeviceId(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return lResult;
}
inline FAX_JOB_STATUS_ENUM IFaxIncomingJob::GetStatus() {
  FAX_JOB_STATUS_ENUM eResult{};
  HRESULT hr = get_Status(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return eResult;
}
inline FAX_JOB_EXTENDED_STATUS_ENUM IFaxIncomingJob::GetExtendedStatusCode() {
  FAX_JOB_EXTENDED_STATUS_ENUM eResult{};
  HRESULT hr = get_ExtendedStatusCode(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return eResult;
}
inline _bstr_t IFaxIncomingJob::GetExtendedStatus() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_ExtendedStatus(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline FAX_JOB_OPERATIONS_ENUM IFaxIncomingJob::GetAvailableOperations() {
  FAX_JOB_OPERATIONS_ENUM eResult{};
  HRESULT hr = get_AvailableOperations(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return eResult;
}
inline LONG IFaxIncomingJob::GetRetries() {
  LONG lResult = 0;
  HRESULT hr = get_Retries(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return lResult;
}
inline DATE IFaxIncomingJob::GetTransmissionStart() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionStart(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return dateResult;
}
inline _bstr_t IFaxIncomingJob::GetCSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingJob::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingJob::GetCallerId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CallerId(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingJob::GetRoutingInformation() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_RoutingInformation(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return _bstr_t(bstrResult, false);
}
inline FAX_JOB_TYPE_ENUM IFaxIncomingJob::GetJobType() {
  FAX_JOB_TYPE_ENUM eResult{};
  HRESULT hr = get_JobType(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return eResult;
}
inline HRESULT IFaxIncomingJob::Cancel() {
  HRESULT hr = raw_Cancel();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return hr;
}
inline HRESULT IFaxIncomingJob::CopyTiff(_bstr_t bstrTiffPath) {
  HRESULT hr = raw_CopyTiff(bstrTiffPath.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJob));
  return hr;
}

inline LONG IFaxIncomingJobs::GetCount() {
  LONG lResult = 0;
  HRESULT hr = get_Count(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJobs));
  return lResult;
}
inline IFaxIncomingJobPtr IFaxIncomingJobs::GetItem(const _variant_t& vIndex) {
  IFaxIncomingJob* pResult = nullptr;
  HRESULT hr = get_Item(vIndex, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingJobs));
  return IFaxIncomingJobPtr(pResult, false);
}

inline HRESULT IFaxIncomingQueue::Refresh() {
  HRESULT hr = raw_Refresh();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingQueue));
  return hr;
}
inline IFaxIncomingJobsPtr IFaxIncomingQueue::GetJobs() {
  IFaxIncomingJobs* pResult = nullptr;
  HRESULT hr = raw_GetJobs(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingQueue));
  return IFaxIncomingJobsPtr(pResult, false);
}
inline IFaxIncomingJobPtr IFaxIncomingQueue::GetJob(_bstr_t bstrJobId) {
  IFaxIncomingJob* pResult = nullptr;
  HRESULT hr = raw_GetJob(bstrJobId.copy(false), &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingQueue));
  return IFaxIncomingJobPtr(pResult, false);
}
