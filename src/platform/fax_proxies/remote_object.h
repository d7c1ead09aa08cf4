// The common part of the fax object model's fax proxies: a handle to an
// object the fax service keeps for the connection, and the forwarding of a
// member call to it with its values converted both ways.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/comdef.h"
#include "platform/com/dispatch_object_base.h"
#include "platform/com/error_info.h"
#include "platform/fax_proxies/remote_connection.h"
#include "platform/fax_proxies/remote_members.h"
#include "platform/fax_proxies/remote_value.h"

/// Sets the thread's error information for the interface riid and returns
/// hr. Every failure sets it, empty description or not, so that a wrapper
/// never picks up what an earlier call left on the thread.
HRESULT RemoteReportError(REFIID riid, LPCWSTR pszSource, const std::wstring& strDescription,
                          HRESULT hr);

/// Forwards member calls of one fax proxy. Every failure, whether the
/// service's reply or a local check, becomes the thread's error information
/// for the interface riid with the reply's description, so the throwing
/// wrappers put the description into their _com_error. Successful replies,
/// S_FALSE included, pass their HRESULT through; a null result stays null.
class CRemoteBinding {
 public:
  CRemoteBinding(CRemoteHandle handle, REFIID riid, LPCWSTR pszSource);
  /// Tells the service the object is gone.
  ~CRemoteBinding();
  CRemoteBinding(const CRemoteBinding&) = delete;
  CRemoteBinding& operator=(const CRemoteBinding&) = delete;

  const CRemoteHandle& Handle() const { return m_handle; }
  /// For the server object, whose handle stays and whose session changes with each Connect.
  void SetSession(uint32_t nSession) { m_handle.nSession = nSession; }
  /// The handle, shared from now on: the object's service object stays
  /// while any holder of the copy does, even after this binding goes.
  CRemoteHandle Share();

  /// Sends a call; a failing reply is reported (and its HRESULT returned).
  HRESULT Call(service_protocol::EInvokeKind eKind, const char* pszMember,
               std::vector<service_protocol::CValue> args, service_protocol::CReply* pReply);
  /// A method without result.
  HRESULT Method(const char* pszMember, std::vector<service_protocol::CValue> args = {});
  /// The value of the snapshot that answers a read of pszMember without an
  /// argument, or null when the service answers it (no snapshot, none there,
  /// the connection gone, or fault rules in force).
  const service_protocol::CValue* LocalAnswer(const char* pszMember) const;
  /// The first value of a read (the empty value when the reply has none).
  HRESULT Read(const char* pszMember, std::vector<service_protocol::CValue> args,
               service_protocol::CValue* pValue);

  HRESULT GetText(const char* pszMember, BSTR* pbstr);
  HRESULT GetLong(const char* pszMember, LONG* pl);
  HRESULT GetBool(const char* pszMember, VARIANT_BOOL* pb);
  HRESULT GetDate(const char* pszMember, DATE* pdate);
  template <class E>
  HRESULT GetEnum(const char* pszMember, E* pe) {
    if (pe == nullptr) return Fail(E_POINTER, L"");
    LONG l = 0;
    HRESULT hr = GetLong(pszMember, &l);
    *pe = static_cast<E>(l);
    return hr;
  }

  HRESULT Put(const char* pszMember, service_protocol::CValue value);

  /// The handle of an object a member gives (nHandle 0 for a null object).
  HRESULT GetObject(const char* pszMember, std::vector<service_protocol::CValue> args,
                    CRemoteHandle* pResult);

  /// Reports hr with the description (empty: none) and returns it.
  HRESULT Fail(HRESULT hr, const std::wstring& strDescription);
  /// The description of a reply value of the wrong type, reported.
  HRESULT FailType(const char* pszMember, const service_protocol::CValue& value);

 private:
  /// Gets the service object of a snapshot from its source, once.
  HRESULT Resolve();

  CRemoteHandle m_handle;
  IID m_iid;
  LPCWSTR m_pszSource;
};

/// Makes a fax proxy of class Client for the handle a member gave.
/// Client is constructed from the CRemoteHandle.
template <class Client, class I>
HRESULT RemoteGetObject(CRemoteBinding& binding, const char* pszMember,
                        std::vector<service_protocol::CValue> args, I** pp) {
  if (pp == nullptr) return binding.Fail(E_POINTER, L"");
  *pp = nullptr;
  CRemoteHandle handle;
  HRESULT hr = binding.GetObject(pszMember, std::move(args), &handle);
  if (FAILED(hr) || handle.nHandle == service_protocol::kNullHandle) return hr;
  Client* pClient = new (std::nothrow) Client(handle);
  if (pClient == nullptr) {
    handle.pConnection->Release(handle.nSession, handle.nHandle);
    return binding.Fail(E_OUTOFMEMORY, L"");
  }
  *pp = pClient;
  return hr;
}

/// An object of the fax object model with the interface Interface (and
/// Others); the program does not use late binding on these objects.
/// Derived::kSource names it in the error information it leaves.
template <class Derived, class Interface, class... Others>
class CFaxComObject : public CComAutomationObjectBase<Derived, Interface, Others...> {
 protected:
  /// Reports hr with the description (empty: none) and returns it.
  HRESULT ReportError(HRESULT hr, const std::wstring& strDescription = std::wstring()) {
    return RemoteReportError(__uuidof(Interface), Derived::kSource, strDescription, hr);
  }
};

/// The client class of the objects of Interface that members give
/// (fax_object_proxy.h).
template <class Interface>
struct CFaxProxyClass;

/// What the fax proxies whose members go to the service share: the
/// binding, and the forwarding of a member by the types of its values.
template <class Derived, class Interface, class... Others>
class CRemoteObjectBase : public CFaxComObject<Derived, Interface, Others...> {
 protected:
  explicit CRemoteObjectBase(CRemoteHandle handle)
      : m_remote(std::move(handle), __uuidof(Interface), Derived::kSource) {}

  HRESULT RemoteGet(const char* pszMember, BSTR* p) { return m_remote.GetText(pszMember, p); }
  HRESULT RemoteGet(const char* pszMember, LONG* p) { return m_remote.GetLong(pszMember, p); }
  HRESULT RemoteGet(const char* pszMember, VARIANT_BOOL* p) { return m_remote.GetBool(pszMember, p); }
  HRESULT RemoteGet(const char* pszMember, DATE* p) { return m_remote.GetDate(pszMember, p); }
  template <class E>
    requires std::is_enum_v<E>
  HRESULT RemoteGet(const char* pszMember, E* p) {
    return m_remote.GetEnum(pszMember, p);
  }
  template <class T>
  HRESULT RemotePut(const char* pszMember, T value) {
    service_protocol::CValue remoteValue;
    RemoteArgument(value, remoteValue);
    return m_remote.Put(pszMember, std::move(remoteValue));
  }
  /// A method without result.
  template <class... Args>
  HRESULT RemoteCall(const char* pszMember, const Args&... args) {
    std::vector<service_protocol::CValue> values;
    HRESULT hr = RemoteArguments(values, args...);
    if (FAILED(hr)) return hr;
    return m_remote.Method(pszMember, std::move(values));
  }
  /// A member that gives an object, whose fax proxy is made here.
  template <class I, class... Args>
  HRESULT RemoteObject(const char* pszMember, I** pp, const Args&... args) {
    if (pp != nullptr) *pp = nullptr;
    std::vector<service_protocol::CValue> values;
    HRESULT hr = RemoteArguments(values, args...);
    if (FAILED(hr)) return hr;
    return RemoteGetObject<typename CFaxProxyClass<I>::Type>(m_remote, pszMember, std::move(values), pp);
  }

  CRemoteBinding m_remote;

 private:
  template <class... Args>
  HRESULT RemoteArguments(std::vector<service_protocol::CValue>& values, const Args&... args) {
    // Only a collection's index can fail to convert.
    if (!(RemoteArgument(args, values.emplace_back()) && ...))
      return this->ReportError(E_INVALIDARG, L"The index of an item must be an integer.");
    return S_OK;
  }
};

/// A fax proxy whose members are forwarded to its service object: those
/// of the interface's list come from CRemoteMembers, and Derived overrides
/// the ones it does work of its own for. Derived::kSource is the mixin's
/// unless Derived names another.
template <class Derived, class Interface, class... Others>
class CRemoteObject : public CRemoteMembers<Interface, CRemoteObjectBase<Derived, Interface, Others...>> {
  using Members = CRemoteMembers<Interface, CRemoteObjectBase<Derived, Interface, Others...>>;

 protected:
  explicit CRemoteObject(CRemoteHandle handle) : Members(std::move(handle)) {}
};
