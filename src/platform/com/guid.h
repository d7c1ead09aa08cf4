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

#include "platform/com/guid_literal.h"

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
