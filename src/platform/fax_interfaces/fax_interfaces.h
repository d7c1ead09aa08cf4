// Every fax interface of the lists declared, with its IID and its smart
// pointer type (IFaxServerPtr, ...), so that each interface can name the others.
#pragma once

#include "platform/com/comdef.h"

/// The smart pointer type of a fax interface, for the expansions of its lists.
template <class Interface>
struct FaxSmartPointer;

// The IIDs come first: a smart pointer type asks for its IID when it is used.
#define FAX_INTERFACE(Interface, Class, Iid)              \
  struct Interface;                                       \
  DECLARE_INTERFACE_UUID(Interface, Iid)                  \
  _COM_SMARTPTR_TYPEDEF(Interface, __uuidof(Interface)); \
  template <>                                             \
  struct FaxSmartPointer<Interface> {                     \
    typedef Interface##Ptr type;                          \
  };
#include "service_protocol/fax_members/fax_interfaces.def"
