/*
 * Reduces a message box to one narrow-character line on standard error, flushed at once, and gives
 * fixed answers about windows, so callers carry on without a desktop.
 */
#include "platform/win32/message_box.h"

#include <cstdio>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

int WINAPI MessageBoxW(HWND /*hWnd*/, LPCWSTR lpText, LPCWSTR lpCaption, UINT /*uType*/) {
  std::wstring strLine;
  if (lpCaption && *lpCaption) strLine = std::wstring(lpCaption) + L": ";
  std::wstring strText = lpText ? lpText : L"";
  while (!strText.empty() && (strText.back() == L'\r' || strText.back() == L'\n')) strText.pop_back();
  // Each break character is replaced singly: an inner "\r\n" becomes two blanks.
  for (wchar_t& wch : strText)
    if (wch == L'\r' || wch == L'\n') wch = L' ';
  strLine += strText;
  std::string strOut = layer_text::WideToAnsi(strLine) + "\n";
  std::fwrite(strOut.data(), 1, strOut.size(), stderr);
  std::fflush(stderr);
  return IDOK;
}

HWND WINAPI GetActiveWindow() { return nullptr; }

HWND WINAPI GetDesktopWindow() {
  // Only its address is used, the same on every call.
  static int s_nDesktop;
  return &s_nDesktop;
}
