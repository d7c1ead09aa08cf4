/*
 * Turns variant indexes and hexadecimal ID texts into numbers, words failed lookups and writes fax
 * images to disk. GetItemOf takes its position from FakeFaxIndexOf, while FindFakeFaxItem matches
 * IDs through IsFakeFaxId and GetFolderItem reports a miss with FakeFaxNotFoundText. The functions
 * keep no state between calls.
 */
#include "platform/fake/fake_fax_object.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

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
      // Positions beyond LONGLONG are no index the fax proxies pass on.
      *pllIndex = v.ullVal > 0x7fffffffffffffffULL ? INT64_MAX : static_cast<LONGLONG>(v.ullVal);
      return true;
    // Nothing is converted: a string "3" or a by-reference integer ends here and *pllIndex stays
    // as it was.
    default:
      return false;
  }
}

HRESULT WriteFakeFaxImage(const std::wstring& strPath, const std::string& strImage) {
  std::string strFile = layer_text::WideToSystemBytes(strPath);
  std::FILE* pFile = std::fopen(strFile.c_str(), "wb");
  if (pFile == nullptr) {
    SetErrorInfo(0, nullptr);
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
  }
  bool bWritten = std::fwrite(strImage.data(), 1, strImage.size(), pFile) == strImage.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only at that point.
  bWritten = std::fclose(pFile) == 0 && bWritten;
  SetErrorInfo(0, nullptr);
  return bWritten ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

bool ParseFakeFaxId(std::wstring_view text, ULONGLONG* pnId) {
  // Sixteen digits of 4 bits fill the 64 bits of n exactly, so the loop cannot overflow. "1F"
  // gives 1 * 16 + 15 = 31.
  if (text.empty() || text.size() > 16) return false;
  ULONGLONG n = 0;
  for (wchar_t ch : text) {
    int nDigit;
    if (ch >= L'0' && ch <= L'9') nDigit = ch - L'0';
    else if (ch >= L'a' && ch <= L'f') nDigit = ch - L'a' + 10;
    else if (ch >= L'A' && ch <= L'F') nDigit = ch - L'A' + 10;
    else return false;
    n = n * 16 + static_cast<ULONGLONG>(nDigit);
  }
  *pnId = n;
  return true;
}

bool IsFakeFaxId(const std::wstring& strId, std::wstring_view text) {
  ULONGLONG nId = 0, nText = 0;
  if (ParseFakeFaxId(strId, &nId) && ParseFakeFaxId(text, &nText)) return nId == nText;
  return strId == text;
}

std::wstring FakeFaxNotFoundText(std::wstring_view folderName, bool bQueue,
                                 std::wstring_view text) {
  ULONGLONG nId = 0;
  if (!ParseFakeFaxId(text, &nId))
    return L"no job or message has the ID \"" + std::wstring(text) + L"\"";
  std::wstring str = L"The " + std::wstring(folderName) + L" folder holds no ";
  if (bQueue) return str + L"job " + std::wstring(text);
  wchar_t szId[17];
  // Printing the number drops leading zeros and capitals: "0201CA8D1446CEF0" becomes
  // 201ca8d1446cef0. The buffer holds 16 digits and the terminator.
  std::swprintf(szId, 17, L"%llx", static_cast<unsigned long long>(nId));
  return str + L"message " + szId;
}
