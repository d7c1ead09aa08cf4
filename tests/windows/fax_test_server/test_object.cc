/*
 * Answers late-bound COM calls from a table of members and logs what callers ask for. The
 * constructor picks the rows of the object's class and gives its properties empty values of their
 * types. GetIDsOfNames turns a name into a DISPID made from the row's position, and Invoke turns
 * that back into the row. Invoke serves properties and get members from m_properties itself and
 * passes the other members to Call, which derived classes override.
 */
#include "test_object.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Names spelled in the rows' own expansions, before a macro of the
// platform's headers (GetJob, GetMessage) can change them.
#define FAX_TEST_WIDE(text) L##text
// Each macro turns one kind of entry in the included list into a row. The Form of an object entry
// is pasted onto FAX_TEST_KIND_, so get gives ObjectGet and call gives ObjectCall. The order of
// the entries decides the DISPIDs within a class.
const MemberRow kMembers[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) \
  {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Name), MemberKind::Property, FAX_TEST_WIDE(#Type)},
#define FAX_OBJECT(Interface, Name, Result, Form, ...)                                                        \
  {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Name), FAX_TEST_KIND_##Form, FAX_TEST_WIDE(#Result)},
#define FAX_TEST_KIND_get MemberKind::ObjectGet
#define FAX_TEST_KIND_call MemberKind::ObjectCall
#define FAX_METHOD(Interface, Name, ...) {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Name), MemberKind::Method, L""},
#define FAX_SERVICE_ONLY(Interface, Name, Access) \
  {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Name), MemberKind::ServiceOnly, L""},
#include "service_protocol/fax_members/fax_interfaces.def"
};

struct InterfaceRow {
  const wchar_t* pszInterface;
  const wchar_t* pszClass;
};
const InterfaceRow kInterfaces[] = {
#define FAX_INTERFACE(Interface, Class, Iid) {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Class)},
#include "service_protocol/fax_members/fax_interfaces.def"
};

// A class that is not listed gives an empty name. Its object then has no members to look up,
// though Set and Get still work on it.
std::wstring InterfaceOfClass(const std::wstring& strClass) {
  for (const InterfaceRow& row : kInterfaces)
    if (strClass == row.pszClass) return row.pszInterface;
  return L"";
}

// DISPIDs far from 1, 2, 3, ... so that a caller that guesses them fails.
const DISPID kFirstDispid = 0x6100;

}  // namespace

std::wstring ClassOfInterface(std::wstring strInterface) {
  // One trailing star is dropped, so "IFaxDevice*" is searched as "IFaxDevice". The test for empty
  // comes first because back() needs a character.
  if (!strInterface.empty() && strInterface.back() == L'*') strInterface.pop_back();
  for (const InterfaceRow& row : kInterfaces)
    if (strInterface == row.pszInterface) return row.pszClass;
  return L"";
}

void Log(const std::wstring& strLine) {
  const char* pszPath = std::getenv("ZENTAR_FAX_TEST_LOG");
  if (pszPath == nullptr || *pszPath == '\0') return;
  // Opened and closed for each line, so finished lines are in the file even if the process ends
  // abruptly. Binary mode keeps the line end a bare LF.
  FILE* pFile = std::fopen(pszPath, "ab");
  if (pFile == nullptr) return;
  // The length -1 makes the count include the terminating zero: "ab" gives 3 bytes.
  int cb = WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string strBytes(cb > 0 ? static_cast<size_t>(cb) : 1, '\0');
  if (cb > 0) WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), -1, strBytes.data(), cb, nullptr, nullptr);
  // Overwrites the terminating zero with the line end. If the conversion failed, the one-byte
  // buffer becomes an empty line.
  strBytes.back() = '\n';
  std::fwrite(strBytes.data(), 1, strBytes.size(), pFile);
  std::fclose(pFile);
}

// Without an EXCEPINFO to fill, the caller gets hr itself. Otherwise it gets DISP_E_EXCEPTION and
// finds hr in scode; the strings are then the caller's to free.
HRESULT Raise(EXCEPINFO* pExcepInfo, HRESULT hr, const wchar_t* pszDescription) {
  if (pExcepInfo == nullptr) return hr;
  *pExcepInfo = EXCEPINFO{};
  pExcepInfo->scode = hr;
  pExcepInfo->bstrSource = SysAllocString(L"Zentar.FaxTestServer");
  pExcepInfo->bstrDescription = SysAllocString(pszDescription);
  return DISP_E_EXCEPTION;
}

std::wstring ArgumentText(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return L"\"" + std::wstring(v.bstrVal != nullptr ? v.bstrVal : L"") + L"\"";
    // VT_I4 is the type shown without a note, so 2 and 2 (VT_UI4) in a log are different calls.
    case VT_I4: return std::to_wstring(v.lVal);
    // Integers of other types say so: what a caller passes is part of the call.
    case VT_I2: return std::to_wstring(v.iVal) + L" (VT_I2)";
    case VT_UI4: return std::to_wstring(v.ulVal) + L" (VT_UI4)";
    case VT_BOOL: return v.boolVal ? L"true" : L"false";
    case VT_DISPATCH: {
      CTestObject* pObject = nullptr;
      // The private interface ID tells the server's own objects from others, which makes the cast
      // to CTestObject valid.
      if (v.pdispVal != nullptr &&
          SUCCEEDED(v.pdispVal->QueryInterface(CTestObject::kIidTestObject, reinterpret_cast<void**>(&pObject)))) {
        std::wstring strText = L"<" + pObject->ClassName() + L">";
        // Balances the reference that QueryInterface added.
        pObject->Release();
        return strText;
      }
      return v.pdispVal == nullptr ? L"<null>" : L"<foreign object>";
    }
    default: return L"<vt " + std::to_wstring(v.vt) + L">";
  }
}

CTestObject::CTestObject(const std::wstring& strClass) : m_strClass(strClass) {
  const std::wstring strInterface = InterfaceOfClass(strClass);
  for (const MemberRow& row : kMembers) {
    if (strInterface != row.pszInterface) continue;
    m_members.push_back(&row);
    // Members of the other kinds can be looked up but get no value here; Invoke fills the slot of
    // a get member on its first read.
    if (row.eKind != MemberKind::Property) continue;
    _variant_t& value = m_properties[row.pszName];
    std::wstring strType = row.pszType;
    if (strType == L"BSTR")
      value = _variant_t(L"");
    else if (strType == L"DATE")
      value = _variant_t(0.0, VT_DATE);
    else if (strType == L"VARIANT_BOOL")
      value = _variant_t(false);
    else
      value = _variant_t(0L);
  }
}

// Does not convert: a number, such as Pages stored as VT_I2, gives an empty text.
std::wstring CTestObject::Text(const wchar_t* pszName) {
  const _variant_t& value = m_properties[pszName];
  return value.vt == VT_BSTR && value.bstrVal != nullptr ? value.bstrVal : L"";
}

HRESULT STDMETHODCALLTYPE CTestObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(riid, kIidTestObject)) {
    *ppv = this;  // the test server's own objects, as arguments
  } else if (!QueryOther(riid, ppv)) {
    return E_NOINTERFACE;
  }
  // One reference is counted here for whichever branch accepted the interface, so QueryOther must
  // not count it too.
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestObject::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                     DISPID* rgDispId) {
  // Names are resolved one at a time; a request that includes argument names is refused.
  if (cNames != 1) return DISP_E_UNKNOWNNAME;
  // Logged before the search, so names that the object does not have appear as well.
  Log(L"? " + m_strClass + L"." + rgszNames[0]);
  for (size_t i = 0; i < m_members.size(); ++i) {
    if (_wcsicmp(rgszNames[0], m_members[i]->pszName) == 0) {
      // The third member of a class gets 0x6102, and Invoke subtracts 0x6100 to find position 2
      // again.
      rgDispId[0] = kFirstDispid + static_cast<DISPID>(i);
      return S_OK;
    }
  }
  rgDispId[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE CTestObject::Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams,
                                              VARIANT* pResult, EXCEPINFO* pExcepInfo, UINT*) {
  const size_t nIndex = static_cast<size_t>(dispid - kFirstDispid);
  // A DISPID below the first would wrap to a huge index, so it is tested along with the upper
  // bound.
  if (dispid < kFirstDispid || nIndex >= m_members.size()) return DISP_E_MEMBERNOTFOUND;
  const MemberRow& member = *m_members[nIndex];
  if (pParams == nullptr) return E_POINTER;
  // Declaration order; a property write's value is the named argument.
  std::vector<VARIANT> args;
  // COM passes arguments last first, so reading from the end restores their order. The copies are
  // shallow and belong to the caller; they must not be cleared.
  for (UINT i = pParams->cArgs; i > 0; --i) args.push_back(pParams->rgvarg[i - 1]);

  if (member.eKind == MemberKind::Property && (wFlags & DISPATCH_PROPERTYPUT) != 0) {
    if (args.size() != 1 || pParams->cNamedArgs != 1 || pParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_PARAMNOTFOUND;
    Log(m_strClass + L"." + member.pszName + L" = " + ArgumentText(args[0]));
    // Copies the value with the type that arrived, not the type in the member list, so a later
    // reader has to convert it.
    m_properties[member.pszName] = _variant_t(args[0]);
    return S_OK;
  }
  if (pParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  if (member.eKind == MemberKind::Property) {
    if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (pResult == nullptr) return E_POINTER;
    // An error stored as the value is what reading the property raises.
    _variant_t& value = m_properties[member.pszName];
    if (value.vt == VT_ERROR) return Raise(pExcepInfo, value.scode, L"The test server has no value for this. ");
    return VariantCopy(pResult, &value);
  }
  // A get member called with arguments is not a plain read and goes on to Call.
  if (member.eKind == MemberKind::ObjectGet && args.empty()) {
    if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
    if (pResult == nullptr) return E_POINTER;
    // Kept after the first read, so later reads return the same object with what was written to
    // it.
    _variant_t& child = m_properties[member.pszName];
    if (child.vt != VT_DISPATCH) {
      CTestObject* pChild = MakeChild(member.pszName, ClassOfInterface(member.pszType));
      child = _variant_t(static_cast<IDispatch*>(pChild), false);
    }
    return VariantCopy(pResult, &child);
  }
  std::wstring strLine = m_strClass + L"." + member.pszName + L"(";
  for (size_t i = 0; i < args.size(); ++i) strLine += (i != 0 ? L", " : L"") + ArgumentText(args[i]);
  Log(strLine + L")");
  // Lets Call store a result when the caller gave no place for one. Clearing it afterwards
  // releases an object returned there.
  VARIANT ignored;
  VariantInit(&ignored);
  HRESULT hr = Call(member.pszName, args, pResult != nullptr ? pResult : &ignored, pExcepInfo);
  VariantClear(&ignored);
  return hr;
}
