// The Outbox: the outgoing queue, its job collection and its jobs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_document.h"

struct IFaxOutgoingJob;
struct IFaxOutgoingJobs;
struct IFaxOutgoingQueue;

_COM_SMARTPTR_TYPEDEF(IFaxOutgoingJob, __uuidof(IFaxOutgoingJob));
_COM_SMARTPTR_TYPEDEF(IFaxOutgoingJobs, __uuidof(IFaxOutgoingJobs));
_COM_SMARTPTR_TYPEDEF(IFaxOutgoingQueue, __uuidof(IFaxOutgoingQueue));

/// A job of the Outbox. Reads answer from the state of the job when the
/// object was obtained.
struct IFaxOutgoingJob : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetId();
  IFaxRecipientPtr GetRecipient();
  IFaxSenderPtr GetSender();
  FAX_JOB_STATUS_ENUM GetStatus();
  FAX_JOB_EXTENDED_STATUS_ENUM GetExtendedStatusCode();
  _bstr_t GetExtendedStatus();
  _bstr_t GetDocumentName();
  LONG GetPages();
  LONG GetSize();
  _bstr_t GetSubmissionId();
  _bstr_t GetSubject();
  DATE GetOriginalScheduledTime();
  DATE GetSubmissionTime();
  FAX_RECEIPT_TYPE_ENUM GetReceiptType();
  FAX_PRIORITY_TYPE_ENUM GetPriority();
  LONG GetCurrentPage();
  LONG GetDeviceId();
  FAX_JOB_OPERATIONS_ENUM GetAvailableOperations();
  LONG GetRetries();
  DATE GetScheduledTime();
  DATE GetTransmissionStart();
  /// E_INVALIDARG while the job has no end time.
  DATE GetTransmissionEnd();
  _bstr_t GetCSID();
  _bstr_t GetTSID();
  VARIANT_BOOL GetGroupBroadcastReceipts();
  HRESULT Cancel();

  // Raw members.
  virtual HRESULT get_Id(BSTR* pbstrId) = 0;
  virtual HRESULT get_Recipient(IFaxRecipient** ppRecipient) = 0;
  virtual HRESULT get_Sender(IFaxSender** ppSender) = 0;
  virtual HRESULT get_Status(FAX_JOB_STATUS_ENUM* peStatus) = 0;
  virtual HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* peExtendedStatusCode) = 0;
  virtual HRESULT get_ExtendedStatus(BSTR* pbstrExtendedStatus) = 0;
  virtual HRESULT get_DocumentName(BSTR* pbstrDocumentName) = 0;
  virtual HRESULT get_Pages(LONG* plPages) = 0;
  virtual HRESULT get_Size(LONG* plSize) = 0;
  virtual HRESULT get_SubmissionId(BSTR* pbstrSubmissionId) = 0;
  virtual HRESULT get_Subject(BSTR* pbstrSubject) = 0;
  virtual HRESULT get_OriginalScheduledTime(DATE* pdateOriginalScheduledTime) = 0;
  virtual HRESULT get_SubmissionTime(DATE* pdateSubmissionTime) = 0;
  virtual HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* peReceiptType) = 0;
  virtual HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* pePriority) = 0;
  virtual HRESULT get_CurrentPage(LONG* plCurrentPage) = 0;
  virtual HRESULT get_DeviceId(LONG* plDeviceId) = 0;
  virtual HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* peAvailableOperations) = 0;
  virtual HRESULT get_Retries(LONG* plRetries) = 0;
  virtual HRESULT get_ScheduledTime(DATE* pdateScheduledTime) = 0;
  virtual HRESULT get_TransmissionStart(DATE* pdateTransmissionStart) = 0;
  virtual HRESULT get_TransmissionEnd(DATE* pdateTransmissionEnd) = 0;
  virtual HRESULT get_CSID(BSTR* pbstrCSID) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* pbGroupBroadcastReceipts) = 0;
  virtual HRESULT raw_Cancel() = 0;

 protected:
  ~IFaxOutgoingJob() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingJob, "151a7cad-538a-4ded-8ada-792d3eb04849")

/// The Outbox jobs as they were when the collection was made.
struct IFaxOutgoingJobs : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  LONG GetCount();
  /// vIndex: 1-based position, an integer variant.
  IFaxOutgoingJobPtr GetItem(const _variant_t& vIndex);

  // Raw members.
  virtual HRESULT get_Count(LONG* plCount) = 0;
  virtual HRESULT get_Item(VARIANT vIndex, IFaxOutgoingJob** ppOutgoingJob) = 0;

 protected:
  ~IFaxOutgoingJobs() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingJobs, "32fb8486-2985-467f-9c70-8cf5d0a2a402")

/// The Outbox (outgoing queue) and its settings.
struct IFaxOutgoingQueue : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  /// Retry count of failed transmissions; the write lasts only after Save.
  LONG GetRetries();
  void PutRetries(LONG lRetries);
  /// Reloads the settings from the service.
  HRESULT Refresh();
  /// Makes the settings permanent.
  HRESULT Save();
  IFaxOutgoingJobsPtr GetJobs();
  /// FAX_E_MESSAGE_NOT_FOUND when the Outbox holds no such job.
  IFaxOutgoingJobPtr GetJob(_bstr_t bstrJobId);

  // Raw members.
  virtual HRESULT get_Retries(LONG* plRetries) = 0;
  virtual HRESULT put_Retries(LONG lRetries) = 0;
  virtual HRESULT raw_Refresh() = 0;
  virtual HRESULT raw_Save() = 0;
  virtual HRESULT raw_GetJobs(IFaxOutgoingJobs** ppOutgoingJobs) = 0;
  virtual HRESULT raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** ppOutgoingJob) = 0;

 protected:
  ~IFaxOutgoingQueue() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingQueue, "91659db9-9add-4e61-bfc8-87247344c77a")

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxOutgoingJob::GetId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Id(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline IFaxRecipientPtr IFaxOutgoingJob::GetRecipient() {
  IFaxRecipient* pResult = nullptr;
  HRESULT hr = get_Recipient(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return IFaxRecipientPtr(pResult, false);
}
inline IFaxSenderPtr IFaxOutgoingJob::GetSender() {
  IFaxSender* pResult = nullptr;
  HRESULT hr = get_Sender(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return IFaxSenderPtr(pResult, false);
}
inline FAX_JOB_STATUS_ENUM IFaxOutgoingJob::GetStatus() {
  FAX_JOB_STATUS_ENUM eResult{};
  HRESULT hr = get_Status(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return eResult;
}
inline FAX_JOB_EXTENDED_STATUS_ENUM IFaxOutgoingJob::GetExtendedStatusCode() {
  FAX_JOB_EXTENDED_STATUS_ENUM eResult{};
  HRESULT hr = get_ExtendedStatusCode(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return eResult;
}
inline _bstr_t IFaxOutgoingJob::GetExtendedStatus() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_ExtendedStatus(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingJob::GetDocumentName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DocumentName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxOutgoingJob::GetPages() {
  LONG lResult = 0;
  HRESULT hr = get_Pages(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return lResult;
}
inline LONG IFaxOutgoingJob::GetSize() {
  LONG lResult = 0;
  HRESULT hr = get_Size(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return lResult;
}
inline _bstr_t IFaxOutgoingJob::GetSubmissionId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_SubmissionId(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingJob::GetSubject() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Subject(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline DATE IFaxOutgoingJob::GetOriginalScheduledTime() {
  DATE dateResult = 0;
  HRESULT hr = get_OriginalScheduledTime(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return dateResult;
}
inline DATE IFaxOutgoingJob::GetSubmissionTime() {
  DATE dateResult = 0;
  HRESULT hr = get_SubmissionTime(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return dateResult;
}
inline FAX_RECEIPT_TYPE_ENUM IFaxOutgoingJob::GetReceiptType() {
  FAX_RECEIPT_TYPE_ENUM eResult{};
  HRESULT hr = get_ReceiptType(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return eResult;
}
inline FAX_PRIORITY_TYPE_ENUM IFaxOutgoingJob::GetPriority() {
  FAX_PRIORITY_TYPE_ENUM eResult{};
  HRESULT hr = get_Priority(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return eResult;
}
inline LONG IFaxOutgoingJob::GetCurrentPage() {
  LONG lResult = 0;
  HRESULT hr = get_CurrentPage(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return lResult;
}
inline LONG IFaxOutgoingJob::GetDeviceId() {
  LONG lResult = 0;
  HRESULT hr = get_DeviceId(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return lResult;
}
inline FAX_JOB_OPERATIONS_ENUM IFaxOutgoingJob::GetAvailableOperations() {
  FAX_JOB_OPERATIONS_ENUM eResult{};
  HRESULT hr = get_AvailableOperations(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return eResult;
}
inline LONG IFaxOutgoingJob::GetRetries() {
  LONG lResult = 0;
  HRESULT hr = get_Retries(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return lResult;
}
inline DATE IFaxOutgoingJob::GetScheduledTime() {
  DATE dateResult = 0;
  HRESULT hr = get_ScheduledTime(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return dateResult;
}
inline DATE IFaxOutgoingJob::GetTransmissionStart() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionStart(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return dateResult;
}
inline DATE IFaxOutgoingJob::GetTransmissionEnd() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionEnd(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return dateResult;
}
inline _bstr_t IFaxOutgoingJob::GetCSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingJob::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return _bstr_t(bstrResult, false);
}
inline VARIANT_BOOL IFaxOutgoingJob::GetGroupBroadcastReceipts() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_GroupBroadcastReceipts(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return bResult;
}
inline HRESULT IFaxOutgoingJob::Cancel() {
  HRESULT hr = raw_Cancel();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJob));
  return hr;
}

inline LONG IFaxOutgoingJobs::GetCount() {
  LONG lResult = 0;
  HRESULT hr = get_Count(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJobs));
  return lResult;
}
inline IFaxOutgoingJobPtr IFaxOutgoingJobs::GetItem(const _variant_t& vIndex) {
  IFaxOutgoingJob* pResult = nullptr;
  HRESULT hr = get_Item(vIndex, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingJobs));
  return IFaxOutgoingJobPtr(pResult, false);
}

inline LONG IFaxOutgoingQueue::GetRetries() {
  LONG lResult = 0;
  HRESULT hr = get_Retries(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
  return lResult;
}
inline void IFaxOutgoingQueue::PutRetries(LONG lRetries) {
  HRESULT hr = put_Retries(lRetries);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
}
inline HRESULT IFaxOutgoingQueue::Refresh() {
  HRESULT hr = raw_Refresh();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
  return hr;
}
inline HRESULT IFaxOutgoingQueue::Save() {
  HRESULT hr = raw_Save();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
  return hr;
}
inline IFaxOutgoingJobsPtr IFaxOutgoingQueue::GetJobs() {
  IFaxOutgoingJobs* pResult = nullptr;
  HRESULT hr = raw_GetJobs(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
  return IFaxOutgoingJobsPtr(pResult, false);
}
inline IFaxOutgoingJobPtr IFaxOutgoingQueue::GetJob(_bstr_t bstrJobId) {
  IFaxOutgoingJob* pResult = nullptr;
  HRESULT hr = raw_GetJob(bstrJobId.copy(false), &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingQueue));
  return IFaxOutgoingJobPtr(pResult, false);
}
