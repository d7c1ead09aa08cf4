/*
 * Keeps an initialisation count for each thread and creates objects only while that count is above
 * zero. Creation looks up the class's factory, runs it, and exchanges the reference it made for
 * one to the requested interface. The CLSID and ProgID functions are thin layers over the GUID
 * parser and the class registry.
 */
#include "platform/com/objbase.h"

#include <cwchar>

#include "platform/com/error_info.h"

namespace {

struct Apartment {
  ULONG cInit = 0;
  DWORD dwCoInit = COINIT_APARTMENTTHREADED;
};

thread_local Apartment t_apartment;

}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  if (dwCoInit != COINIT_APARTMENTTHREADED && dwCoInit != COINIT_MULTITHREADED) return E_INVALIDARG;
  if (t_apartment.cInit != 0) {
    // A refused call is not counted, so it must not be paired with CoUninitialize.
    if (t_apartment.dwCoInit != dwCoInit) return RPC_E_CHANGED_MODE;
    ++t_apartment.cInit;
    return S_FALSE;
  }
  t_apartment.cInit = 1;
  t_apartment.dwCoInit = dwCoInit;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  if (t_apartment.cInit == 0) return;
  if (--t_apartment.cInit == 0) SetErrorInfo(0, nullptr);
}

ULONG ComThreadInitCount() { return t_apartment.cInit; }

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (t_apartment.cInit == 0) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  ComClassFactory factory;
  HRESULT hr = ComFindClass(rclsid, &factory);
  if (FAILED(hr)) return hr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  IUnknown* pUnknown = nullptr;
  hr = factory(&pUnknown);
  if (FAILED(hr)) {
    // A factory may fail after it has already handed out an object; that reference is given back
    // here.
    if (pUnknown != nullptr) pUnknown->Release();
    return hr;
  }
  if (pUnknown == nullptr) return E_NOINTERFACE;
  hr = pUnknown->QueryInterface(riid, ppv);
  // Drops the creation reference. After a successful query the caller's reference keeps the object
  // alive; after a failed one this lets it go.
  pUnknown->Release();
  return hr;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  // The brace is tested here because GuidFromString would also accept the bare form.
  if (lpsz == nullptr || lpsz[0] != L'{' || !GuidFromString(lpsz, pclsid)) return CO_E_CLASSSTRING;
  return S_OK;
}

HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  return ComFindProgId(lpszProgID, pclsid);
}

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::wstring str = GuidToString(rguid);
  if (lpsz == nullptr || cchMax < static_cast<int>(str.size()) + 1) return 0;
  wmemcpy(lpsz, str.c_str(), str.size() + 1);
  return static_cast<int>(str.size()) + 1;
}

HRESULT WINAPI OleRun(IUnknown* pUnknown) { return pUnknown == nullptr ? E_INVALIDARG : S_OK; }
