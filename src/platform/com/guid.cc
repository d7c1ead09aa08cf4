/*
 * Converts GUIDs to and from text. Reading checks the length, braces and dashes first, then turns
 * eleven hexadecimal fields into numbers and stores them. Writing is a single format call.
 */
#include "platform/com/guid.h"

#include <cwchar>

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Writes *pValue only when every digit is valid: "4abd" gives 0x4abd, "4abg" returns false.
bool ReadHex(const wchar_t* psz, int nDigits, unsigned long long* pValue) {
  unsigned long long n = 0;
  for (int i = 0; i < nDigits; ++i) {
    int v = HexValue(psz[i]);
    if (v < 0) return false;
    n = (n << 4) | static_cast<unsigned>(v);
  }
  *pValue = n;
  return true;
}

}  // namespace

bool GuidFromString(LPCWSTR pszText, GUID* pguid) {
  if (pszText == nullptr || pguid == nullptr) return false;
  size_t cch = wcslen(pszText);
  const wchar_t* p = pszText;
  if (cch == 38) {
    if (p[0] != L'{' || p[37] != L'}') return false;
    ++p;
  } else if (cch != 36) {
    return false;
  }
  // p is already past an opening brace, so these positions and kOffsets serve both forms.
  for (int i : {8, 13, 18, 23})
    if (p[i] != L'-') return false;
  // All fields are collected here before *pguid is touched, so a bad digit in the last one still
  // leaves it unchanged.
  unsigned long long n[11];
  static const int kOffsets[11] = {0, 9, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  static const int kDigits[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int i = 0; i < 11; ++i)
    if (!ReadHex(p + kOffsets[i], kDigits[i], &n[i])) return false;
  pguid->Data1 = static_cast<DWORD>(n[0]);
  pguid->Data2 = static_cast<WORD>(n[1]);
  pguid->Data3 = static_cast<WORD>(n[2]);
  for (int i = 0; i < 8; ++i) pguid->Data4[i] = static_cast<BYTE>(n[3 + i]);
  return true;
}

std::wstring GuidToString(REFGUID guid) {
  // 38 characters and the terminator.
  wchar_t sz[39];
  swprintf(sz, 39, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
           guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
           guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return sz;
}
