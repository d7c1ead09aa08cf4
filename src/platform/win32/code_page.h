// Conversions between wide text and the thread's ANSI code page, which on
// Linux is the C library's multibyte character set after setlocale(LC_CTYPE, "").
#pragma once

#include <string>

#include "platform/win32/windef.h"

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

/// cbMultiByte -1 means a zero-terminated input whose terminator is converted
/// too. Returns the number of wide characters (needed when cchWideChar is 0),
/// or 0 with the last error set on failure. Invalid bytes become U+FFFD.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

/// Characters the code page cannot represent become "?" (the default
/// character), and *lpUsedDefaultChar is set when given.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

/// Convenience forms used by the program (as the platform's CW2A / CA2W).
std::string WideToAnsi(const std::wstring& strWide);
std::wstring AnsiToWide(const std::string& strAnsi);

/// Text the system keeps as bytes (arguments, file names, the current
/// directory), which the platform hands over as wide text whatever the code
/// page. The bytes are read as UTF-8 whatever the locale, and each byte
/// outside valid UTF-8 becomes the lone surrogate U+DC80 to U+DCFF, so that
/// every name maps back to the very bytes it came from. On the way back, a
/// surrogate that stands for no byte, or a value beyond U+10FFFF, is U+FFFD.
std::wstring SystemBytesToWide(const std::string& strBytes);
std::string WideToSystemBytes(const std::wstring& strWide);

/// UTF-16 code units of a wide text (wchar_t holds UTF-32 on Linux).
std::u16string WideToUtf16(const std::wstring& strWide);
std::wstring Utf16ToWide(const std::u16string& strUtf16);
