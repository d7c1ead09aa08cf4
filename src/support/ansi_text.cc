#include "support/ansi_text.h"

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"

std::string WideToAnsi(const std::wstring& strWide) {
  if (strWide.empty()) return std::string();
  const int cchWide = static_cast<int>(strWide.size());
  // One conversion call for a text that fits a byte a character, as most do;
  // the size is asked only for one that does not.
  std::string strAnsi(strWide.size(), '\0');
  int cb = WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(), cchWide, strAnsi.data(), cchWide, nullptr, nullptr);
  if (cb <= 0) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
    cb = WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(), cchWide, nullptr, 0, nullptr, nullptr);
    if (cb <= 0) return std::string();
    strAnsi.assign(static_cast<size_t>(cb), '\0');
    cb = WideCharToMultiByte(CP_THREAD_ACP, 0, strWide.data(), cchWide, strAnsi.data(), cb, nullptr, nullptr);
  }
  strAnsi.resize(cb > 0 ? static_cast<size_t>(cb) : 0);
  return strAnsi;
}

std::wstring AnsiToWide(const std::string& strAnsi) {
  if (strAnsi.empty()) return std::wstring();
  const int cbAnsi = static_cast<int>(strAnsi.size());
  // A byte never gives more than one UTF-16 unit, so the text's length is room enough.
  std::wstring strWide(strAnsi.size(), L'\0');
  int cch = MultiByteToWideChar(CP_THREAD_ACP, 0, strAnsi.data(), cbAnsi, strWide.data(), cbAnsi);
  strWide.resize(cch > 0 ? static_cast<size_t>(cch) : 0);
  return strWide;
}

std::u16string WideToUtf16(const std::wstring& strWide) {
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    return std::u16string(strWide.begin(), strWide.end());
  } else {
    // Characters of the basic plane below the surrogates are their own unit.
    bool bOneUnitEach = true;
    for (wchar_t wch : strWide) bOneUnitEach = bOneUnitEach && static_cast<char32_t>(wch) < 0xD800;
    if (bOneUnitEach) return std::u16string(strWide.begin(), strWide.end());
    std::u16string strOut;
    strOut.reserve(strWide.size());
    for (wchar_t wch : strWide) {
      char32_t ch = static_cast<char32_t>(wch);
      if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
      if (ch >= 0x10000) {
        ch -= 0x10000;
        strOut += static_cast<char16_t>(0xD800 + (ch >> 10));
        strOut += static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
      } else {
        strOut += static_cast<char16_t>(ch);
      }
    }
    return strOut;
  }
}
