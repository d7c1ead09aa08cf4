// The temporary directory and unique temporary file names.
#pragma once

#include "platform/win32/windef.h"

#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DIRECTORY 267L

/// $TMPDIR when it is set and not empty, else "/tmp/"; always with a
/// trailing "/". Returns the length, or the size needed (terminator
/// included) when nBufferLength is too small.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

/// lpPathName + "/" (unless it ends in one) + the first three characters of
/// lpPrefixString + the unique number in upper-case hexadecimal + ".tmp",
/// such as "/tmp/Fax1A2B.tmp". Only the low 16 bits of uUnique count. With
/// uUnique 0 a number is picked from the clock and the file is created
/// exclusively (mode 0600), trying the next numbers while the name is taken;
/// otherwise only the name is made. lpTempFileName holds MAX_PATH
/// characters. Returns the number used, or 0 with the last error set.
UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
