// Sent Items: the outgoing archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_document.h"

struct IFaxOutgoingMessage;
struct IFaxOutgoingMessageIterator;
struct IFaxOutgoingArchive;

_COM_SMARTPTR_TYPEDEF(IFaxOutgoingMessage, __uuidof(IFaxOutgoingMessage));
_COM_SMARTPTR_TYPEDEF(IFaxOutgoingMessageIterator, __uuidof(IFaxOutgoingMessageIterator));
_COM_SMARTPTR_TYPEDEF(IFaxOutgoingArchive, __uuidof(IFaxOutgoingArchive));

/// A fax of Sent Items.
struct IFaxOutgoingMessage : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetId();
  _bstr_t GetSubmissionId();
  _bstr_t GetSubject();
  _bstr_t GetDocumentName();
  LONG GetRetries();
  LONG GetPages();
  LONG GetSize();
  DATE GetOriginalScheduledTime();
  DATE GetSubmissionTime();
  FAX_PRIORITY_TYPE_ENUM GetPriority();
  _bstr_t GetDeviceName();
  DATE GetTransmissionStart();
  DATE GetTransmissionEnd();
  _bstr_t GetCSID();
  _bstr_t GetTSID();
  IFaxRecipientPtr GetRecipient();
  IFaxSenderPtr GetSender();
  HRESULT Delete();

  // Raw members.
  virtual HRESULT get_Id(BSTR* pbstrId) = 0;
  virtual HRESULT get_SubmissionId(BSTR* pbstrSubmissionId) = 0;
  virtual HRESULT get_Subject(BSTR* pbstrSubject) = 0;
  virtual HRESULT get_DocumentName(BSTR* pbstrDocumentName) = 0;
  virtual HRESULT get_Retries(LONG* plRetries) = 0;
  virtual HRESULT get_Pages(LONG* plPages) = 0;
  virtual HRESULT get_Size(LONG* plSize) = 0;
  virtual HRESULT get_OriginalScheduledTime(DATE* pdateOriginalScheduledTime) = 0;
  virtual HRESULT get_SubmissionTime(DATE* pdateSubmissionTime) = 0;
  virtual HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* pePriority) = 0;
  virtual HRESULT get_DeviceName(BSTR* pbstrDeviceName) = 0;
  virtual HRESULT get_TransmissionStart(DATE* pdateTransmissionStart) = 0;
  virtual HRESULT get_TransmissionEnd(DATE* pdateTransmissionEnd) = 0;
  virtual HRESULT get_CSID(BSTR* pbstrCSID) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT get_Recipient(IFaxRecipient** ppRecipient) = 0;
  virtual HRESULT get_Sender(IFaxSender** ppSender) = 0;
  virtual HRESULT raw_Delete() = 0;

 protected:
  ~IFaxOutgoingMessage() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingMessage, "b44750d1-31ee-4085-9dfd-693f5dad1144")

/// Walks Sent Items as it was when the iterator was made.
struct IFaxOutgoingMessageIterator : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  VARIANT_BOOL GetAtEOF();
  /// HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) at the end.
  IFaxOutgoingMessagePtr GetMessage();
  /// HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) at the end.
  HRESULT MoveNext();

  // Raw members.
  virtual HRESULT get_AtEOF(VARIANT_BOOL* pbAtEOF) = 0;
  virtual HRESULT get_Message(IFaxOutgoingMessage** ppMessage) = 0;
  virtual HRESULT raw_MoveNext() = 0;

 protected:
  ~IFaxOutgoingMessageIterator() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingMessageIterator, "abf49e24-0c2a-43e6-a801-47ebda8d4f6f")

/// Sent Items (outgoing archive).
struct IFaxOutgoingArchive : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  IFaxOutgoingMessageIteratorPtr GetMessages(LONG lPrefetchSize = 100);
  /// FAX_E_MESSAGE_NOT_FOUND when Sent Items holds no such message.
  IFaxOutgoingMessagePtr GetMessage(_bstr_t bstrMessageId);

  // Raw members.
  virtual HRESULT raw_GetMessages(LONG lPrefetchSize,
                                  IFaxOutgoingMessageIterator** ppOutgoingMessageIterator) = 0;
  virtual HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** ppOutgoingMessage) = 0;

 protected:
  ~IFaxOutgoingArchive() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingArchive, "3b61a4a0-67ee-4002-ae24-3ccdc4ab3e54")

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxOutgoingMessage::GetId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Id(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingMessage::GetSubmissionId() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_SubmissionId(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingMessage::GetSubject() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Subject(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingMessage::GetDocumentName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DocumentName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline LONG IFaxOutgoingMessage::GetRetries() {
  LONG lResult = 0;
  HRESULT hr = get_Retries(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return lResult;
}
inline LONG IFaxOutgoingMessage::GetPages() {
  LONG lResult = 0;
  HRESULT hr = get_Pages(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return lResult;
}
inline LONG IFaxOutgoingMessage::GetSize() {
  LONG lResult = 0;
  HRESULT hr = get_Size(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return lResult;
}
inline DATE IFaxOutgoingMessage::GetOriginalScheduledTime() {
  DATE dateResult = 0;
  HRESULT hr = get_OriginalScheduledTime(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return dateResult;
}
inline DATE IFaxOutgoingMessage::GetSubmissionTime() {
  DATE dateResult = 0;
  HRESULT hr = get_SubmissionTime(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return dateResult;
}
inline FAX_PRIORITY_TYPE_ENUM IFaxOutgoingMessage::GetPriority() {
  FAX_PRIORITY_TYPE_ENUM eResult{};
  HRESULT hr = get_Priority(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return eResult;
}
inline _bstr_t IFaxOutgoingMessage::GetDeviceName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DeviceName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline DATE IFaxOutgoingMessage::GetTransmissionStart() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionStart(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return dateResult;
}
inline DATE IFaxOutgoingMessage::GetTransmissionEnd() {
  DATE dateResult = 0;
  HRESULT hr = get_TransmissionEnd(&dateResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return dateResult;
}
inline _bstr_t IFaxOutgoingMessage::GetCSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline _bstr_t IFaxOutgoingMessage::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return _bstr_t(bstrResult, false);
}
inline IFaxRecipientPtr IFaxOutgoingMessage::GetRecipient() {
  IFaxRecipient* pResult = nullptr;
  HRESULT hr = get_Recipient(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return IFaxRecipientPtr(pResult, false);
}
inline IFaxSenderPtr IFaxOutgoingMessage::GetSender() {
  IFaxSender* pResult = nullptr;
  HRESULT hr = get_Sender(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return IFaxSenderPtr(pResult, false);
}
inline HRESULT IFaxOutgoingMessage::Delete() {
  HRESULT hr = raw_Delete();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessage));
  return hr;
}

inline VARIANT_BOOL IFaxOutgoingMessageIterator::GetAtEOF() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_AtEOF(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessageIterator));
  return bResult;
}
inline IFaxOutgoingMessagePtr IFaxOutgoingMessageIterator::GetMessage() {
  IFaxOutgoingMessage* pResult = nullptr;
  HRESULT hr = get_Message(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessageIterator));
  return IFaxOutgoingMessagePtr(pResult, false);
}
inline HRESULT IFaxOutgoingMessageIterator::MoveNext() {
  HRESULT hr = raw_MoveNext();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingMessageIterator));
  return hr;
}

inline IFaxOutgoingMessageIteratorPtr IFaxOutgoingArchive::GetMessages(LONG lPrefetchSize) {
  IFaxOutgoingMessageIterator* pResult = nullptr;
  HRESULT hr = raw_GetMessages(lPrefetchSize, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingArchive));
  return IFaxOutgoingMessageIteratorPtr(pResult, false);
}
inline IFaxOutgoingMessagePtr IFaxOutgoingArchive::GetMessage(_bstr_t bstrMessageId) {
  IFaxOutgoingMessage* pResult = nullptr;
  HRESULT hr = raw_GetMessage(bstrMessageId.copy(false), &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxOutgoingArchive));
  return IFaxOutgoingMessagePtr(pResult, false);
}
