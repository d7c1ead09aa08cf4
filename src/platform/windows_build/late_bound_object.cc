#include "platform/windows_build/late_bound_object.h"

#include <vector>

namespace {

// The error information of an EXCEPINFO, set as the thread's, as the
// platform's vtable callers would have found it; its HRESULT returned.
HRESULT ErrorInfoFromException(EXCEPINFO& exception) {
  if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
  HRESULT hr = exception.scode != 0 ? exception.scode : _com_error::WCodeToHRESULT(exception.wCode);
  ICreateErrorInfo* pCreate = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&pCreate))) {
    pCreate->SetDescription(exception.bstrDescription);
    pCreate->SetSource(exception.bstrSource);
    pCreate->SetHelpFile(exception.bstrHelpFile);
    pCreate->SetHelpContext(exception.dwHelpContext);
    IErrorInfo* pInfo = nullptr;
    if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)))) {
      SetErrorInfo(0, pInfo);
      pInfo->Release();
    }
    pCreate->Release();
  }
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return FAILED(hr) ? hr : E_FAIL;
}

// A failure without an exception: the object's own error information counts
// when it says it sets it for its IDispatch; anything else there is stale.
void KeepOrDropErrorInfo(IDispatch* pReal) {
  bool bKeep = false;
  ISupportErrorInfo* pSupport = nullptr;
  if (SUCCEEDED(pReal->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&pSupport)))) {
    bKeep = pSupport->InterfaceSupportsErrorInfo(IID_IDispatch) == S_OK;
    pSupport->Release();
  }
  if (!bKeep) SetErrorInfo(0, nullptr);
}

}  // namespace

HRESULT CDispatchCall::DispidOf(const wchar_t* pszMember, DISPID& dispid) {
  auto it = m_dispids.find(pszMember);
  if (it != m_dispids.end()) {
    dispid = it->second;
    return S_OK;
  }
  LPOLESTR pszName = const_cast<LPOLESTR>(pszMember);
  HRESULT hr = m_pReal->GetIDsOfNames(IID_NULL, &pszName, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) {
    SetErrorInfo(0, nullptr);
    return hr;
  }
  m_dispids.emplace(pszMember, dispid);
  return S_OK;
}

HRESULT CDispatchCall::Invoke(const wchar_t* pszMember, WORD wFlags, VARIANT* rgArgs, UINT cArgs, VARIANT* pResult) {
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT hr = DispidOf(pszMember, dispid);
  if (FAILED(hr)) return hr;

  // Dispatch arguments run last first.
  std::vector<VARIANT> reversed(rgArgs, rgArgs + cArgs);
  for (UINT i = 0; i < cArgs / 2; ++i) std::swap(reversed[i], reversed[cArgs - 1 - i]);
  DISPID dispidPut = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), nullptr, cArgs, 0};
  if (wFlags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &dispidPut;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception = {};
  UINT uArgErr = 0;
  hr = m_pReal->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &params, pResult, &exception, &uArgErr);
  if (hr == DISP_E_EXCEPTION) return ErrorInfoFromException(exception);
  if (FAILED(hr)) KeepOrDropErrorInfo(m_pReal);
  return hr;
}

namespace {

template <class T>
HRESULT ChangeTo(VARIANT& var, VARTYPE vt, T VARIANT::*pField, T* pValue) {
  if (pValue == nullptr) {
    VariantClear(&var);
    return E_POINTER;
  }
  HRESULT hr = var.vt == vt ? S_OK : VariantChangeType(&var, &var, 0, vt);
  if (FAILED(hr)) {
    VariantClear(&var);
    return hr;
  }
  *pValue = var.*pField;
  return S_OK;
}

}  // namespace

HRESULT LateBoundResult(VARIANT& var, BSTR* pValue) {
  // The BSTR goes to the caller, so the variant is not cleared.
  return ChangeTo(var, VT_BSTR, &VARIANT::bstrVal, pValue);
}

HRESULT LateBoundResult(VARIANT& var, LONG* pValue) { return ChangeTo(var, VT_I4, &VARIANT::lVal, pValue); }

HRESULT LateBoundResult(VARIANT& var, DATE* pValue) { return ChangeTo(var, VT_DATE, &VARIANT::date, pValue); }

HRESULT LateBoundResult(VARIANT& var, VARIANT_BOOL* pValue) {
  return ChangeTo(var, VT_BOOL, &VARIANT::boolVal, pValue);
}

HRESULT LateBoundResult(VARIANT& var, VARIANT* pValue) {
  if (pValue == nullptr) {
    VariantClear(&var);
    return E_POINTER;
  }
  *pValue = var;
  VariantInit(&var);
  return S_OK;
}

HRESULT LateBoundDispatchResult(VARIANT& var, IDispatch** ppReal) {
  *ppReal = nullptr;
  HRESULT hr = S_OK;
  if (var.vt == VT_DISPATCH) {
    *ppReal = var.pdispVal;
    VariantInit(&var);
  } else if (var.vt == VT_UNKNOWN) {
    if (var.punkVal != nullptr)
      hr = var.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppReal));
    VariantClear(&var);
  } else if (var.vt != VT_EMPTY && var.vt != VT_NULL) {
    VariantClear(&var);
    hr = DISP_E_TYPEMISMATCH;
  }
  return hr;
}
