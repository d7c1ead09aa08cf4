/*
 * Allocates and frees length-prefixed strings. Allocation goes through AllocateBytes, which writes
 * the byte count ahead of the text, and the length functions and SysFreeString step back to that
 * count through Prefix.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The byte count sits in the 4 bytes before the first character.
DWORD* Prefix(BSTR bstr) { return reinterpret_cast<DWORD*>(bstr) - 1; }

// cb bytes of text, rounded up to whole characters, plus the terminator.
BSTR AllocateBytes(const void* pSource, UINT cb) {
  // With 4-byte characters, 5 bytes give (5 + 3) / 4 + 1 = 3 characters: two for the text and one
  // for the terminator. The calloc below zeroes the terminator and the unused tail of the second
  // character.
  size_t cchStorage = (static_cast<size_t>(cb) + sizeof(OLECHAR) - 1) / sizeof(OLECHAR) + 1;
  size_t cbBlock = sizeof(DWORD) + cchStorage * sizeof(OLECHAR);
  void* pBlock = std::calloc(1, cbBlock);
  if (pBlock == nullptr) return nullptr;
  DWORD* pPrefix = static_cast<DWORD*>(pBlock);
  *pPrefix = cb;
  BSTR bstr = reinterpret_cast<BSTR>(pPrefix + 1);
  if (pSource != nullptr && cb != 0) std::memcpy(bstr, pSource, cb);
  return bstr;
}

}  // namespace

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(wcslen(psz)));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  // Keeps the multiplication by the character size within 32 bits.
  if (cch > (0xFFFFFFFFu - 16) / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(pch, static_cast<UINT>(cch * sizeof(OLECHAR)));
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT cb) {
  if (cb > 0xFFFFFFFFu - 16) return nullptr;
  return AllocateBytes(psz, cb);
}

INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  BSTR bstrNew = nullptr;
  if (psz != nullptr) {
    // Copied before the old text is freed, so psz may point into *pbstr, and a failed allocation
    // leaves *pbstr as it was.
    bstrNew = SysAllocString(psz);
    if (bstrNew == nullptr) return FALSE;
  }
  SysFreeString(*pbstr);
  *pbstr = bstrNew;
  return TRUE;
}

void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(Prefix(bstrString));
}

UINT WINAPI SysStringLen(BSTR pbstr) {
  return pbstr == nullptr ? 0 : static_cast<UINT>(*Prefix(pbstr) / sizeof(OLECHAR));
}

UINT WINAPI SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *Prefix(bstr); }
