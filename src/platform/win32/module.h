// Modules of the running process: the executable and the system's kernel32.
#pragma once

#include "platform/win32/windef.h"

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_CALL_NOT_IMPLEMENTED 120L

/// nullptr gives the executable's module; "kernel32" (or "kernel32.dll",
/// any case) the system's. Any other name fails with ERROR_MOD_NOT_FOUND.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);

/// The executable's full path (/proc/self/exe) for nullptr or the
/// executable's handle. A path longer than nSize - 1 is cut to fit, the
/// result is nSize and the last error ERROR_INSUFFICIENT_BUFFER, as on the
/// platform. kernel32 has no file of its own here: ERROR_MOD_NOT_FOUND.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

/// Paths have no 8.3 form here, so the short path of an existing file is its
/// path unchanged. Returns its length, or the size needed (terminator
/// included) when cchBuffer is too small, or 0 with ERROR_FILE_NOT_FOUND.
DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer);

/// The functions kernel32 exports, by name. This host has no
/// GetSystemWow64DirectoryW; a simulated Windows (see version.h) has it from
/// NT 5.1 (XP) on, or whenever it runs this process as 32-bit on 64-bit
/// Windows (wow64), as the platform does.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

/// The 32-bit system directory of a 64-bit system: "/usr/lib32" when the
/// simulated Windows is 64-bit (wow64), else 0 with ERROR_CALL_NOT_IMPLEMENTED,
/// as a 32-bit Windows answers.
/// Returns the length, or the size needed (terminator included) when uSize
/// is too small.
UINT WINAPI GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize);
