#include "platform/faxproxy/fax_document_proxy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/com/safearray.h"
#include "platform/faxcomex/fax_errors.h"
#include "platform/faxproxy/fax_server_proxy.h"
#include "platform/win32/code_page.h"
#include "platform/win32/error.h"

using faxservice::CReply;
using faxservice::CValue;
using faxservice::EInvokeKind;
using faxservice::EValueType;

namespace {

// The service's own words for such a body.
const wchar_t kBodyNotRegularText[] = L"The body is not a regular file";

// What a property kept in process travels as (an empty text as no text).
template <class T>
CValue FieldValue(const T& value) {
  // The branches match the exact type, and whatever fits none of them goes out as a long. A field
  // of a new type that is not a number needs a branch of its own.
  if constexpr (std::is_same_v<T, std::wstring>)
    return value.empty() ? CValue() : CValue::String(RemoteUtf8FromWide(value));
  else if constexpr (std::is_same_v<T, VARIANT_BOOL>)
    return RemoteValueFromBool(value);
  else if constexpr (std::is_same_v<T, DATE>)
    return RemoteValueFromDate(value);
  else
    return RemoteValueFromLong(value);
}

}  // namespace

// Recipients.

CFaxRecipientsProxy::CFaxRecipientsProxy(std::shared_ptr<CFaxDocumentData> pDocument)
    : m_pDocument(std::move(pDocument)) {}

HRESULT CFaxRecipientsProxy::get_Count(LONG* plCount) {
  if (plCount == nullptr) return ReportError(E_POINTER);
  *plCount = static_cast<LONG>(m_pDocument->recipients.size());
  return S_OK;
}

// Indexes count from 1: with two recipients, 1 and 2 map to vector positions 0 and 1, while 0 and
// 3 fail. The new object stores the position and not a pointer, so it stays valid when raw_Add
// makes the vector reallocate.
HRESULT CFaxRecipientsProxy::get_Item(LONG lIndex, IFaxRecipient** ppRecipient) {
  if (ppRecipient == nullptr) return ReportError(E_POINTER);
  *ppRecipient = nullptr;
  // The test for less than 1 comes first, because a negative index cast to size_t would turn into
  // a huge number.
  if (lIndex < 1 || static_cast<size_t>(lIndex) > m_pDocument->recipients.size())
    return ReportError(E_INVALIDARG,
                       L"The document has no recipient " + std::to_wstring(lIndex) + L".");
  *ppRecipient = new CFaxRecipientProxy(m_pDocument, static_cast<size_t>(lIndex) - 1);
  return S_OK;
}

HRESULT CFaxRecipientsProxy::raw_Add(BSTR bstrFaxNumber, BSTR bstrRecipientName,
                                      IFaxRecipient** ppRecipient) {
  if (ppRecipient == nullptr) return ReportError(E_POINTER);
  *ppRecipient = nullptr;
  if (m_pDocument->recipients.size() >= static_cast<size_t>(FAX_MAX_RECIPIENTS))
    return ReportError(
        FAX_E_RECIPIENTS_LIMIT,
        L"The limit for the number of recipients of a single fax broadcast was reached.");
  // The braces fill the fields in the order fax_recipient.def declares them, so the number has to
  // stay ahead of the name there.
  m_pDocument->recipients.push_back({LocalTextFromBstr(bstrFaxNumber), LocalTextFromBstr(bstrRecipientName)});
  *ppRecipient = new CFaxRecipientProxy(m_pDocument, m_pDocument->recipients.size() - 1);
  return S_OK;
}

// Document.

CFaxDocumentProxy::CFaxDocumentProxy() : m_pData(std::make_shared<CFaxDocumentData>()) {}

// Every call makes a new object over the same data, so two senders taken from one document see
// each other's writes.
HRESULT CFaxDocumentProxy::get_Sender(IFaxSender** ppSender) {
  if (ppSender == nullptr) return ReportError(E_POINTER);
  *ppSender = new CFaxSenderProxy(m_pData);
  return S_OK;
}

HRESULT CFaxDocumentProxy::get_Recipients(IFaxRecipients** ppRecipients) {
  if (ppRecipients == nullptr) return ReportError(E_POINTER);
  *ppRecipients = new CFaxRecipientsProxy(m_pData);
  return S_OK;
}

namespace {

// A service object made for the submission, released when the step is over.
// Its failures are reported for IFaxDocument: to the caller they are the
// failure of ConnectedSubmit.
class CSubmissionStep {
 public:
  explicit CSubmissionStep(CRemoteHandle handle)
      : m_binding(std::move(handle), __uuidof(IFaxDocument), CFaxDocumentProxy::kSource) {}

  CRemoteBinding& Binding() { return m_binding; }
  /// The object a member gives; a null one fails the submission.
  HRESULT Open(const char* pszMember, std::vector<CValue> args, CRemoteHandle* pHandle) {
    HRESULT hr = m_binding.GetObject(pszMember, std::move(args), pHandle);
    if (SUCCEEDED(hr) && pHandle->nHandle == faxservice::kNullHandle)
      return m_binding.Fail(
          E_POINTER, L"The fax service gave no object for " + RemoteWideFromUtf8(pszMember) + L".");
    return hr;
  }

 private:
  CRemoteBinding m_binding;
};

// Writes each property to a service object, in their order; the first failure ends it.
template <size_t N>
HRESULT PutEach(CRemoteBinding& binding, const std::pair<const char*, CValue> (&properties)[N]) {
  for (const auto& property : properties) {
    HRESULT hr = binding.Put(property.first, property.second);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// Opening never waits: a FIFO would block until some writer came, so the body
// opens without waiting and anything but a regular file gets the answer the
// service gives such a body, before it is read. A socket cannot be opened at
// all and gets the same answer.
HRESULT CFaxDocumentProxy::OpenBody(const std::wstring& strBody, CValue* pBody) {
  std::string strPath = layer_text::WideToSystemBytes(strBody);
  faxservice::CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd.Get() < 0) {
    // Saved at once, because the stat below may overwrite errno.
    int nErrno = errno;
    // ENXIO is what opening a socket gives. The stat confirms that the path is no regular file
    // before that answer is used; otherwise the plain open error is reported.
    if (nErrno == ENXIO && stat(strPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return ReportError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), kBodyNotRegularText);
    return ReportError(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                       L"The body file " + strBody + L" cannot be opened: " +
                           RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  // Asks about the descriptor and not the path, so the answer holds for the file that was opened
  // even if the path has been replaced since.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return ReportError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), kBodyNotRegularText);
  // Non-blocking mode was wanted for the open alone. The flag belongs to the open file and would
  // travel with the descriptor, so it is cleared before the handover; a failure to clear it is
  // ignored.
  int nFlags = fcntl(fd.Get(), F_GETFL);
  if (nFlags >= 0) fcntl(fd.Get(), F_SETFL, nFlags & ~O_NONBLOCK);
  *pBody = CValue::Fd(std::move(fd));
  return S_OK;
}

HRESULT CFaxDocumentProxy::raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) {
  if (pvResult == nullptr) return ReportError(E_POINTER);
  VariantInit(pvResult);
  if (pFaxServer == nullptr)
    return ReportError(E_POINTER, L"No fax server was given to submit the document to.");
  auto* pServer = dynamic_cast<CFaxServerProxy*>(pFaxServer);
  if (pServer == nullptr)
    return ReportError(E_INVALIDARG, L"The fax server object is not one of this fax service.");

  // The service never opens a path a client names: the body goes as an open
  // descriptor, so it is read with the rights of whoever submits it.
  CValue body;
  if (!m_pData->Body.empty()) {
    HRESULT hr = OpenBody(m_pData->Body, &body);
    if (FAILED(hr)) return hr;
  }

  CSubmissionStep server(pServer->ServerHandle());
  CRemoteHandle documentHandle;
  HRESULT hr = server.Open("CreateDocument", {}, &documentHandle);
  if (FAILED(hr)) return hr;
  CSubmissionStep document(documentHandle);
  CRemoteBinding& doc = document.Binding();
  const CFaxDocumentData& data = *m_pData;
  const std::pair<const char*, CValue> properties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Name, FieldValue(data.Name)},
#include "faxproto/fax_members/fax_document.def"
  };
  hr = PutEach(doc, properties);
  if (FAILED(hr)) return hr;

  CRemoteHandle senderHandle;
  hr = document.Open("Sender", {}, &senderHandle);
  if (FAILED(hr)) return hr;
  CSubmissionStep sender(senderHandle);
  const std::pair<const char*, CValue> senderFields[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Name, FieldValue(data.sender.Name)},
#include "faxproto/fax_members/fax_sender.def"
#include "platform/win32/layer_text.h"
  };
  hr = PutEach(sender.Binding(), senderFields);
  if (FAILED(hr)) return hr;

  CRemoteHandle recipientsHandle;
  hr = document.Open("Recipients", {}, &recipientsHandle);
  if (FAILED(hr)) return hr;
  CSubmissionStep recipients(recipientsHandle);
  for (const CFaxRecipientData& recipient : data.recipients) {
    CRemoteHandle added;
    hr = recipients.Binding().GetObject(
        "Add", {FieldValue(recipient.FaxNumber), FieldValue(recipient.Name)}, &added);
    if (FAILED(hr)) return hr;
    // Only the document needs the recipient; the connection's handles are few.
    if (added.nHandle != faxservice::kNullHandle)
      added.pConnection->Release(added.nSession, added.nHandle);
  }

  CReply reply;
  std::vector<CValue> args;
  args.push_back(std::move(body));
  hr = doc.Call(EInvokeKind::kGet, "ConnectedSubmit", std::move(args), &reply);
  if (FAILED(hr) || reply.values.empty() || reply.values.front().IsEmpty()) return hr;
  const CValue& ids = reply.values.front();
  if (ids.Type() != EValueType::kStringArray) return doc.FailType("ConnectedSubmit", ids);
  SAFEARRAY* psa =
      SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(ids.AsStringArray().size()));
  if (psa == nullptr) return ReportError(E_OUTOFMEMORY);
  LONG lIndex = 0;
  for (const std::string& strId : ids.AsStringArray()) {
    std::wstring str = RemoteWideFromUtf8(strId);
    BSTR bstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
    HRESULT hrPut = bstr != nullptr ? SafeArrayPutElement(psa, &lIndex, bstr) : E_OUTOFMEMORY;
    SysFreeString(bstr);
    if (FAILED(hrPut)) {
      SafeArrayDestroy(psa);
      return ReportError(hrPut);
    }
    ++lIndex;
  }
  pvResult->vt = VT_ARRAY | VT_BSTR;
  pvResult->parray = psa;
  return hr;
}
