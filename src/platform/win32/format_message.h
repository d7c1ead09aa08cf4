// System message texts (FormatMessageW from the system table) and the local
// memory that FormatMessageW allocates for its caller.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/win32/windef.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<DWORD>(static_cast<WORD>(s)) << 10) | static_cast<WORD>(p))

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u

/// Set when the system has no text for a message number.
#define ERROR_MR_MID_NOT_FOUND 317L

/// Only FORMAT_MESSAGE_FROM_SYSTEM is served: dwMessageId is an HRESULT of
/// the system table or a Win32 error code (looked up as its HRESULT). The
/// system has one set of texts, so every language gets them. Each text ends
/// in "\r\n" and has no inserts, so FORMAT_MESSAGE_IGNORE_INSERTS changes
/// nothing and Arguments is not read. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
/// lpBuffer is really an LPWSTR* that receives a buffer of at least nSize
/// characters, to be freed with LocalFree. Returns the number of characters
/// stored without the terminator, or 0 with the last error set
/// (ERROR_MR_MID_NOT_FOUND for a number without text).
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);

/// uFlags: LMEM_FIXED, optionally LMEM_ZEROINIT (moveable memory is not served).
HLOCAL WINAPI LocalAlloc(UINT uFlags, size_t uBytes);
/// Returns nullptr on success (also for nullptr), else hMem.
HLOCAL WINAPI LocalFree(HLOCAL hMem);
