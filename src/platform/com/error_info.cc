/*
 * Each thread has one slot for the error information of its last reported failure. ComReportError
 * fills an object through ICreateErrorInfo and puts it in the slot with SetErrorInfo, and
 * GetErrorInfo takes it out again, leaving the slot empty. The slot owns one reference to what it
 * holds. One class serves both the writing and the reading interface, so both see the same fields.
 */
#include "platform/com/error_info.h"

#include <new>
#include <string>

namespace {

// A text that remembers whether it was set, so an unset text reads as a null BSTR.
struct OptionalText {
  bool bSet = false;
  std::wstring str;

  // Null makes the text unset again, whereas an empty string counts as set and is read back as an
  // allocated BSTR of length 0.
  void Set(LPCOLESTR psz) {
    bSet = psz != nullptr;
    str = psz != nullptr ? psz : L"";
  }
  HRESULT Get(BSTR* pbstr) const {
    if (pbstr == nullptr) return E_INVALIDARG;
    *pbstr = nullptr;
    // An unset text is no failure: the caller gets S_OK and a null BSTR.
    if (!bSet) return S_OK;
    *pbstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
    return *pbstr == nullptr ? E_OUTOFMEMORY : S_OK;
  }
};

class CErrorInfo final : public CComObjectBase<CErrorInfo, IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* pGUID) override {
    if (pGUID == nullptr) return E_INVALIDARG;
    *pGUID = m_guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* pBstrSource) override { return m_source.Get(pBstrSource); }
  HRESULT GetDescription(BSTR* pBstrDescription) override { return m_description.Get(pBstrDescription); }
  HRESULT GetHelpFile(BSTR* pBstrHelpFile) override { return m_helpFile.Get(pBstrHelpFile); }
  HRESULT GetHelpContext(DWORD* pdwHelpContext) override {
    if (pdwHelpContext == nullptr) return E_INVALIDARG;
    *pdwHelpContext = m_dwHelpContext;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    m_guid = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR szSource) override {
    m_source.Set(szSource);
    return S_OK;
  }
  HRESULT SetDescription(LPOLESTR szDescription) override {
    m_description.Set(szDescription);
    return S_OK;
  }
  HRESULT SetHelpFile(LPOLESTR szHelpFile) override {
    m_helpFile.Set(szHelpFile);
    return S_OK;
  }
  HRESULT SetHelpContext(DWORD dwHelpContext) override {
    m_dwHelpContext = dwHelpContext;
    return S_OK;
  }

 private:
  GUID m_guid = GUID_NULL;
  OptionalText m_source;
  OptionalText m_description;
  OptionalText m_helpFile;
  DWORD m_dwHelpContext = 0;
};

// Releases what is left at thread exit.
struct CurrentErrorInfo {
  IErrorInfo* pErrorInfo = nullptr;
  ~CurrentErrorInfo() {
    if (pErrorInfo != nullptr) pErrorInfo->Release();
  }
};

// Error information set on one thread cannot be read on another.
thread_local CurrentErrorInfo t_current;

}  // namespace

HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  // The nothrow form turns a failed allocation into a null pointer, and so into E_OUTOFMEMORY,
  // where an exception would otherwise leave the function.
  CErrorInfo* pErrorInfo = new (std::nothrow) CErrorInfo;
  *pperrinfo = pErrorInfo;
  return pErrorInfo == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT WINAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  // Taken before the old reference is dropped: if the same object is set again, releasing first
  // could destroy it. A null perrinfo just clears the slot.
  if (perrinfo != nullptr) perrinfo->AddRef();
  IErrorInfo* pOld = t_current.pErrorInfo;
  t_current.pErrorInfo = perrinfo;
  // The slot already holds the new value, so code run by this Release does not find the old
  // pointer there.
  if (pOld != nullptr) pOld->Release();
  return S_OK;
}

HRESULT WINAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = nullptr;
  if (dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = t_current.pErrorInfo;
  // The slot's reference moves to the caller without an AddRef, and the caller must release it. A
  // second call in a row finds nothing and returns S_FALSE.
  t_current.pErrorInfo = nullptr;
  return *pperrinfo == nullptr ? S_FALSE : S_OK;
}

HRESULT ComReportError(REFGUID guid, LPCOLESTR pszSource, LPCOLESTR pszDescription, HRESULT hr) {
  ICreateErrorInfo* pCreate = nullptr;
  // Failing to record the details must not hide the failure itself, so hr is returned here as
  // well.
  if (FAILED(CreateErrorInfo(&pCreate))) return hr;
  pCreate->SetGUID(guid);
  // The cast is needed only for the parameter type; the setter copies the text and does not write
  // to it.
  pCreate->SetSource(const_cast<LPOLESTR>(pszSource));
  pCreate->SetDescription(const_cast<LPOLESTR>(pszDescription));
  IErrorInfo* pErrorInfo = nullptr;
  if (SUCCEEDED(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pErrorInfo)))) {
    SetErrorInfo(0, pErrorInfo);
    // SetErrorInfo took its own reference. The count runs 1 at creation, 2 after the query, 3 in
    // the slot, then back to 1 after both releases, and the slot holds that one.
    pErrorInfo->Release();
  }
  pCreate->Release();
  return hr;
}
