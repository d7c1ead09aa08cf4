#include "platform/fax_proxies/fax_object_proxy.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

using faxservice::CValue;

HRESULT CRemoteOutboxClient::Settings(CRemoteBinding** ppBinding) {
  *ppBinding = &m_remote;
  const CRemoteHandle& handle = m_remote.Handle();
  if (!handle.bDelivered) return S_OK;
  if (m_pSettings == nullptr) {
    std::string strMember;
    uint32_t nParent = handle.pConnection->DeliveredParent(handle.nHandle, &strMember);
    if (nParent == faxservice::kNullHandle) return S_OK;
    faxservice::CReply reply =
        handle.pConnection->Invoke(handle.nSession, nParent, faxservice::EInvokeKind::kGet, strMember, {});
    if (reply.hr < 0) return m_remote.Fail(static_cast<HRESULT>(reply.hr), RemoteWideFromUtf8(reply.strDescription));
    uint32_t nHandle = faxservice::kNullHandle;
    if (reply.values.empty() || RemoteValueToHandle(reply.values.front(), &nHandle) != S_OK ||
        nHandle == faxservice::kNullHandle)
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

HRESULT CRemoteOutboxClient::raw_Refresh() {
  const CRemoteHandle& handle = m_remote.Handle();
  if (m_pSettings != nullptr) return m_pSettings->Method("Refresh");
  if (handle.bDelivered && handle.pConnection->AnswersLocally(handle.nSession)) return S_OK;
  return Base::raw_Refresh();
}

HRESULT CRemoteOutboxClient::get_Retries(LONG* p) {
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  return FAILED(hr) ? hr : pBinding->GetLong("Retries", p);
}

HRESULT CRemoteOutboxClient::put_Retries(LONG l) {
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  if (FAILED(hr)) return hr;
  CValue value;
  RemoteArgument(l, value);
  return pBinding->Put("Retries", std::move(value));
}

HRESULT CRemoteOutboxClient::raw_Save() {
  CRemoteBinding* pBinding = nullptr;
  HRESULT hr = Settings(&pBinding);
  return FAILED(hr) ? hr : pBinding->Method("Save");
}

HRESULT RemoteCopyTiff(CRemoteBinding& binding, BSTR bstrTiffPath) {
  std::wstring strPath =
      bstrTiffPath != nullptr ? std::wstring(bstrTiffPath, SysStringLen(bstrTiffPath)) : L"";
  if (strPath.empty())
    return binding.Fail(E_INVALIDARG, L"CopyTiff needs the path of the file to write.");
  int fd = open(layer_text::WideToSystemBytes(strPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    int nErrno = errno;
    return binding.Fail(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                        L"The file " + strPath + L" cannot be written: " +
                            RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  return binding.Method("CopyTiff", {CValue::Fd(faxservice::CUniqueFd(fd))});
}
