// Bases for the layer's dispatch objects, which are called through their
// vtables only: late binding by name and type information are not served.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/unknwn.h"

/// CComObjectBase for a Derived whose Interfaces include a dispatch
/// interface: GetTypeInfoCount, GetTypeInfo and GetIDsOfNames fail with
/// E_NOTIMPL, and so does Invoke unless Derived serves it (an event sink).
template <class Derived, class... Interfaces>
class CComDispatchObjectBase : public CComObjectBase<Derived, Interfaces...> {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo != nullptr) *pctinfo = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

/// An object of an object model: the dispatch interface Interface (and
/// Others) and ISupportErrorInfo, which says S_OK for Interface alone, the
/// one whose failures leave error information.
template <class Derived, class Interface, class... Others>
class CComAutomationObjectBase
    : public CComDispatchObjectBase<Derived, Interface, Others..., ISupportErrorInfo> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, __uuidof(Interface)) && LeavesErrorInfo() ? S_OK : S_FALSE;
  }

 protected:
  /// Whether failures of Interface leave error information now; a fake can
  /// be told to deny it, as an object that leaves none does.
  virtual bool LeavesErrorInfo() { return true; }
};
