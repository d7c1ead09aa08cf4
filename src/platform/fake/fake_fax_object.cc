#include "platform/fake/fake_fax_object.h"

#include <cerrno>
#include <cstdio>

#include "platform/win32/code_page.h"

bool FakeFaxIndexOf(const VARIANT& v, LONGLONG* pllIndex) {
  switch (v.vt) {
    case VT_I1:
      *pllIndex = v.cVal;
      return true;
    case VT_UI1:
      *pllIndex = v.bVal;
      return true;
    case VT_I2:
      *pllIndex = v.iVal;
      return true;
    case VT_UI2:
      *pllIndex = v.uiVal;
      return true;
    case VT_I4:
      *pllIndex = v.lVal;
      return true;
    case VT_UI4:
      *pllIndex = v.ulVal;
      return true;
    case VT_INT:
      *pllIndex = v.intVal;
      return true;
    case VT_UINT:
      *pllIndex = v.uintVal;
      return true;
    case VT_I8:
      *pllIndex = v.llVal;
      return true;
    case VT_UI8:
      // Positions beyond LONGLONG are out of every collection anyway.
      *pllIndex = v.ullVal > 0x7fffffffffffffffULL ? -1 : static_cast<LONGLONG>(v.ullVal);
      return true;
    default:
      return false;
  }
}

HRESULT WriteFakeFaxImage(const std::wstring& strPath, const std::string& strImage) {
  std::string strFile = WideToSystemBytes(strPath);
  std::FILE* pFile = std::fopen(strFile.c_str(), "wb");
  if (pFile == nullptr) {
    SetErrorInfo(0, nullptr);
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
  }
  bool bWritten = std::fwrite(strImage.data(), 1, strImage.size(), pFile) == strImage.size();
  bWritten = std::fclose(pFile) == 0 && bWritten;
  SetErrorInfo(0, nullptr);
  return bWritten ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}
