// IFaxJobStatus: the job state carried by queue events.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"

struct IFaxJobStatus;

_COM_SMARTPTR_TYPEDEF(IFaxJobStatus, __uuidof(IFaxJobStatus));

/// The state of a job as a queue event reports it.
struct IFaxJobStatus : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  /// Status flags.
  FAX_JOB_STATUS_ENUM GetStatus();
  FAX_JOB_EXTENDED_STATUS_ENUM GetExtendedStatusCode();
  /// The service's own text for the extended status; may be null.
  _bstr_t GetExtendedStatus();
  LONG GetCurrentPage();

  // Raw members.
  virtual HRESULT get_Status(FAX_JOB_STATUS_ENUM* peStatus) = 0;
  virtual HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* peExtendedStatusCode) = 0;
  virtual HRESULT get_ExtendedStatus(BSTR* pbstrExtendedStatus) = 0;
  virtual HRESULT get_CurrentPage(LONG* plCurrentPage) = 0;

 protected:
  ~IFaxJobStatus() = default;
};
DECLARE_INTERFACE_UUID(IFaxJobStatus, "9e7daf71-08ea-449e-a44b-8648eb066752")

// Wrapper bodies, after the IIDs they raise errors with.

inline FAX_JOB_STATUS_ENUM IFaxJobStatus::GetStatus() {
  FAX_JOB_STATUS_ENUM eResult{};
  HRESULT hr = get_Status(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxJobStatus));
  return eResult;
}
inline FAX_JOB_EXTENDED_STATUS_ENUM IFaxJobStatus::GetExtendedStatusCode() {
  FAX_JOB_EXTENDED_STATUS_ENUM eResult{};
  HRESULT hr = get_ExtendedStatusCode(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxJobStatus));
  return eResult;
}
inline _bstr_t IFaxJobStatus::GetExtendedStatus() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_ExtendedStatus(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxJobStatus));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxJobStatus::GetCurrentPage() {
  LONG lResult = 0;
  HRESULT hr = get_CurrentPage(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxJobStatus));
  return lResult;
}
