/*
 * Implements the job and message methods that return further objects or write a file. Recipients
 * and senders come back as proxies through the base's Object call. Both incoming classes copy
 * their TIFF through one helper, which opens the target in the client and sends the open
 * descriptor with the remote call.
 */
#include "platform/faxproxy/fax_job_proxies.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/faxproxy/fax_document_proxy.h"
#include "platform/win32/code_page.h"
#include "platform/win32/error.h"

using faxservice::CValue;

namespace {

// The service writes only into a descriptor the client opened, never to a
// path: the file is created with the rights of whoever asks for the copy.
HRESULT CopyTiffTo(CRemoteBinding& binding, BSTR bstrTiffPath) {
  // A null BSTR counts as an empty path and is refused below, before a file is touched.
  std::wstring strPath =
      bstrTiffPath != nullptr ? std::wstring(bstrTiffPath, SysStringLen(bstrTiffPath)) : L"";
  if (strPath.empty())
    return binding.Fail(E_INVALIDARG, L"CopyTiff needs the path of the file to write.");
  // Mode 0666 is narrowed by the process's umask, and O_CLOEXEC keeps the descriptor out of
  // programs the client starts meanwhile.
  int fd = open(WideToSystemBytes(strPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved at once, because building the message calls functions that may change errno.
    int nErrno = errno;
    return binding.Fail(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                        L"The file " + strPath + L" cannot be written: " +
                            RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  // CUniqueFd takes ownership, so no close is needed here. The file exists from the open on,
  // whatever this call returns.
  return binding.Method("CopyTiff", {CValue::Fd(faxservice::CUniqueFd(fd))});
}

}  // namespace

HRESULT CFaxOutgoingJobProxy::get_Recipient(IFaxRecipient** pp) {
  // Jobs and archived messages share the recipient and sender proxy classes.
  return Object<CFaxRecipientProxy>("Recipient", {}, pp);
}

HRESULT CFaxOutgoingJobProxy::get_Sender(IFaxSender** pp) {
  return Object<CFaxSenderProxy>("Sender", {}, pp);
}

HRESULT CFaxOutgoingMessageProxy::get_Recipient(IFaxRecipient** pp) {
  return Object<CFaxRecipientProxy>("Recipient", {}, pp);
}

HRESULT CFaxOutgoingMessageProxy::get_Sender(IFaxSender** pp) {
  return Object<CFaxSenderProxy>("Sender", {}, pp);
}

HRESULT CFaxIncomingJobProxy::raw_CopyTiff(BSTR bstrTiffPath) {
  return CopyTiffTo(m_remote, bstrTiffPath);
}

HRESULT CFaxIncomingMessageProxy::raw_CopyTiff(BSTR bstrTiffPath) {
  return CopyTiffTo(m_remote, bstrTiffPath);
}
