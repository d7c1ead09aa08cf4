/*
 * Decides for each Outbox call whether the Retries value held in the object answers or the service
 * is asked, and hands CopyTiff an open descriptor. An Outbox delivered with Connect is shared, so
 * its settings go through a second queue, fetched from the parent when first needed and kept in
 * m_pSettings. The getter, the setter and Save get the binding to use from Settings, while
 * AnswersHere is asked anew on each call because the connection may stop answering locally at any
 * time.
 */
#include "platform/fax_proxies/fax_object_proxy.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

using service_protocol::CValue;

HRESULT CRemoteOutboxClient::Settings(CRemoteBinding** ppBinding) {
  *ppBinding = &m_remote;
  // An Outbox that was not delivered, or has no known parent, keeps its settings on its own
  // binding.
  const CRemoteHandle& handle = m_remote.Handle();
  if (!handle.bDelivered) return S_OK;
  if (m_pSettings == nullptr) {
    std::string strMember;
    uint32_t nParent = handle.pConnection->DeliveredParent(handle.nHandle, &strMember);
    if (nParent == service_protocol::kNullHandle) return S_OK;
    service_protocol::CReply reply =
        handle.pConnection->Invoke(handle.nSession, nParent, service_protocol::EInvokeKind::kGet, strMember, {});
    if (reply.hr < 0) return m_remote.Fail(static_cast<HRESULT>(reply.hr), RemoteWideFromUtf8(reply.strDescription));
    uint32_t nHandle = service_protocol::kNullHandle;
    if (reply.values.empty() || RemoteValueToHandle(reply.values.front(), &nHandle) != S_OK ||
        nHandle == service_protocol::kNullHandle)
      return m_remote.Fail(E_POINTER, L"The fax service gave no Outbox to hold its settings.");
    CRemoteHandle own;
    own.pConnection = handle.pConnection;
    own.nSession = handle.nSession;
    own.nHandle = nHandle;
    m_pSettings = std::make_unique<CRemoteBinding>(std::move(own), __uuidof(IFaxOutgoingQueue), kSource);
  }
  *ppBinding = m_pSettings.get();
  return S_OK;
}

// m_lRetries changes only when the page gives settings; otherwise m_bHeld turns false and later
// calls go through Settings.
void CRemoteOutboxClient::HoldPublishedSettings() {
  const CRemoteHandle& handle = m_remote.Handle();
  int32_t nRetries = 0, nRetryDelay = 0;
  m_bHeld = handle.bDelivered && handle.pConnection->PublishedOutboxSettings(&nRetries, &nRetryDelay);
  if (m_bHeld) m_lRetries = nRetries;
}

bool CRemoteOutboxClient::AnswersHere() const {
  const CRemoteHandle& handle = m_remote.Handle();
  return m_bHeld && handle.pConnection->AnswersLocally(handle.nSession);
}

HRESULT CRemoteOutboxClient::raw_Refresh() {
  const CRemoteHandle& handle = m_remote.Handle();
  HRESULT hr = S_OK;
  if (AnswersHere()) {
    HoldPublishedSettings();
  } else if (m_pSettings != nullptr) {
    // If no branch applies, there is nothing to reload: no settings are held and no queue has been
    // fetched, so the first member that needs one gets it fresh.
    hr = m_pSettings->Method("Refresh");
  } else if (!handle.bDelivered || !handle.pConnection->AnswersLocally(handle.nSession)) {
    hr = Base::raw_Refresh();
  }
  // A Refresh the service answered reloads the settings held here as well.
  if (hr == S_OK && m_bHeld) HoldPublishedSettings();
  return hr;
}

HRESULT CRemoteOutboxClient::get_Retries(LONG* p) {
  if (AnswersHere()) {
    if (p == nullptr) return E_POINTER;
    *p = m_lRetries;
    return S_OK;
  }
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  return FAILED(hr) ? hr : pBinding->GetLong("Retries", p);
}

HRESULT CRemoteOutboxClient::put_Retries(LONG l) {
  if (AnswersHere()) {
    m_lRetries = l;
    return S_OK;
  }
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  if (FAILED(hr)) return hr;
  CValue value;
  RemoteArgument(l, value);
  hr = pBinding->Put("Retries", std::move(value));
  // The held copy follows only a write the service accepted. Save sends m_lRetries again, so a
  // stale copy would undo this write.
  if (hr == S_OK) m_lRetries = l;
  return hr;
}

HRESULT CRemoteOutboxClient::raw_Save() {
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  if (FAILED(hr)) return hr;
  if (m_bHeld) {
    // The queue of this object's own was made later than this object: it
    // gets the Retries held here before it saves.
    CValue value;
    RemoteArgument(m_lRetries, value);
    hr = pBinding->Put("Retries", std::move(value));
    if (FAILED(hr)) return hr;
  }
  return pBinding->Method("Save");
}

HRESULT RemoteCopyTiff(CRemoteBinding& binding, BSTR bstrTiffPath) {
  std::wstring strPath =
      bstrTiffPath != nullptr ? std::wstring(bstrTiffPath, SysStringLen(bstrTiffPath)) : L"";
  if (strPath.empty())
    return binding.Fail(E_INVALIDARG, L"CopyTiff needs the path of the file to write.");
  int fd = open(layer_text::WideToSystemBytes(strPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    // errno is copied at once, since the calls that build the message may change it.
    int nErrno = errno;
    return binding.Fail(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                        L"The file " + strPath + L" cannot be written: " +
                            RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  // Only the descriptor goes to the service, never the path.
  return binding.Method("CopyTiff", {CValue::Fd(service_protocol::CUniqueFd(fd))});
}
