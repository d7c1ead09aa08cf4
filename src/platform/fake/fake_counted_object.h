// Test support: a dispatch object that counts the AddRef and Release calls
// made on it and says when it was destroyed, so tests can check that every
// reference taken is given back.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/unknwn.h"

/// Outlives the object, so a test can read it after the last Release.
struct ComCallCounts {
  int nAddRef = 0;
  int nRelease = 0;
  bool bDestroyed = false;
  int nInvoke = 0;
  DISPID dispidLast = DISPID_UNKNOWN;
};

/// Answers IDispatch and ISupportErrorInfo, saying S_OK for m_iidErrorInfo
/// only. A new object holds one reference (not counted).
class CFakeCountedObject final
    : public CComObjectBase<CFakeCountedObject, IDispatch, ISupportErrorInfo> {
 public:
  explicit CFakeCountedObject(ComCallCounts* pCounts, REFIID iidErrorInfo = GUID_NULL)
      : m_pCounts(pCounts), m_iidErrorInfo(iidErrorInfo) {}

  ULONG AddRef() override {
    ++m_pCounts->nAddRef;
    return CComObjectBase::AddRef();
  }
  ULONG Release() override {
    ++m_pCounts->nRelease;
    return CComObjectBase::Release();
  }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo != nullptr) *pctinfo = 0;
    return E_NOTIMPL;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++m_pCounts->nInvoke;
    m_pCounts->dispidLast = dispIdMember;
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, m_iidErrorInfo) ? S_OK : S_FALSE;
  }

 private:
  ~CFakeCountedObject() override { m_pCounts->bDestroyed = true; }

  ComCallCounts* m_pCounts;
  IID m_iidErrorInfo;
};
