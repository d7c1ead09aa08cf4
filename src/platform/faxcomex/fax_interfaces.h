// Every fax interface of the lists declared, with its smart pointer type
// (IFaxServerPtr, ...), so that each interface can name the others.
#pragma once

#include "platform/com/comdef.h"

/// The smart pointer type of a fax interface, for the expansions of its lists.
template <class Interface>
struct FaxSmartPointer;

#define FAX_INTERFACE(Interface, Class)                   \
  struct Interface;                                       \
  _COM_SMARTPTR_TYPEDEF(Interface, __uuidof(Interface)); \
  template <>                                             \
  struct FaxSmartPointer<Interface> {                     \
    typedef Interface##Ptr type;                          \
  };
#include "faxproto/fax_members/fax_interfaces.def"
