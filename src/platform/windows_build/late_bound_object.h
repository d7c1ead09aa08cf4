// The fax interfaces on Windows, late-bound: the project's fax interfaces are
// a model of its own (a subset of the members, in an order of its own), so
// they cannot be the vtables of the platform's fax objects. Each interface is
// implemented here over the real object's IDispatch instead, by member name:
// GetIDsOfNames once per member and interface, Invoke for every call.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <map>
#include <string>
#include <type_traits>

#include "platform/fax_interfaces/faxcomex.h"

/// Answered by every late-bound object: the real object behind it, so that an
/// argument that is one of them reaches the platform as what it wraps.
struct ILateBoundFaxObject : IUnknown {
  /// Not AddRef'd.
  virtual IDispatch* STDMETHODCALLTYPE RealObject() = 0;

 protected:
  ~ILateBoundFaxObject() = default;
};
DECLARE_INTERFACE_UUID(ILateBoundFaxObject, "3f6c2a8e-5b1d-4e7a-9c20-7d4e8b1a6f35")

/// The late-bound class of each fax interface (specialised where the classes are made).
template <class Interface>
struct LateBoundClassOf;

/// Interfaces a late-bound object answers beyond its own, by its interface:
/// none, but a fax server answers for its connection points
/// (late_bound_events.h). *ppv gets an AddRef'd pointer when true.
template <class Interface>
bool LateBoundExtraInterface(Interface*, IDispatch*, REFIID, void**) {
  return false;
}
bool LateBoundExtraInterface(IFaxServer* pServer, IDispatch* pReal, REFIID riid, void** ppv);

/// One call of a real object by member name. Failures leave the thread's error
/// information as the platform's wrappers expect it: from the EXCEPINFO of
/// DISP_E_EXCEPTION (its scode, or the HRESULT of its wCode, is returned),
/// from the object itself when it supports error information, else none.
class CDispatchCall {
 public:
  /// dispids: the cache of the interface the member belongs to.
  CDispatchCall(IDispatch* pReal, std::map<std::wstring, DISPID>& dispids) : m_pReal(pReal), m_dispids(dispids) {}

  /// rgArgs in declaration order (not reversed); pResult may be null.
  HRESULT Invoke(const wchar_t* pszMember, WORD wFlags, VARIANT* rgArgs, UINT cArgs, VARIANT* pResult);

 private:
  HRESULT DispidOf(const wchar_t* pszMember, DISPID& dispid);

  IDispatch* m_pReal;
  std::map<std::wstring, DISPID>& m_dispids;
};

/// Arguments as the platform passes them: borrowed, never cleared here. A
/// VARIANT of type vt whose value setValue puts in.
template <class SetValue>
VARIANT LateBoundVariant(VARTYPE vt, SetValue setValue) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  setValue(v);
  return v;
}
inline VARIANT LateBoundArgument(BSTR bstr) {
  return LateBoundVariant(VT_BSTR, [=](VARIANT& v) { v.bstrVal = bstr; });
}
inline VARIANT LateBoundArgument(LONG l) {
  return LateBoundVariant(VT_I4, [=](VARIANT& v) { v.lVal = l; });
}
inline VARIANT LateBoundArgument(DATE date) {
  return LateBoundVariant(VT_DATE, [=](VARIANT& v) { v.date = date; });
}
inline VARIANT LateBoundArgument(VARIANT_BOOL b) {
  return LateBoundVariant(VT_BOOL, [=](VARIANT& v) { v.boolVal = b; });
}
inline VARIANT LateBoundArgument(const VARIANT& var) { return var; }
template <class Enum, class = std::enable_if_t<std::is_enum_v<Enum>>>
VARIANT LateBoundArgument(Enum e) {
  return LateBoundArgument(static_cast<LONG>(e));
}
/// A late-bound object goes as the real object it wraps; any other as itself.
template <class Interface, class = std::enable_if_t<std::is_base_of_v<IUnknown, Interface>>>
VARIANT LateBoundArgument(Interface* p) {
  return LateBoundVariant(VT_DISPATCH, [=](VARIANT& v) {
    v.pdispVal = nullptr;
    if (p == nullptr) return;
    ILateBoundFaxObject* pLateBound = nullptr;
    if (SUCCEEDED(p->QueryInterface(__uuidof(ILateBoundFaxObject), reinterpret_cast<void**>(&pLateBound)))) {
      v.pdispVal = pLateBound->RealObject();
      pLateBound->Release();
    } else {
      v.pdispVal = static_cast<IDispatch*>(p);
    }
  });
}

/// Results, taken over from the VARIANT Invoke gave (which is cleared or
/// emptied): converted to the member's type as the platform converts
/// (VariantChangeType), an object wrapped in its late-bound class.
HRESULT LateBoundResult(VARIANT& var, BSTR* pValue);
HRESULT LateBoundResult(VARIANT& var, LONG* pValue);
HRESULT LateBoundResult(VARIANT& var, DATE* pValue);
HRESULT LateBoundResult(VARIANT& var, VARIANT_BOOL* pValue);
HRESULT LateBoundResult(VARIANT& var, VARIANT* pValue);
template <class Enum, class = std::enable_if_t<std::is_enum_v<Enum>>>
HRESULT LateBoundResult(VARIANT& var, Enum* pValue) {
  LONG l = 0;
  HRESULT hr = LateBoundResult(var, &l);
  if (SUCCEEDED(hr)) *pValue = static_cast<Enum>(l);
  return hr;
}
/// The real object of a VT_DISPATCH or VT_UNKNOWN result; nullptr for an
/// empty or null one, which the wrappers give back as an empty pointer.
HRESULT LateBoundDispatchResult(VARIANT& var, IDispatch** ppReal);
template <class Interface, class = std::enable_if_t<std::is_base_of_v<IUnknown, Interface>>>
HRESULT LateBoundResult(VARIANT& var, Interface** ppValue) {
  IDispatch* pReal = nullptr;
  HRESULT hr = LateBoundDispatchResult(var, &pReal);
  *ppValue = nullptr;
  if (FAILED(hr) || pReal == nullptr) return hr;
  *ppValue = new typename LateBoundClassOf<Interface>::type(pReal);
  pReal->Release();
  return S_OK;
}

/// IUnknown, IDispatch (forwarded to the real object), ISupportErrorInfo and
/// ILateBoundFaxObject for a late-bound class Derived of Interface, and the
/// calls its generated members make. A new object holds one reference.
template <class Derived, class Interface>
class CLateBoundObject : public Interface, public ISupportErrorInfo, public ILateBoundFaxObject {
 public:
  /// Takes a reference of its own to pReal.
  explicit CLateBoundObject(IDispatch* pReal) : m_pReal(pReal) { m_pReal->AddRef(); }
  CLateBoundObject(const CLateBoundObject&) = delete;
  CLateBoundObject& operator=(const CLateBoundObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IUnknown* pUnknown = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, __uuidof(Interface))) {
      pUnknown = static_cast<Interface*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      pUnknown = static_cast<ISupportErrorInfo*>(this);
    } else if (IsEqualIID(riid, __uuidof(ILateBoundFaxObject))) {
      pUnknown = static_cast<ILateBoundFaxObject*>(this);
    } else {
      return LateBoundExtraInterface(static_cast<Interface*>(this), m_pReal, riid, ppv) ? S_OK : E_NOINTERFACE;
    }
    pUnknown->AddRef();
    *ppv = pUnknown;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG cRef = --m_cRef;
    if (cRef == 0) delete static_cast<Derived*>(this);
    return cRef;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override { return m_pReal->GetTypeInfoCount(pctinfo); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return m_pReal->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override {
    return m_pReal->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return m_pReal->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  /// Every member of the interface leaves error information for its failures.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, __uuidof(Interface)) ? S_OK : S_FALSE;
  }
  IDispatch* STDMETHODCALLTYPE RealObject() override { return m_pReal; }

 protected:
  virtual ~CLateBoundObject() { m_pReal->Release(); }

  template <class Result>
  HRESULT GetProperty(const wchar_t* pszName, Result* pResult) {
    return CallWithResult(pszName, DISPATCH_PROPERTYGET, pResult);
  }
  template <class Value>
  HRESULT PutProperty(const wchar_t* pszName, Value value) {
    VARIANT arg = LateBoundArgument(value);
    return Call().Invoke(pszName, DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
  }
  /// A member that gives a result: a property read (get), indexed or not,
  /// or a method (call).
  template <class Result, class... Args>
  HRESULT CallWithResult(const wchar_t* pszName, WORD wFlags, Result* pResult, Args... args) {
    if (pResult == nullptr) return E_POINTER;
    VARIANT rgArgs[sizeof...(Args) + 1] = {LateBoundArgument(args)...};
    VARIANT result;
    VariantInit(&result);
    // An indexed property is called as both, as the platform's callers do.
    if (sizeof...(Args) != 0 && wFlags == DISPATCH_PROPERTYGET) wFlags |= DISPATCH_METHOD;
    HRESULT hr = Call().Invoke(pszName, wFlags, rgArgs, sizeof...(Args), &result);
    if (FAILED(hr)) return hr;
    HRESULT hrResult = LateBoundResult(result, pResult);
    return FAILED(hrResult) ? hrResult : hr;
  }
  template <class... Args>
  HRESULT CallMethod(const wchar_t* pszName, Args... args) {
    VARIANT rgArgs[sizeof...(Args) + 1] = {LateBoundArgument(args)...};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Call().Invoke(pszName, DISPATCH_METHOD, rgArgs, sizeof...(Args), &result);
    VariantClear(&result);
    return hr;
  }

  IDispatch* m_pReal;

 private:
  CDispatchCall Call() {
    // One cache per interface: the objects of a class share their DISPIDs.
    static std::map<std::wstring, DISPID> s_dispids;
    return CDispatchCall(m_pReal, s_dispids);
  }

  std::atomic<ULONG> m_cRef{1};
};
