// What mingw-w64's <comdef.h> declares and leaves to a support library that
// it does not ship.
#include <windows.h>
#include <comdef.h>

#include "platform/com/supported_error_info.h"

void WINAPI _com_issue_errorex(HRESULT hr, IUnknown* pThis, REFIID riid) {
  throw _com_error(hr, SupportedErrorInfo(pThis, riid));
}

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* pSrc) {
  if (pSrc == nullptr) return nullptr;
  int cch = MultiByteToWideChar(CP_ACP, 0, pSrc, -1, nullptr, 0);
  if (cch <= 0) _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
  BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(cch - 1));
  if (bstr == nullptr) _com_issue_error(E_OUTOFMEMORY);
  MultiByteToWideChar(CP_ACP, 0, pSrc, -1, bstr, cch);
  return bstr;
}

char* WINAPI ConvertBSTRToString(BSTR pSrc) {
  if (pSrc == nullptr) return nullptr;
  const int cchSrc = static_cast<int>(SysStringLen(pSrc)) + 1;
  int cb = WideCharToMultiByte(CP_ACP, 0, pSrc, cchSrc, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) _com_issue_error(HRESULT_FROM_WIN32(GetLastError()));
  char* psz = new char[static_cast<size_t>(cb)];
  WideCharToMultiByte(CP_ACP, 0, pSrc, cchSrc, psz, cb, nullptr, nullptr);
  return psz;
}

}  // namespace _com_util

// The argument that stands for one left out, as the platform's support library defines it.
_variant_t vtMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);
