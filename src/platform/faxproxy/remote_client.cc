/*
 * Opens the target file in this process and passes the descriptor, not the path, as the argument
 * of the CopyTiff call; an empty path or a failed open is reported without calling the service.
 */
#include "platform/faxproxy/remote_client.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

using faxservice::CValue;

HRESULT RemoteCopyTiff(CRemoteBinding& binding, BSTR bstrTiffPath) {
  std::wstring strPath =
      bstrTiffPath != nullptr ? std::wstring(bstrTiffPath, SysStringLen(bstrTiffPath)) : L"";
  if (strPath.empty())
    return binding.Fail(E_INVALIDARG, L"CopyTiff needs the path of the file to write.");
  int fd = open(layer_text::WideToSystemBytes(strPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved at once, since the string building below may overwrite errno before strerror reads it.
    int nErrno = errno;
    return binding.Fail(HRESULT_FROM_WIN32(Win32ErrorFromErrno(nErrno)),
                        L"The file " + strPath + L" cannot be written: " +
                            RemoteWideFromUtf8(std::strerror(nErrno)) + L".");
  }
  return binding.Method("CopyTiff", {CValue::Fd(faxservice::CUniqueFd(fd))});
}
