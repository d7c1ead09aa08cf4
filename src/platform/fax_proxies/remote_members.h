// The forwarders of the fax proxies, expanded from the lists of every fax
// interface: each member goes to the service object under its name, with its
// values converted by their types.
#pragma once

#include "platform/fax_interfaces/faxcomex.h"

/// Implements every member of Interface's list on Base (a CRemoteObjectBase)
/// by forwarding it, and names the object's error source (kSource).
template <class Interface, class Base>
class CRemoteMembers;

#define FAX_INTERFACE(Interface, Class, Iid)                        \
  template <class Base>                                        \
  class CRemoteMembers<Interface, Base> : public Base {        \
   public:                                                     \
    static constexpr LPCWSTR kSource = L"FaxComEx.Fax" #Class; \
                                                               \
   protected:                                                  \
    using Base::Base;                                          \
                                                               \
   public:
#define FAX_INTERFACE_END(Interface) };
#define FAX_PROPERTY(Interface, Name, Type, Access)                          \
  HRESULT get_##Name(Type* p) override { return this->RemoteGet(#Name, p); } \
  FAX_WHEN_WRITABLE_##Access(HRESULT put_##Name(Type value) override { return this->RemotePut(#Name, value); })
#define FAX_OBJECT(Interface, Name, Result, Form, ...)                                                        \
  HRESULT FAX_RAW_NAME_##Form(Name)(FAX_EACH(FAX_RAW_PARAM, __VA_ARGS__) __VA_OPT__(, ) Result* pp) override { \
    return this->RemoteObject(#Name, pp __VA_OPT__(, ) FAX_EACH(FAX_ARG, __VA_ARGS__));                       \
  }
#define FAX_METHOD(Interface, Name, ...)                                          \
  HRESULT raw_##Name(FAX_EACH(FAX_RAW_PARAM, __VA_ARGS__)) override {             \
    return this->RemoteCall(#Name __VA_OPT__(, ) FAX_EACH(FAX_ARG, __VA_ARGS__)); \
  }
#include "service_protocol/fax_members/fax_interfaces.def"
