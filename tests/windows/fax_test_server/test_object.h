// The objects of the fax test server: each answers IDispatch alone, by
// member name, with the members of its class from the interfaces' lists and
// DISPIDs of the server's own choosing, so a caller must ask for them by
// name. Each name lookup ("? " first), property write and method call is
// written to the file ZENTAR_FAX_TEST_LOG names, one a line.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fax_interfaces/faxcomex.h"

enum class MemberKind { Property, ObjectGet, ObjectCall, Method, ServiceOnly };

struct MemberRow {
  const wchar_t* pszInterface;
  const wchar_t* pszName;
  MemberKind eKind;
  const wchar_t* pszType;  // of a property, or the result of an object member
};

/// The class of the objects of an interface ("IFaxDevice*": "Device").
std::wstring ClassOfInterface(std::wstring strInterface);

/// Appends one line to the log.
void Log(const std::wstring& strLine);

/// Fails an Invoke with the error information of hr and a description.
HRESULT Raise(EXCEPINFO* pExcepInfo, HRESULT hr, const wchar_t* pszDescription);

/// An argument as the log shows it.
std::wstring ArgumentText(const VARIANT& v);

/// One object of a class of the lists: its properties, with the lists'
/// types, start empty; objects of get members are made on first read. A
/// property set to a VT_ERROR fails its reads with that error.
class CTestObject : public IDispatch {
 public:
  explicit CTestObject(const std::wstring& strClass);
  virtual ~CTestObject() = default;

  const std::wstring& ClassName() const { return m_strClass; }
  void Set(const wchar_t* pszName, const _variant_t& value) { m_properties[pszName] = value; }
  _variant_t Get(const wchar_t* pszName) { return m_properties[pszName]; }
  std::wstring Text(const wchar_t* pszName);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo != nullptr) *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult,
                                   EXCEPINFO* pExcepInfo, UINT*) override;

  static constexpr IID kIidTestObject = GuidFromLiteral("5d1e9c43-2b7a-4f08-a6e1-3c9d0b7f2e14");

 protected:
  virtual CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) { return new CTestObject(strClass); }
  /// The object and call members; the result starts empty.
  virtual HRESULT Call(const std::wstring&, const std::vector<VARIANT>&, VARIANT*, EXCEPINFO*) { return S_OK; }
  virtual bool QueryOther(REFIID, void**) { return false; }

 private:
  std::wstring m_strClass;
  std::vector<const MemberRow*> m_members;
  std::map<std::wstring, _variant_t> m_properties;
  ULONG m_cRef = 1;
};
