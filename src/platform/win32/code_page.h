// Conversions between wide text and the thread's ANSI code page, which on
// Linux is the C library's multibyte character set after setlocale(LC_CTYPE, "").
#pragma once

#include "platform/win32/windef.h"

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

/// cbMultiByte -1 means a zero-terminated input whose terminator is converted
/// too. Returns the number of wide characters (needed when cchWideChar is 0),
/// or 0 with the last error set on failure. Invalid bytes become U+FFFD.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

/// Characters the code page cannot represent become "?" (the default
/// character), and *lpUsedDefaultChar is set when given.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar);
