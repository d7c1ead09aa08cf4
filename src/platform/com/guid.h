// GUIDs, the interface and class identifiers built on them, and __uuidof.
#pragma once

#include <string>
#include <type_traits>

#include "platform/win32/windef.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline constexpr bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline constexpr bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

/// Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hexadecimal digits of either
/// case), with or without the surrounding braces. Returns false and leaves
/// *pguid unchanged for any other text, a null text included.
bool GuidFromString(LPCWSTR pszText, GUID* pguid);

/// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::wstring GuidToString(REFGUID guid);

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

/// Tag through which an interface's IID is found by argument-dependent lookup,
/// so that DECLARE_INTERFACE_UUID works in whatever namespace the interface is.
template <class Interface>
struct ComUuidTag {};

/// Binds an interface to its IID. Place it after the interface's definition,
/// in the namespace of the interface:
///   struct IFoo : IUnknown { ... };
///   DECLARE_INTERFACE_UUID(IFoo, "01234567-89ab-cdef-0123-456789abcdef")
/// An interface without it has no __uuidof (a compile error rather than the
/// IID of a base interface).
#define DECLARE_INTERFACE_UUID(Interface, text)                          \
  inline const IID& ComInterfaceUuid(ComUuidTag<Interface>) {            \
    static constexpr IID s_iid = GuidFromLiteral(text);                  \
    return s_iid;                                                        \
  }

template <class Interface>
inline const IID& ComUuidOf() {
  return ComInterfaceUuid(ComUuidTag<std::remove_cv_t<Interface>>{});
}

/// The IID bound to an interface type by DECLARE_INTERFACE_UUID.
#define __uuidof(Interface) (::ComUuidOf<Interface>())
