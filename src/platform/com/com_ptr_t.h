// _com_ptr_t: an owning, reference-counted interface pointer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/com/com_error.h"
#include "platform/com/objbase.h"
#include "platform/com/unknwn.h"
#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

/// The interface and IID a smart pointer type stands for, as
/// _COM_SMARTPTR_TYPEDEF pairs them: the IID comes from a function, since
/// __uuidof gives no constant a template could take.
template <class Interface_, const IID& (*pfnIid)()>
class _com_IIID {
 public:
  typedef Interface_ Interface;
  static const IID& GetIID() noexcept { return pfnIid(); }
};

/// Holds one reference of an IIID::Interface, asked for by IIID::GetIID(), or
/// nothing. Release and Detach on an empty pointer do nothing; operator->
/// and operator* on an empty pointer raise _com_error(E_POINTER).
template <class IIID>
class _com_ptr_t {
 public:
  typedef IIID ThisIIID;
  typedef typename IIID::Interface Interface;
  static const IID& GetIID() noexcept { return IIID::GetIID(); }

  _com_ptr_t() noexcept = default;
  /// Takes a reference of its own.
  _com_ptr_t(Interface* p) noexcept : m_p(p) { AddRefHeld(); }
  /// fAddRef false takes over the caller's reference.
  _com_ptr_t(Interface* p, bool fAddRef) noexcept : m_p(p) {
    if (fAddRef) AddRefHeld();
  }
  _com_ptr_t(const _com_ptr_t& that) noexcept : m_p(that.m_p) { AddRefHeld(); }
  _com_ptr_t(_com_ptr_t&& that) noexcept : m_p(that.m_p) { that.m_p = nullptr; }
  /// From a pointer of another type: the object is asked for GetIID() (empty
  /// when it lacks it).
  template <class OtherIIID, class = std::enable_if_t<!std::is_same_v<OtherIIID, IIID>>>
  _com_ptr_t(const _com_ptr_t<OtherIIID>& that) noexcept {
    AssignOther(that.GetInterfacePtr());
  }
  ~_com_ptr_t() { Release(); }

  _com_ptr_t& operator=(const _com_ptr_t& that) noexcept {
    Reset(that.m_p);
    return *this;
  }
  _com_ptr_t& operator=(_com_ptr_t&& that) noexcept {
    if (this != std::addressof(that)) {
      Release();
      m_p = that.m_p;
      that.m_p = nullptr;
    }
    return *this;
  }
  _com_ptr_t& operator=(Interface* p) noexcept {
    Reset(p);
    return *this;
  }
  template <class OtherIIID, class = std::enable_if_t<!std::is_same_v<OtherIIID, IIID>>>
  _com_ptr_t& operator=(const _com_ptr_t<OtherIIID>& that) noexcept {
    Interface* pOld = m_p;
    m_p = nullptr;
    AssignOther(that.GetInterfacePtr());
    if (pOld != nullptr) pOld->Release();
    return *this;
  }

  /// Releases the pointer held and takes over p without AddRef.
  void Attach(Interface* p) noexcept {
    Release();
    m_p = p;
  }
  void Attach(Interface* p, bool fAddRef) noexcept {
    if (fAddRef && p != nullptr) p->AddRef();
    Attach(p);
  }
  /// Gives the reference to the caller and becomes empty.
  Interface* Detach() noexcept {
    Interface* p = m_p;
    m_p = nullptr;
    return p;
  }
  /// Releases the reference held (if any) and becomes empty.
  void Release() noexcept {
    Interface* p = m_p;
    m_p = nullptr;
    if (p != nullptr) p->Release();
  }
  /// An extra reference for the holder of a raw copy; E_POINTER when empty.
  void AddRef() {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    m_p->AddRef();
  }

  Interface* GetInterfacePtr() const noexcept { return m_p; }
  Interface*& GetInterfacePtr() noexcept { return m_p; }
  operator Interface*() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  bool operator!() const noexcept { return m_p == nullptr; }

  Interface* operator->() const {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    return m_p;
  }
  Interface& operator*() const {
    if (m_p == nullptr) _com_issue_error(E_POINTER);
    return *m_p;
  }
  /// For an out parameter: releases the pointer held first. (Use
  /// std::addressof for the address of the smart pointer itself.)
  Interface** operator&() noexcept {
    Release();
    return &m_p;
  }

  bool operator==(Interface* p) const noexcept { return m_p == p; }
  template <class Other>
  bool operator==(const _com_ptr_t<Other>& that) const noexcept {
    return m_p == that.GetInterfacePtr();
  }

  /// Creates an object of clsid into this pointer (releasing the old one).
  /// For an out-of-process context the object is made for IUnknown, run
  /// (OleRun) and then asked for Interface, as a local server needs.
  HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    Release();
    if ((dwClsContext & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) == 0)
      return CoCreateInstance(rclsid, pOuter, dwClsContext, GetIID(),
                              reinterpret_cast<void**>(&m_p));
    IUnknown* pUnknown = nullptr;
    HRESULT hr = CoCreateInstance(rclsid, pOuter, dwClsContext, IID_IUnknown,
                                  reinterpret_cast<void**>(&pUnknown));
    if (SUCCEEDED(hr)) hr = OleRun(pUnknown);
    if (SUCCEEDED(hr)) hr = pUnknown->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p));
    if (pUnknown != nullptr) pUnknown->Release();
    return hr;
  }
  /// A CLSID in braces ("{...}") or a ProgID.
  HRESULT CreateInstance(LPCWSTR clsidString, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    if (clsidString == nullptr) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = clsidString[0] == L'{' ? CLSIDFromString(clsidString, &clsid)
                                        : CLSIDFromProgID(clsidString, &clsid);
    if (FAILED(hr)) {
      Release();
      return hr;
    }
    return CreateInstance(clsid, pOuter, dwClsContext);
  }
  /// As the wide form, the text read in the thread's ANSI code page.
  HRESULT CreateInstance(LPCSTR clsidStringA, IUnknown* pOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    if (clsidStringA == nullptr) return E_INVALIDARG;
    std::wstring strClsid = layer_text::AnsiToWide(clsidStringA);
    return CreateInstance(strClsid.c_str(), pOuter, dwClsContext);
  }

  /// Asks the object held for iid; E_POINTER when empty.
  template <class Other>
  HRESULT QueryInterface(REFIID iid, Other*& p) const noexcept {
    if (m_p == nullptr) return E_POINTER;
    return m_p->QueryInterface(iid, reinterpret_cast<void**>(&p));
  }
  template <class Other>
  HRESULT QueryInterface(REFIID iid, Other** p) const noexcept {
    if (m_p == nullptr) return E_POINTER;
    return m_p->QueryInterface(iid, reinterpret_cast<void**>(p));
  }

 private:
  void AddRefHeld() noexcept {
    if (m_p != nullptr) m_p->AddRef();
  }
  void Reset(Interface* p) noexcept {
    if (p != nullptr) p->AddRef();
    Interface* pOld = m_p;
    m_p = p;
    if (pOld != nullptr) pOld->Release();
  }
  // Always by QueryInterface for the IID of this pointer type, which need
  // not be the one of its interface.
  template <class Other>
  void AssignOther(Other* p) noexcept {
    if (p == nullptr) return;
    if (FAILED(p->QueryInterface(GetIID(), reinterpret_cast<void**>(&m_p)))) m_p = nullptr;
  }

  Interface* m_p = nullptr;
};

/// Declares IFooPtr for IFoo, a smart pointer that asks objects for iid.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid)                     \
  inline const IID& Interface##_SmartPointerIid() { return iid; } \
  typedef _com_ptr_t<_com_IIID<Interface, &Interface##_SmartPointerIid>> Interface##Ptr
