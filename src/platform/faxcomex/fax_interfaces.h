// Every fax interface of the lists declared, with its smart pointer type
// (IFaxServerPtr, ...), so that each interface can name the others.
#pragma once

#include "platform/com/comdef.h"

#define FAX_INTERFACE(Interface, Class) \
  struct Interface;                     \
  _COM_SMARTPTR_TYPEDEF(Interface, __uuidof(Interface));
#include "faxproto/fax_members/fax_interfaces.def"
