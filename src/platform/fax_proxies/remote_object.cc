/*
 * Forwards a fax proxy's member calls to its service object and turns failures into the thread's
 * error information. Getters, Put, Method and GetObject meet in Call, which answers from a
 * snapshot where it can, otherwise has Resolve fetch a handle that is still null, and then sends
 * the call over the shared connection. Typed getters try the snapshot before that, and GetObject
 * first asks the connection for a delivered handle. The destructor and Share settle between them
 * who releases the handle.
 */
#include "platform/fax_proxies/remote_object.h"

using service_protocol::CReply;
using service_protocol::CValue;
using service_protocol::EInvokeKind;

CRemoteBinding::CRemoteBinding(CRemoteHandle handle, REFIID riid, LPCWSTR pszSource)
    : m_handle(std::move(handle)), m_iid(riid), m_pszSource(pszSource) {}

CRemoteBinding::~CRemoteBinding() {
  // Releases only a handle this binding alone owns: a leased one goes with its lease, and a
  // delivered one stays with the connection.
  if (m_handle.pLease == nullptr && !m_handle.bDelivered && m_handle.nHandle >= service_protocol::kFirstObjectHandle)
    m_handle.pConnection->Release(m_handle.nSession, m_handle.nHandle);
}

CRemoteHandle CRemoteBinding::Share() {
  // Once the lease is set, the destructor leaves the release to it, so the handle goes back once,
  // with its last holder. A second Share hands out the same lease.
  if (m_handle.pLease == nullptr && !m_handle.bDelivered && m_handle.nHandle >= service_protocol::kFirstObjectHandle)
    m_handle.pLease =
        std::make_shared<CRemoteLease>(m_handle.pConnection, m_handle.nSession, m_handle.nHandle);
  return m_handle;
}

HRESULT CRemoteBinding::Resolve() {
  const CRemoteSnapshot& snapshot = *m_handle.pSnapshot;
  CReply reply = snapshot.source.pConnection->Invoke(snapshot.source.nSession, snapshot.source.nHandle,
                                                     EInvokeKind::kGet, snapshot.pszSourceMember,
                                                     {CValue::String(snapshot.strId)});
  HRESULT hr = static_cast<HRESULT>(reply.hr);
  if (FAILED(hr)) return Fail(hr, RemoteWideFromUtf8(reply.strDescription));
  uint32_t nHandle = 0;
  // An empty reply, a value that is no handle and a null handle all fail here, so Call never goes
  // on to send a member to handle 0.
  if (reply.values.empty() || RemoteValueToHandle(reply.values.front(), &nHandle) != S_OK || nHandle == 0)
    return Fail(E_POINTER, L"The fax service gave no object for message " + RemoteWideFromUtf8(snapshot.strId) + L".");
  // Later calls find the handle set and skip this lookup; the snapshot stays and goes on answering
  // reads.
  m_handle.nHandle = nHandle;
  return S_OK;
}

HRESULT RemoteReportError(REFIID riid, LPCWSTR pszSource, const std::wstring& strDescription,
                          HRESULT hr) {
  return ComReportError(riid, pszSource, strDescription.empty() ? nullptr : strDescription.c_str(),
                        hr);
}

HRESULT CRemoteBinding::Fail(HRESULT hr, const std::wstring& strDescription) {
  return RemoteReportError(m_iid, m_pszSource, strDescription, hr);
}

HRESULT CRemoteBinding::FailType(const char* pszMember, const CValue& value) {
  return Fail(DISP_E_TYPEMISMATCH, L"The fax service answered " + RemoteWideFromUtf8(pszMember) +
                                       L" with a value of the wrong type (" +
                                       RemoteValueTypeName(value) + L").");
}

HRESULT CRemoteBinding::Call(EInvokeKind eKind, const char* pszMember, std::vector<CValue> args,
                             CReply* pReply) {
  if (m_handle.pSnapshot != nullptr) {
    // Puts and reads with arguments bypass the snapshot, which holds one plain value per property
    // name.
    if (eKind == EInvokeKind::kGet && args.empty()) {
      if (const CValue* pValue = LocalAnswer(pszMember)) {
        *pReply = CReply();
        pReply->values.push_back(*pValue);
        return S_OK;
      }
    }
    // Resolving waits until a call must be sent, so an object whose reads the snapshot answers
    // costs no lookup.
    if (m_handle.nHandle == service_protocol::kNullHandle) {
      HRESULT hr = Resolve();
      if (FAILED(hr)) {
        *pReply = CReply();
        // Resolve has already reported the error with its description; the reply only repeats the
        // code.
        pReply->hr = hr;
        return hr;
      }
    }
  }
  *pReply = m_handle.pConnection->Invoke(m_handle.nSession, m_handle.nHandle, eKind, pszMember,
                                         std::move(args));
  HRESULT hr = static_cast<HRESULT>(pReply->hr);
  if (FAILED(hr)) return Fail(hr, RemoteWideFromUtf8(pReply->strDescription));
  return hr;
}

const CValue* CRemoteBinding::LocalAnswer(const char* pszMember) const {
  // A read the snapshot holds is answered here, as the service answered it;
  // after the connection ended, or while fault rules are in force, the
  // service answers.
  if (m_handle.pSnapshot == nullptr || !m_handle.pConnection->AnswersLocally(m_handle.nSession)) return nullptr;
  // The pointer leads into the batch's values, which stay alive as long as this binding holds the
  // snapshot.
  return m_handle.pSnapshot->Find(pszMember);
}

// Methods travel as kGet, like reads, so one without arguments also passes the snapshot check in
// Call; its name must not be among a snapshot's names.
HRESULT CRemoteBinding::Method(const char* pszMember, std::vector<CValue> args) {
  CReply reply;
  return Call(EInvokeKind::kGet, pszMember, std::move(args), &reply);
}

HRESULT CRemoteBinding::Read(const char* pszMember, std::vector<CValue> args, CValue* pValue) {
  *pValue = CValue();
  CReply reply;
  HRESULT hr = Call(EInvokeKind::kGet, pszMember, std::move(args), &reply);
  if (SUCCEEDED(hr) && !reply.values.empty()) *pValue = std::move(reply.values.front());
  return hr;
}

namespace {

// Read, convert, and report a value of the wrong type.
template <class T>
HRESULT TypedRead(CRemoteBinding& binding, const char* pszMember, T* p,
                  HRESULT (*pfnConvert)(const CValue&, T*)) {
  if (p == nullptr) return binding.Fail(E_POINTER, L"");
  // A value of the snapshot is converted where it lies, with no reply made of it.
  if (const CValue* pLocal = binding.LocalAnswer(pszMember)) {
    HRESULT hrConvert = pfnConvert(*pLocal, p);
    if (hrConvert == DISP_E_TYPEMISMATCH) return binding.FailType(pszMember, *pLocal);
    if (FAILED(hrConvert)) return binding.Fail(hrConvert, L"");
    return S_OK;
  }
  CValue value;
  HRESULT hr = binding.Read(pszMember, {}, &value);
  // The conversion runs even after a failed call, on an empty value, so the converter still
  // decides what *p holds. Its own result is then ignored, and the call's HRESULT, already
  // reported, is returned.
  HRESULT hrConvert = pfnConvert(FAILED(hr) ? CValue() : value, p);
  if (FAILED(hr)) return hr;
  if (hrConvert == DISP_E_TYPEMISMATCH) return binding.FailType(pszMember, value);
  if (FAILED(hrConvert)) return binding.Fail(hrConvert, L"");
  return hr;
}

}  // namespace

HRESULT CRemoteBinding::GetText(const char* pszMember, BSTR* p) {
  return TypedRead(*this, pszMember, p, RemoteValueToBstr);
}
HRESULT CRemoteBinding::GetLong(const char* pszMember, LONG* p) {
  return TypedRead(*this, pszMember, p, RemoteValueToLong);
}
HRESULT CRemoteBinding::GetBool(const char* pszMember, VARIANT_BOOL* p) {
  return TypedRead(*this, pszMember, p, RemoteValueToBool);
}
HRESULT CRemoteBinding::GetDate(const char* pszMember, DATE* p) {
  return TypedRead(*this, pszMember, p, RemoteValueToDate);
}

HRESULT CRemoteBinding::Put(const char* pszMember, CValue value) {
  CReply reply;
  std::vector<CValue> args;
  args.push_back(std::move(value));
  return Call(EInvokeKind::kPut, pszMember, std::move(args), &reply);
}

HRESULT CRemoteBinding::GetObject(const char* pszMember, std::vector<CValue> args,
                                  CRemoteHandle* pResult) {
  *pResult = CRemoteHandle();
  // A delivered object needs no round trip. Objects with a snapshot skip this, since their own
  // handle may still be 0 and could not name the parent.
  if (args.empty() && m_handle.pSnapshot == nullptr) {
    if (uint32_t nDelivered = m_handle.pConnection->Delivered(m_handle.nSession, m_handle.nHandle, pszMember)) {
      pResult->pConnection = m_handle.pConnection;
      pResult->nSession = m_handle.nSession;
      pResult->nHandle = nDelivered;
      pResult->bDelivered = true;
      return S_OK;
    }
  }
  CReply reply;
  HRESULT hr = Call(EInvokeKind::kGet, pszMember, std::move(args), &reply);
  // Success without a value leaves the null handle set above, from which RemoteGetObject makes no
  // proxy.
  if (FAILED(hr) || reply.values.empty()) return hr;
  uint32_t nHandle = 0;
  if (RemoteValueToHandle(reply.values.front(), &nHandle) != S_OK)
    return FailType(pszMember, reply.values.front());
  pResult->pConnection = m_handle.pConnection;
  pResult->nSession = m_handle.nSession;
  pResult->nHandle = nHandle;
  // An archived message comes with its snapshot, which answers its property
  // reads from now on; one of another shape is left alone, the service answers those.
  if (service_protocol::IsSnapshotReply(reply.values)) {
    // Only names and values are filled in. With nFirst at 0, the name at index 2 reads the value
    // at index 2. The source stays empty because the reply brought the handle itself, so Call has
    // no reason to Resolve.
    auto pSnapshot = std::make_shared<CRemoteSnapshot>();
    pSnapshot->pNames =
        std::make_shared<const std::vector<std::string>>(reply.values[service_protocol::kSnapshotNamesAt].AsStringArray());
    pSnapshot->pValues = reply.values[service_protocol::kSnapshotValuesAt].ListHolder();
    pResult->pSnapshot = std::move(pSnapshot);
  }
  return hr;
}
