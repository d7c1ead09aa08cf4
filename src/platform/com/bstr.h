// BSTR: length-prefixed wide text that may hold embedded nulls.
//
// Layout: a 32-bit byte count, then the characters, then a terminating null
// that the count does not include; a BSTR points at the first character, so
// it reads as an ordinary zero-terminated wide text. The count is in bytes as
// on the platform, and wchar_t is 4 bytes here, so SysStringByteLen is four
// times SysStringLen. A null BSTR is a valid empty text.
#pragma once

#include "platform/win32/windef.h"

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

/// Copy of a zero-terminated text; nullptr for a null text or no memory.
BSTR WINAPI SysAllocString(const OLECHAR* psz);
/// cch characters of pch, nulls included; pch null gives cch zeroed
/// characters. Always terminated. nullptr when out of memory.
BSTR WINAPI SysAllocStringLen(const OLECHAR* pch, UINT cch);
/// cb bytes of psz (a byte count that is not a multiple of the character
/// size leaves the last character partly zero); psz null gives zeroed bytes.
BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT cb);
/// Replaces *pbstr with a copy of psz (freeing the old one). FALSE when out of memory.
INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
/// Accepts nullptr.
void WINAPI SysFreeString(BSTR bstrString);
/// Characters, embedded nulls included; 0 for nullptr.
UINT WINAPI SysStringLen(BSTR pbstr);
/// Bytes of the characters (without the terminator); 0 for nullptr.
UINT WINAPI SysStringByteLen(BSTR bstr);
