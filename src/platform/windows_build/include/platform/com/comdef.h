// On Windows: the platform's COM support classes (mingw-w64's <comdef.h>),
// and how this project binds an interface to its IID.
#pragma once

#include <windows.h>
#include <comdef.h>
#include <ocidl.h>

#include "platform/com/guid_literal.h"

/// Binds an interface to its IID for __uuidof, as the stand-in's macro of the
/// same name does. Place it at global scope, before the interface's smart
/// pointer type.
#define DECLARE_INTERFACE_UUID(Interface, text)                                                               \
  extern "C++" {                                                                                              \
  template <>                                                                                                 \
  struct __mingw_uuidof_s<Interface> {                                                                        \
    static constexpr IID __uuid_inst = GuidFromLiteral(text);                                                 \
  };                                                                                                          \
  template <>                                                                                                 \
  constexpr const GUID& __mingw_uuidof<Interface>() {                                                         \
    return __mingw_uuidof_s<Interface>::__uuid_inst;                                                          \
  }                                                                                                           \
  template <>                                                                                                 \
  constexpr const GUID& __mingw_uuidof<Interface*>() {                                                        \
    return __mingw_uuidof_s<Interface>::__uuid_inst;                                                          \
  }                                                                                                           \
  }
