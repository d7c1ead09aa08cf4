// The Inbox: the incoming archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"

struct IFaxIncomingMessage;
struct IFaxIncomingMessageIterator;
struct IFaxIncomingArchive;

_COM_SMARTPTR_TYPEDEF(IFaxIncomingMessage, __uuidof(IFaxIncomingMessage));
_COM_SMARTPTR_TYPEDEF(IFaxIncomingMessageIterator, __uuidof(IFaxIncomingMessageIterator));
_COM_SMARTPTR_TYPEDEF(IFaxIncomingArchive, __uuidof(IFaxIncomingArchive));

/// A fax of the Inbox.
struct IFaxIncomingMessage : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetId();
  LONG GetPages();
  LONG GetSize();
  _bstr_t GetDeviceName();
  LONG GetRetries();
  DATE GetTransmissionStart();
  DATE GetTransmissionEnd();
  _bstr_t GetCSID();
  _bstr_t GetTSID();
  _bstr_t GetCallerId();
  _bstr_t GetRoutingInformation();
  HRESULT Delete();
  /// Writes the received image to a file.
  HRESULT CopyTiff(_bstr_t bstrTiffPath);

  // Raw members.
  virtual HRESULT get_Id(BSTR* pbstrId) = 0;
  virtual HRESULT get_Pages(LONG* plPages) = 0;
  virtual HRESULT get_Size(LONG* plSize) = 0;
  virtual HRESULT get_DeviceName(BSTR* pbstrDeviceName) = 0;
  virtual HRESULT get_Retries(LONG* plRetries) = 0;
  virtual HRESULT get_TransmissionStart(DATE* pdateTransmissionStart) = 0;
  virtual HRESULT get_TransmissionEnd(DATE* pdateTransmissionEnd) = 0;
  virtual HRESULT get_CSID(BSTR* pbstrCSID) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT get_CallerId(BSTR* pbstrCallerId) = 0;
  virtual HRESULT get_RoutingInformation(BSTR* pbstrRoutingInformation) = 0;
  virtual HRESULT raw_Delete() = 0;
  virtual HRESULT raw_CopyTiff(BSTR bstrTiffPath) = 0;

 protected:
  ~IFaxIncomingMessage() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingMessage, "b0cbb313-6dfb-44d7-a779-76c5fbcdc30c")

/// Walks the Inbox as it was when the iterator was made.
struct IFaxIncomingMessageIterator : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  VARIANT_BOOL GetAtEOF();
  /// HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) at the end.
  IFaxIncomingMessagePtr GetMessage();
  /// HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) at the end.
  HRESULT MoveNext();

  // Raw members.
  virtual HRESULT get_AtEOF(VARIANT_BOOL* pbAtEOF) = 0;
  virtual HRESULT get_Message(IFaxIncomingMessage** ppMessage) = 0;
  virtual HRESULT raw_MoveNext() = 0;

 protected:
  ~IFaxIncomingMessageIterator() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingMessageIterator, "c113f681-efb4-4153-844c-592e58d0623e")

/// The Inbox (incoming archive).
struct IFaxIncomingArchive : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  IFaxIncomingMessageIteratorPtr GetMessages(LONG lPrefetchSize = 100);
  /// FAX_E_MESSAGE_NOT_FOUND when the Inbox holds no such message.
  IFaxIncomingMessagePtr GetMessage(_bstr_t bstrMessageId);

  // Raw members.
  virtual HRESULT raw_GetMessages(LONG lPrefetchSize,
                                  IFaxIncomingMessageIterator** ppIncomingMessageIterator) = 0;
  virtual HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** ppIncomingMessage) = 0;

 protected:
  ~IFaxIncomingArchive() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingArchive, "4f4250b2-d379-4cd1-a08d-ba01c94ca875")

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxIncomingMessage::GetId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Id(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxIncomingMessage::GetPages() {
  LONG lResult = 0;
  HRESULT hr = get_Pages(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return lResult;
}
inline LONG IFaxIncomingMessage::GetSize() {
  LONG lResult = 0;
  HRESULT hr = get_Size(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return lResult;
}
inline _bstr_t IFaxIncomingMessage::GetDeviceName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DeviceName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxIncomingMessage::GetRetries() {
  LONG lResult = 0;
  HRESULT hr = get_Retries(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return lResult;
}
inline DATE IFaxIncomingMessage::GetTransmissionStart() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionStart(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return dateResult;
}
inline DATE IFaxIncomingMessage::GetTransmissionEnd() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionEnd(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return dateResult;
}
inline _bstr_t IFaxIncomingMessage::GetCSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingMessage::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingMessage::GetCallerId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CallerId(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxIncomingMessage::GetRoutingInformation() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_RoutingInformation(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return _bstr_t(bstrResult, false);
}
inline HRESULT IFaxIncomingMessage::Delete() {
  HRESULT hr = raw_Delete();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return hr;
}
inline HRESULT IFaxIncomingMessage::CopyTiff(_bstr_t bstrTiffPath) {
  HRESULT hr = raw_CopyTiff(bstrTiffPath.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessage));
  return hr;
}

inline VARIANT_BOOL IFaxIncomingMessageIterator::GetAtEOF() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_AtEOF(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessageIterator));
  return bResult;
}
inline IFaxIncomingMessagePtr IFaxIncomingMessageIterator::GetMessage() {
  IFaxIncomingMessage* pResult = nullptr;
  HRESULT hr = get_Message(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessageIterator));
  return IFaxIncomingMessagePtr(pResult, false);
}
inline HRESULT IFaxIncomingMessageIterator::MoveNext() {
  HRESULT hr = raw_MoveNext();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingMessageIterator));
  return hr;
}

inline IFaxIncomingMessageIteratorPtr IFaxIncomingArchive::GetMessages(LONG lPrefetchSize) {
  IFaxIncomingMessageIterator* pResult = nullptr;
  HRESULT hr = raw_GetMessages(lPrefetchSize, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingArchive));
  return IFaxIncomingMessageIteratorPtr(pResult, false);
}
inline IFaxIncomingMessagePtr IFaxIncomingArchive::GetMessage(_bstr_t bstrMessageId) {
  IFaxIncomingMessage* pResult = nullptr;
  HRESULT hr = raw_GetMessage(bstrMessageId.copy(false), &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxIncomingArchive));
  return IFaxIncomingMessagePtr(pResult, false);
}
