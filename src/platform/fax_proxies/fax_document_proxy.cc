/*
 * Keeps a fax document in process and sends it to the fax service only on submission. The document
 * hands its sender and recipient objects the same shared CFaxDocumentData, so what is set through
 * them is what submission reads, and the data outlives whichever object is released first.
 * raw_ConnectedSubmit opens the body, queues the remote calls as one batch, runs it, gives back
 * the handles it received and returns the resulting ids as an array of BSTR.
 */
#include "platform/fax_proxies/fax_document_proxy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "platform/com/safearray.h"
#include "platform/fax_interfaces/fax_errors.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/fax_proxies/remote_batch.h"
#include "platform/win32/code_page.h"
#include "platform/win32/error.h"

using service_protocol::CReply;
using service_protocol::CValue;
using service_protocol::EInvokeKind;
using service_protocol::EValueType;

namespace {

// The service's own words for such a body.
const wchar_t kBodyNotRegularText[] = L"The body is not a regular file";

// What a property kept in process travels as (an empty text as no text).
template <class T>
CValue FieldValue(const T& value) {
  // VARIANT_BOOL and DATE need branches of their own because both convert silently to LONG: a DATE
  // of 45000.5 would lose its half day. Enumerations are stored as LONG and take the last branch.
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

HRESULT CFaxRecipientsProxy::get_Item(LONG lIndex, IFaxRecipient** ppRecipient) {
  if (ppRecipient == nullptr) return ReportError(E_POINTER);
  *ppRecipient = nullptr;
  // Callers count from 1, the vector from 0. The first test is needed for 0, which passes the size
  // test and would wrap around in the subtraction. The new object gets a position, not a pointer
  // to the element, since a later push_back may move the elements.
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
  // Checked before anything is added, so a refused call leaves the list as it was.
  if (m_pDocument->recipients.size() >= static_cast<size_t>(FAX_MAX_RECIPIENTS))
    return ReportError(
        FAX_E_RECIPIENTS_LIMIT,
        L"The limit for the number of recipients of a single fax broadcast was reached.");
  m_pDocument->recipients.push_back({LocalTextFromBstr(bstrFaxNumber), LocalTextFromBstr(bstrRecipientName)});
  *ppRecipient = new CFaxRecipientProxy(m_pDocument, m_pDocument->recipients.size() - 1);
  return S_OK;
}

// Document.

CFaxDocumentProxy::CFaxDocumentProxy() : m_pData(std::make_shared<CFaxDocumentData>()) {}

// Makes a new object on each call; all of them work on the same shared data.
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

// Opening never waits: a FIFO would block until some writer came, so the body
// opens without waiting and anything but a regular file gets the answer the
// service gives such a body, before it is read. A socket cannot be opened at
// all and gets the same answer.
HRESULT CFaxDocumentProxy::OpenBody(const std::wstring& strBody, CValue* pBody) {
  std::string strPath = layer_text::WideToSystemBytes(strBody);
  service_protocol::CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (fd.Get() < 0) {
    // Saved at once, because the stat call below may overwrite errno.
    int nErrno = errno;
    // ENXIO is what opening a socket gives, but a device can give it too, so stat has to confirm
    // that the path exists and is not a regular file.
    if (nErrno == ENXIO && stat(strPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      return ReportError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), kBodyNotRegularText);
    return ReportError(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                       L"The body file " + strBody + L" cannot be opened: " +
                           RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  // Asks the open descriptor, not the path: the file checked is then the file sent, even if the
  // path is replaced in between.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    return ReportError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), kBodyNotRegularText);
  // O_NONBLOCK served only the opening. It belongs to the open file description, which a passed
  // descriptor shares, so it is cleared before the body is handed on.
  int nFlags = fcntl(fd.Get(), F_GETFL);
  if (nFlags >= 0) fcntl(fd.Get(), F_SETFL, nFlags & ~O_NONBLOCK);
  *pBody = CValue::Fd(std::move(fd));
  return S_OK;
}

HRESULT CFaxDocumentProxy::raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) {
  if (pvResult == nullptr) return ReportError(E_POINTER);
  // From here on a failure leaves the caller an empty variant. VariantInit does not free earlier
  // contents, so the variant must not own any on entry.
  VariantInit(pvResult);
  if (pFaxServer == nullptr)
    return ReportError(E_POINTER, L"No fax server was given to submit the document to.");
  // The submission needs the connection, session and handle that only this layer's server proxy
  // has; another IFaxServer implementation is refused.
  auto* pServer = dynamic_cast<CFaxServerProxy*>(pFaxServer);
  if (pServer == nullptr)
    return ReportError(E_INVALIDARG, L"The fax server object is not one of this fax service.");

  // The service never opens a path a client names: the body goes as an open
  // descriptor, so it is read with the rights of whoever submits it.
  CValue body;
  // The body is opened before anything is sent, so one that cannot be opened costs no remote call.
  // An empty path leaves the argument an empty value.
  if (!m_pData->Body.empty()) {
    HRESULT hr = OpenBody(m_pData->Body, &body);
    if (FAILED(hr)) return hr;
  }

  // The whole submission is one batch: the document, its properties, its
  // sender and recipients, and ConnectedSubmit, in the order the service
  // would get them one by one, so its faults and errors come as they would.
  const CRemoteHandle& server = pServer->ServerHandle();
  const CFaxDocumentData& data = *m_pData;
  CRemoteBatch batch;
  // Add returns the step's position in the batch. Later steps name its object by that position,
  // since no handle exists until the batch has run.
  size_t nDocument = batch.Add(CRemoteBatch::Handle(server.nHandle), EInvokeKind::kGet, "CreateDocument", {});
  // Each row of the list becomes a name and the field of that same name, so a new row needs a
  // matching member in CFaxDocumentData.
  const std::pair<const char*, CValue> properties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Name, FieldValue(data.Name)},
#include "service_protocol/fax_members/fax_document.def"
  };
  for (const auto& property : properties)
    batch.Add(CRemoteBatch::Object(nDocument), EInvokeKind::kPut, property.first, {property.second});
  size_t nSender = batch.Add(CRemoteBatch::Object(nDocument), EInvokeKind::kGet, "Sender", {});
  const std::pair<const char*, CValue> senderFields[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Name, FieldValue(data.sender.Name)},
#include "service_protocol/fax_members/fax_sender.def"
#include "platform/win32/layer_text.h"
  };
  for (const auto& field : senderFields)
    batch.Add(CRemoteBatch::Object(nSender), EInvokeKind::kPut, field.first, {field.second});
  size_t nRecipients = batch.Add(CRemoteBatch::Object(nDocument), EInvokeKind::kGet, "Recipients", {});
  // Only the document needs its recipients; the connection's handles are few.
  for (const CFaxRecipientData& recipient : data.recipients)
    batch.Add(CRemoteBatch::Object(nRecipients), EInvokeKind::kGet, "Add",
              {FieldValue(recipient.FaxNumber), FieldValue(recipient.Name)}, true);
  // Built by push_back because a braced list would copy its elements, and the body holds a
  // descriptor that is to be moved.
  std::vector<CValue> args;
  args.push_back(std::move(body));
  size_t nSubmit = batch.Add(CRemoteBatch::Object(nDocument), EInvokeKind::kGet, "ConnectedSubmit", std::move(args));
  std::vector<CReply> replies = batch.Run(*server.pConnection, server.nSession);

  // Failures are reported for IFaxDocument: to the caller they are the failure of ConnectedSubmit.
  CRemoteBinding doc(server, __uuidof(IFaxDocument), kSource);
  std::vector<uint32_t> created;
  // Gives back the handles collected so far; each way out after the batch has run calls it once.
  auto release = [&] {
    for (uint32_t nHandle : created) server.pConnection->Release(server.nSession, nHandle);
  };
  auto objectCalls = std::vector<std::pair<size_t, const char*>>{
      {nDocument, "CreateDocument"}, {nSender, "Sender"}, {nRecipients, "Recipients"}};
  HRESULT hr = S_OK;
  // Replies stand in the order of the steps, so the first failing one decides the error, and the
  // objects made before it are released.
  for (size_t i = 0; i < replies.size(); ++i) {
    const CReply& step = replies[i];
    hr = static_cast<HRESULT>(step.hr);
    if (FAILED(hr)) {
      release();
      return doc.Fail(hr, RemoteWideFromUtf8(step.strDescription));
    }
    for (const auto& objectCall : objectCalls) {
      if (objectCall.first != i) continue;
      uint32_t nHandle = 0;
      if (!step.values.empty() && RemoteValueToHandle(step.values.front(), &nHandle) != S_OK) {
        release();
        return doc.FailType(objectCall.second, step.values.front());
      }
      if (nHandle == service_protocol::kNullHandle) {
        release();
        return doc.Fail(E_POINTER,
                        L"The fax service gave no object for " + RemoteWideFromUtf8(objectCall.second) + L".");
      }
      created.push_back(nHandle);
    }
  }
  // The ids are plain strings, so the remote objects are no longer needed to read them.
  release();
  // Catches a batch that stopped early without a failing reply: with nSubmit at 12, at least 13
  // replies are needed.
  if (replies.size() <= nSubmit) return doc.Fail(E_FAIL, L"The fax service did not run the submission to its end.");
  const CReply& reply = replies[nSubmit];
  // No ids is still a success: the variant stays empty and the last reply's code, which may be
  // S_FALSE, is returned.
  if (reply.values.empty() || reply.values.front().IsEmpty()) return hr;
  const CValue& ids = reply.values.front();
  if (ids.Type() != EValueType::kStringArray) return doc.FailType("ConnectedSubmit", ids);
  SAFEARRAY* psa =
      SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(ids.AsStringArray().size()));
  if (psa == nullptr) return ReportError(E_OUTOFMEMORY);
  LONG lIndex = 0;
  for (const std::string& strId : ids.AsStringArray()) {
    std::wstring str = RemoteWideFromUtf8(strId);
    BSTR bstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
    // The array stores its own copy of the string, so bstr is freed whether or not this succeeds;
    // SysFreeString accepts null.
    HRESULT hrPut = bstr != nullptr ? SafeArrayPutElement(psa, &lIndex, bstr) : E_OUTOFMEMORY;
    SysFreeString(bstr);
    if (FAILED(hrPut)) {
      // Also frees the strings already stored.
      SafeArrayDestroy(psa);
      return ReportError(hrPut);
    }
    ++lIndex;
  }
  // Set only once the array is complete; from here the caller owns it and frees it with
  // VariantClear.
  pvResult->vt = VT_ARRAY | VT_BSTR;
  pvResult->parray = psa;
  return hr;
}
