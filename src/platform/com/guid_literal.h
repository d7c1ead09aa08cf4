// GuidFromLiteral: a GUID from a literal, checked when compiling. Included
// after the GUID type is defined, by this layer and by the platform adapter.
#pragma once

#include <initializer_list>

namespace com_detail {
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr unsigned long long HexField(const char* psz, int nDigits) {
  unsigned long long n = 0;
  for (int i = 0; i < nDigits; ++i) {
    int v = HexDigitValue(psz[i]);
    if (v < 0) throw "invalid hexadecimal digit in GUID literal";
    n = (n << 4) | static_cast<unsigned>(v);
  }
  return n;
}
}  // namespace com_detail

/// The GUID of a literal without braces; a malformed literal does not compile.
consteval GUID GuidFromLiteral(const char (&sz)[37]) {
  for (int i : {8, 13, 18, 23})
    if (sz[i] != '-') throw "GUID literal needs the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
  GUID guid{};
  guid.Data1 = static_cast<DWORD>(com_detail::HexField(sz, 8));
  guid.Data2 = static_cast<WORD>(com_detail::HexField(sz + 9, 4));
  guid.Data3 = static_cast<WORD>(com_detail::HexField(sz + 14, 4));
  guid.Data4[0] = static_cast<BYTE>(com_detail::HexField(sz + 19, 2));
  guid.Data4[1] = static_cast<BYTE>(com_detail::HexField(sz + 21, 2));
  for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<BYTE>(com_detail::HexField(sz + 24 + 2 * i, 2));
  return guid;
}
