// Modal message boxes. A console program on this platform has no desktop, so
// a message box is one line on standard error and is answered at once.
#pragma once

#include "platform/win32/windef.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u

#define IDOK 1
#define IDCANCEL 2

/// Writes "caption: text" (only the text when the caption is empty) as one
/// line on standard error: the text's own line breaks become blanks and
/// trailing ones are dropped. Returns IDOK, the answer of the only button
/// that matters for MB_OK.
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

/// No window of this thread is active: nullptr.
HWND WINAPI GetActiveWindow();
/// A handle that stands for the desktop; never nullptr.
HWND WINAPI GetDesktopWindow();
