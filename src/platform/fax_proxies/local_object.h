// The fax proxies that answer their properties in process: a document,
// its sender and recipients before ConnectedSubmit, and the job status a
// queue event carries.
#pragma once

#include <string>

#include "platform/fax_proxies/remote_object.h"

/// The empty text reads back as a null BSTR, as a property never written does.
inline HRESULT LocalTextToBstr(const std::wstring& str, BSTR* pbstr) {
  *pbstr = nullptr;
  if (str.empty()) return S_OK;
  *pbstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
  return *pbstr == nullptr ? E_OUTOFMEMORY : S_OK;
}

inline std::wstring LocalTextFromBstr(BSTR bstr) {
  return bstr != nullptr ? std::wstring(bstr, SysStringLen(bstr)) : std::wstring();
}

/// Derived keeps the properties of its interface's list in the fields of
/// Fields() (fax_member_fields.inc), and answers them with
/// local_properties.inc.
template <class Derived, class Interface>
class CFaxLocalObject : public CFaxComObject<Derived, Interface> {
 protected:
  HRESULT GetField(BSTR* pbstr, const std::wstring& str) {
    if (pbstr == nullptr) return this->ReportError(E_POINTER);
    HRESULT hr = LocalTextToBstr(str, pbstr);
    return FAILED(hr) ? this->ReportError(hr) : hr;
  }
  template <class T, class S>
  HRESULT GetField(T* p, const S& value) {
    if (p == nullptr) return this->ReportError(E_POINTER);
    *p = static_cast<T>(value);
    return S_OK;
  }
  HRESULT PutField(BSTR bstr, std::wstring& str) {
    str = LocalTextFromBstr(bstr);
    return S_OK;
  }
  template <class T, class S>
  HRESULT PutField(T value, S& field) {
    field = static_cast<S>(value);
    return S_OK;
  }
};
