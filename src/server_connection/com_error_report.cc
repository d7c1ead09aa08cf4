/*
 * Builds readable text from a COM error by joining the system's message for the HRESULT, the code
 * in hexadecimal and the description carried by the error. Both report layouts get that shared
 * part from MessagePart and differ only in what they put in front of it.
 */
#include "server_connection/com_error_report.h"

#include <cwchar>

#include "support/ansi_text.h"
#include "platform/win32/format_message.h"

namespace {

// "HRESULT message is: \"" + text + "\" (0x...)" + description: the part both
// layouts share.
std::wstring MessagePart(const _com_error& error) {
  wchar_t szHresult[16];
  std::swprintf(szHresult, 16, L"0x%x", static_cast<unsigned>(error.Error()));
  return L"HRESULT message is: \"" + ComErrorMessageText(error.Error()) + L"\" (" + szHresult + L")" +
         ComErrorDescription(error);
}

}  // namespace

std::wstring ComErrorMessageText(HRESULT hr) {
  LPWSTR pszSystem = nullptr;
  // The system allocates the buffer, so it is released with LocalFree once copied. Ignoring
  // inserts leaves placeholders in the message as they are, as no arguments are supplied for them.
  DWORD dwLength = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&pszSystem), 0,
      nullptr);
  if (dwLength != 0 && pszSystem != nullptr) {
    std::wstring strText(pszSystem, dwLength);
    LocalFree(pszSystem);
    // Removes one line break, with or without a carriage return; a text that is nothing but a line
    // feed is kept.
    if (strText.size() > 1 && strText.back() == L'\n') {
      strText.pop_back();
      if (!strText.empty() && strText.back() == L'\r') strText.pop_back();
    }
    return strText;
  }
  wchar_t szText[64];
  DWORD dwCode = static_cast<DWORD>(hr);
  // For 0x80041B61 the low word is 7009, and 7009 - 512 gives error #6497.
  if ((dwCode >> 16) == 0x8004 && (dwCode & 0xFFFF) > 0x200) {
    std::swprintf(szText, 64, L"IDispatch error #%d", static_cast<int>((dwCode & 0xFFFF) - 0x200));
  } else {
    std::swprintf(szText, 64, L"Unknown error 0x%0lX", static_cast<unsigned long>(dwCode));
  }
  return szText;
}

std::wstring ComErrorDescription(const _com_error& error) {
  // Description() is empty for an error without error information.
  _bstr_t bstrDescription = error.Description();
  return AnsiToWide(WideToAnsi(static_cast<const wchar_t*>(bstrDescription)));
}

std::wstring ComErrorReport(const std::wstring& strPrefix, const _com_error& error) {
  return strPrefix + L").\r\n" + MessagePart(error);
}

std::wstring TopLevelComErrorReport(const _com_error& error) { return L"_com_error. " + MessagePart(error); }
