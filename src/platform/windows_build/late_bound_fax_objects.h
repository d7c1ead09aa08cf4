// The late-bound class of every fax interface, expanded from the interfaces'
// lists (service_protocol/fax_members): each property and method of a list becomes a
// call of the real object by the member's name. The members a list marks as
// the service's own are not part of the interfaces and stay out.
#pragma once

#include "platform/windows_build/late_bound_object.h"

#define FAX_INTERFACE(Interface, Class, Iid) \
  class CLateBound##Interface;               \
  template <>                                \
  struct LateBoundClassOf<Interface> {       \
    typedef CLateBound##Interface type;      \
  };
#include "service_protocol/fax_members/fax_interfaces.def"

// A member's name is spelled here, in the row's own expansion: a macro of
// the platform's headers of the same name (GetJob, GetMessage) must not
// change the name the object is asked for.
#define FAX_LATE_BOUND_WIDE(text) L##text
#define FAX_LATE_BOUND_FLAGS_get DISPATCH_PROPERTYGET
#define FAX_LATE_BOUND_FLAGS_call DISPATCH_METHOD

#define FAX_INTERFACE(Interface, Class, Iid)                                                   \
  class CLateBound##Interface final : public CLateBoundObject<CLateBound##Interface, Interface> { \
   public:                                                                                     \
    using CLateBoundObject::CLateBoundObject;
#define FAX_PROPERTY(Interface, Name, Type, Access)                                                            \
  HRESULT get_##Name(Type* pValue) override { return GetProperty(FAX_LATE_BOUND_WIDE(#Name), pValue); }        \
  FAX_WHEN_WRITABLE_##Access(HRESULT put_##Name(Type value) override {                                         \
    return PutProperty(FAX_LATE_BOUND_WIDE(#Name), value);                                                      \
  })
#define FAX_OBJECT(Interface, Name, Result, Form, ...)                                                         \
  HRESULT FAX_RAW_NAME_##Form(Name)(FAX_EACH(FAX_RAW_PARAM, __VA_ARGS__) __VA_OPT__(, ) Result * pResult)     \
      override {                                                                                               \
    return CallWithResult(FAX_LATE_BOUND_WIDE(#Name), FAX_LATE_BOUND_FLAGS_##Form,                              \
                          pResult __VA_OPT__(, ) FAX_EACH(FAX_ARG, __VA_ARGS__));                              \
  }
#define FAX_METHOD(Interface, Name, ...)                                                      \
  HRESULT raw_##Name(FAX_EACH(FAX_RAW_PARAM, __VA_ARGS__)) override {                         \
    return CallMethod(FAX_LATE_BOUND_WIDE(#Name) __VA_OPT__(, ) FAX_EACH(FAX_ARG, __VA_ARGS__)); \
  }
#define FAX_INTERFACE_END(Interface) \
  }                                  \
  ;
#include "service_protocol/fax_members/fax_interfaces.def"
