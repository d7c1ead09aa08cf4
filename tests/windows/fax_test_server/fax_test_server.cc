// A fax service for the tests of zentar.exe under Wine: an in-process COM
// server of the classes "FaxComEx.FaxServer" and "FaxComEx.FaxDocument" whose
// objects answer IDispatch alone, by member name, over a small folder model
// held in memory. Its member names come from the interfaces' lists, with
// DISPIDs of its own choosing, so a caller must ask for them by name. It
// raises the queue events through IFaxServerNotify from the thread's message
// loop, as a fax service's notifications arrive.
//
// The folders start with one Outbox job (kOutboxJobId, transmitting) and one
// Sent Items message (kSentMessageId). Asking for outgoing queue events sets
// the Outbox job going: it changes twice and is then removed, to Sent Items.
// A lookup of kDeniedId fails with FAX_E_FILE_ACCESS_DENIED and a description, any
// other unknown ID with FAX_E_MESSAGE_NOT_FOUND. A job's Pages is a VT_I2
// and its Size a VT_BSTR, for the caller to convert. Each name lookup ("? "
// first), property write and method call is written to the file
// ZENTAR_FAX_TEST_LOG names, one a line.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/faxcomex/faxcomex.h"

namespace {

// Class factories make a CServerObject or a CDocumentObject, CTestObject answers GetIDsOfNames and
// Invoke from the kMembers table, and derived classes override Call and MakeChild where a member
// needs behaviour. Folders() holds the one model they share, so a job submitted through a document
// can be found through a server's Outbox. Events reach a caller only if it has given a sink to
// Advise, called ListenToServerEvents and then runs a message loop, whose messages make
// FireNextStep move the job and call the sinks.
const wchar_t kOutboxJobId[] = L"201ca8d1446cef0";
const wchar_t kSentMessageId[] = L"201ca8d14b6d8bc";
const wchar_t kDeniedId[] = L"201ca8d1446ceff";
const UINT WM_FAX_TEST_EVENT = WM_APP + 1;

// ---- The members of every class, from the lists.

enum class MemberKind { Property, ObjectGet, ObjectCall, Method, ServiceOnly };

struct MemberRow {
  const wchar_t* pszInterface;
  const wchar_t* pszName;
  MemberKind eKind;
  const wchar_t* pszType;  // of a property, or the result of an object member
};

// Names spelled in the rows' own expansions, before a macro of the
// platform's headers (GetJob, GetMessage) can change them.
#define FAX_TEST_WIDE(text) L##text
// The Form of a FAX_OBJECT row is pasted onto FAX_TEST_KIND_, so a Form of get gives ObjectGet and
// a Form of call gives ObjectCall. The order of the rows counts: within one interface it fixes the
// DISPIDs that CTestObject hands out.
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
#include "faxproto/fax_members/fax_interfaces.def"
};

struct InterfaceRow {
  const wchar_t* pszInterface;
  const wchar_t* pszClass;
};
const InterfaceRow kInterfaces[] = {
#define FAX_INTERFACE(Interface, Class, Iid) {FAX_TEST_WIDE(#Interface), FAX_TEST_WIDE(#Class)},
#include "faxproto/fax_members/fax_interfaces.def"
};

// Takes the type as the list spells it, with or without one trailing asterisk. An interface that
// is not listed gives an empty name, and an object made with that name has no members.
std::wstring ClassOfInterface(std::wstring strInterface) {
  if (!strInterface.empty() && strInterface.back() == L'*') strInterface.pop_back();
  for (const InterfaceRow& row : kInterfaces)
    if (strInterface == row.pszInterface) return row.pszClass;
  return L"";
}

std::wstring InterfaceOfClass(const std::wstring& strClass) {
  for (const InterfaceRow& row : kInterfaces)
    if (strClass == row.pszClass) return row.pszInterface;
  return L"";
}

// DISPIDs far from 1, 2, 3, ... so that a caller that guesses them fails.
const DISPID kFirstDispid = 0x6100;

// ---- The log.

void Log(const std::wstring& strLine) {
  const char* pszPath = std::getenv("ZENTAR_FAX_TEST_LOG");
  if (pszPath == nullptr || *pszPath == '\0') return;
  FILE* pFile = std::fopen(pszPath, "ab");
  if (pFile == nullptr) return;
  // The length of -1 makes the count include the terminating null. That last byte is later
  // overwritten with the newline, so "ab" needs three bytes and is written as "ab" and a line
  // feed.
  int cb = WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string strBytes(cb > 0 ? static_cast<size_t>(cb) : 1, '\0');
  if (cb > 0) WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), -1, strBytes.data(), cb, nullptr, nullptr);
  strBytes.back() = '\n';
  std::fwrite(strBytes.data(), 1, strBytes.size(), pFile);
  std::fclose(pFile);
}

class CTestObject;
std::wstring ArgumentText(const VARIANT& v);

// Fails a call the way IDispatch does: the real code goes into scode and the caller sees
// DISP_E_EXCEPTION. A caller that passes no EXCEPINFO gets the code itself, without the
// description. The two strings belong to the caller, who must free them.
HRESULT Raise(EXCEPINFO* pExcepInfo, HRESULT hr, const wchar_t* pszDescription) {
  if (pExcepInfo == nullptr) return hr;
  *pExcepInfo = EXCEPINFO{};
  pExcepInfo->scode = hr;
  pExcepInfo->bstrSource = SysAllocString(L"Zentar.FaxTestServer");
  pExcepInfo->bstrDescription = SysAllocString(pszDescription);
  return DISP_E_EXCEPTION;
}

// ---- The objects.

/// One object of a class of the lists: its properties, with the lists'
/// types, start empty; objects of get members are made on first read.
class CTestObject : public IDispatch {
 public:
  // Collects the rows of the class's interface in table order; a row's position in m_members is
  // later its DISPID offset. An unknown class matches no row, so each name lookup on it fails.
  explicit CTestObject(const std::wstring& strClass) : m_strClass(strClass) {
    const std::wstring strInterface = InterfaceOfClass(strClass);
    for (const MemberRow& row : kMembers) {
      if (strInterface != row.pszInterface) continue;
      m_members.push_back(&row);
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
  virtual ~CTestObject() = default;

  const std::wstring& ClassName() const { return m_strClass; }
  // Neither the name nor the type is checked. A value under a name that the class does not list is
  // stored, but Invoke cannot reach it, since it goes through m_members. Get gives an empty
  // variant for a name not yet set.
  void Set(const wchar_t* pszName, const _variant_t& value) { m_properties[pszName] = value; }
  _variant_t Get(const wchar_t* pszName) { return m_properties[pszName]; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Both interfaces get the same pointer, which keeps the COM rule that an object has one
    // IUnknown identity.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(riid, kIidTestObject)) {
      *ppv = this;  // the test server's own objects, as arguments
    } else if (!QueryOther(riid, ppv)) {
      return E_NOINTERFACE;
    }
    // The one place where a successful query takes its reference, for the pointers from QueryOther
    // too. An override of QueryOther must therefore set the pointer and not call AddRef itself.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because m_cRef is gone once the object has deleted itself.
    ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo != nullptr) *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Answers one name per call, without regard to case, and no argument names. The lookup is logged
  // before the search and in the caller's spelling, so failed lookups show up in the log as well.
  // The DISPID is kFirstDispid plus the member's position: the third member of a class gets
  // 0x6102.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (cNames != 1) return DISP_E_UNKNOWNNAME;
    Log(L"? " + m_strClass + L"." + rgszNames[0]);
    for (size_t i = 0; i < m_members.size(); ++i) {
      if (_wcsicmp(rgszNames[0], m_members[i]->pszName) == 0) {
        rgDispId[0] = kFirstDispid + static_cast<DISPID>(i);
        return S_OK;
      }
    }
    rgDispId[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult,
                                   EXCEPINFO* pExcepInfo, UINT*) override {
    // Undoes the numbering of GetIDsOfNames: 0x6102 becomes index 2. A smaller DISPID would wrap
    // to a huge index, and the next line rejects it along with those past the end.
    const size_t nIndex = static_cast<size_t>(dispid - kFirstDispid);
    if (dispid < kFirstDispid || nIndex >= m_members.size()) return DISP_E_MEMBERNOTFOUND;
    const MemberRow& member = *m_members[nIndex];
    if (pParams == nullptr) return E_POINTER;
    // Declaration order; a property write's value is the named argument.
    std::vector<VARIANT> args;
    // IDispatch passes arguments last first. For Add(number, name), rgvarg[0] is the name and
    // rgvarg[1] the number; after the loop args[0] is the number. The copies are shallow: strings
    // and objects in args still belong to the caller and must not be freed here.
    for (UINT i = pParams->cArgs; i > 0; --i) args.push_back(pParams->rgvarg[i - 1]);

    if (member.eKind == MemberKind::Property && (wFlags & DISPATCH_PROPERTYPUT) != 0) {
      if (args.size() != 1 || pParams->cNamedArgs != 1 || pParams->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
      Log(m_strClass + L"." + member.pszName + L" = " + ArgumentText(args[0]));
      // The value keeps the type the caller sent, with no conversion to the type in the list, so a
      // later read returns that same type.
      m_properties[member.pszName] = _variant_t(args[0]);
      return S_OK;
    }
    if (pParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (member.eKind == MemberKind::Property) {
      if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
      if (pResult == nullptr) return E_POINTER;
      // VariantCopy clears the target first, so the caller must pass an initialised VARIANT.
      return VariantCopy(pResult, &m_properties[member.pszName]);
    }
    // With arguments, a get member is treated as a method instead and goes on to Call.
    if (member.eKind == MemberKind::ObjectGet && args.empty()) {
      if ((wFlags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
      if (pResult == nullptr) return E_POINTER;
      _variant_t& child = m_properties[member.pszName];
      // The child is made on the first read and kept, so later reads return the same object and
      // see what was written to it. A derived class can also place an object here beforehand with
      // Set, and then no child is made.
      if (child.vt != VT_DISPATCH) {
        CTestObject* pChild = MakeChild(member.pszName, ClassOfInterface(member.pszType));
        // The false hands the child's first reference over to the variant. With the default, the
        // variant would add one of its own and the child would never be freed.
        child = _variant_t(static_cast<IDispatch*>(pChild), false);
      }
      return VariantCopy(pResult, &child);
    }
    // Methods, object calls and ServiceOnly members all end up here. The line is logged before the
    // call, so it appears even when the call fails.
    std::wstring strLine = m_strClass + L"." + member.pszName + L"(";
    for (size_t i = 0; i < args.size(); ++i) strLine += (i != 0 ? L", " : L"") + ArgumentText(args[i]);
    Log(strLine + L")");
    // Stands in for a result the caller did not ask for, so that Call can write to its result
    // without a check. Clearing it afterwards releases an object that nobody received.
    VARIANT ignored;
    VariantInit(&ignored);
    HRESULT hr = Call(member.pszName, args, pResult != nullptr ? pResult : &ignored, pExcepInfo);
    VariantClear(&ignored);
    return hr;
  }

  static constexpr IID kIidTestObject = GuidFromLiteral("5d1e9c43-2b7a-4f08-a6e1-3c9d0b7f2e14");

 protected:
  // Must return a new object whose first reference passes to Invoke, which stores it in the
  // property.
  virtual CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) { return new CTestObject(strClass); }
  /// The object and call members; the result starts empty.
  virtual HRESULT Call(const std::wstring&, const std::vector<VARIANT>&, VARIANT*, EXCEPINFO*) { return S_OK; }
  virtual bool QueryOther(REFIID, void**) { return false; }

 private:
  std::wstring m_strClass;
  std::vector<const MemberRow*> m_members;
  std::map<std::wstring, _variant_t> m_properties;
  // Starts at one: whoever creates an object owns that reference and must release it or pass it
  // on.
  ULONG m_cRef = 1;
};

// Gives the log a fixed form for each type: a string in quotes, a VT_I4 as its digits, one of this
// server's objects as its class name, such as <Server>. Other types show just their number, so a
// VT_I2 is logged as <vt 2> without its value, which lets a test notice that a caller sent the
// wrong type.
std::wstring ArgumentText(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return L"\"" + std::wstring(v.bstrVal != nullptr ? v.bstrVal : L"") + L"\"";
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_BOOL: return v.boolVal ? L"true" : L"false";
    case VT_DISPATCH: {
      CTestObject* pObject = nullptr;
      if (v.pdispVal != nullptr &&
          SUCCEEDED(v.pdispVal->QueryInterface(CTestObject::kIidTestObject, reinterpret_cast<void**>(&pObject)))) {
        std::wstring strText = L"<" + pObject->ClassName() + L">";
        // Gives back the reference that the query took; the argument itself still belongs to the
        // caller.
        pObject->Release();
        return strText;
      }
      return v.pdispVal == nullptr ? L"<null>" : L"<foreign object>";
    }
    default: return L"<vt " + std::to_wstring(v.vt) + L">";
  }
}

// ---- The folder model.

CTestObject* NewJob(const std::wstring& strClass, const wchar_t* pszId, LONG lStatus, LONG lExtended,
                    const wchar_t* pszExtended) {
  CTestObject* pJob = new CTestObject(strClass);
  pJob->Set(L"Id", _variant_t(pszId));
  pJob->Set(L"SubmissionId", _variant_t(pszId));
  pJob->Set(L"Status", _variant_t(lStatus));
  pJob->Set(L"ExtendedStatusCode", _variant_t(lExtended));
  pJob->Set(L"ExtendedStatus", _variant_t(pszExtended));
  pJob->Set(L"DocumentName", _variant_t(L"Zentar test fax"));
  // Not the types of the interfaces: a caller converts as the platform does.
  pJob->Set(L"Pages", _variant_t(static_cast<short>(3)));
  pJob->Set(L"Size", _variant_t(L"9314"));
  pJob->Set(L"Priority", _variant_t(1L));
  pJob->Set(L"DeviceId", _variant_t(65537L));
  pJob->Set(L"CSID", _variant_t(L"102"));
  pJob->Set(L"TSID", _variant_t(L"101"));
  return pJob;
}

struct CFolderModel {
  CFolderModel() {
    CTestObject* pJob = NewJob(L"OutgoingJob", kOutboxJobId, fjsINPROGRESS, fjesTRANSMITTING, L"");
    pJob->Set(L"CurrentPage", _variant_t(2L));
    pJob->Set(L"AvailableOperations", _variant_t(0x0008L));
    outbox.push_back(pJob);
    sent.push_back(NewJob(L"OutgoingMessage", kSentMessageId, 0, 0, L""));
  }
  std::vector<IDispatch*> outbox;  // owned: one reference each
  std::vector<IDispatch*> sent;
  unsigned long ulNextId = 0x201ca8d1u;
  unsigned long ulNextLow = 0x446cef1u;
};

// Built on first use and kept until the process ends, so jobs and messages carry over from one
// server object to the next within a process.
CFolderModel& Folders() {
  static CFolderModel* pModel = new CFolderModel;
  return *pModel;
}

// The cast holds because the folders contain only objects from NewJob. The result is borrowed from
// the folder: a caller that passes it on must add a reference, as LookUp does.
IDispatch* FindById(const std::vector<IDispatch*>& folder, const std::wstring& strId) {
  for (IDispatch* p : folder)
    if (std::wstring(static_cast<CTestObject*>(p)->Get(L"Id").bstrVal) == strId) return p;
  return nullptr;
}

HRESULT LookUp(const std::vector<IDispatch*>& folder, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) {
  if (args.size() != 1 || args[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  const std::wstring strId = args[0].bstrVal != nullptr ? args[0].bstrVal : L"";
  // Checked before the folder is searched, so this ID is refused in each folder, the empty
  // incoming ones included.
  if (strId == kDeniedId) return Raise(pExcepInfo, FAX_E_FILE_ACCESS_DENIED, L"The test server refuses this ID. ");
  IDispatch* p = FindById(folder, strId);
  if (p == nullptr)
    return Raise(pExcepInfo, FAX_E_MESSAGE_NOT_FOUND, L"The fax server cannot find the job or message by its ID. ");
  // The folder keeps its own reference and the caller gets another one.
  p->AddRef();
  pResult->vt = VT_DISPATCH;
  pResult->pdispVal = p;
  return S_OK;
}

/// A collection of jobs (Count, Item by 1-based index), or a message iterator.
class CListObject final : public CTestObject {
 public:
  // Takes a snapshot with its own references. A job that leaves the folder later stays in the
  // list, and one that is added later does not show up.
  CListObject(const std::wstring& strClass, const std::vector<IDispatch*>& items) : CTestObject(strClass) {
    for (IDispatch* p : items) {
      p->AddRef();
      m_items.push_back(p);
    }
    Set(L"Count", _variant_t(static_cast<LONG>(m_items.size())));
    Moved();
  }
  ~CListObject() override {
    for (IDispatch* p : m_items) p->Release();
  }

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName == L"Item") {
      _variant_t index;
      // Converts the index as the platform does, so the string "2" works like the number 2.
      // Indexes run from 1 to the count; 0 is rejected below.
      if (args.size() != 1 || FAILED(VariantChangeType(&index, const_cast<VARIANT*>(&args[0]), 0, VT_I4))) return DISP_E_TYPEMISMATCH;
      if (index.lVal < 1 || static_cast<size_t>(index.lVal) > m_items.size())
        return Raise(pExcepInfo, E_INVALIDARG, L"No item of that index. ");
      m_items[index.lVal - 1]->AddRef();
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = m_items[index.lVal - 1];
    } else if (strName == L"MoveNext") {
      // Moving on from the last item succeeds and sets AtEOF; only the next call fails. With one
      // item, the first MoveNext returns S_OK and the second ERROR_NO_MORE_ITEMS as an HRESULT.
      if (m_nNext >= m_items.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
      ++m_nNext;
      Moved();
    }
    return S_OK;
  }

 private:
  // Must run after each change of m_nNext, since callers read the position only through these two
  // properties. An empty list is at its end from the start. At the end, Message keeps the last
  // item.
  void Moved() {
    const bool bAtEof = m_nNext >= m_items.size();
    Set(L"AtEOF", _variant_t(bAtEof));
    if (!bAtEof) Set(L"Message", _variant_t(m_items[m_nNext]));
  }

  std::vector<IDispatch*> m_items;
  size_t m_nNext = 0;
};

// Serves the queues and archives alike and tells them apart by class name. Only the outgoing queue
// and the outgoing archive have contents; the others use m_empty, so their lists are empty and
// their lookups find nothing.
class CFolderObject final : public CTestObject {
 public:
  explicit CFolderObject(const std::wstring& strClass) : CTestObject(strClass) {}

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    const bool bOutbox = ClassName() == L"OutgoingQueue";
    // Each branch names an existing vector of the same type, so this binds to the model's own
    // folder and does not copy it.
    const std::vector<IDispatch*>& folder = bOutbox                            ? Folders().outbox
                                            : ClassName() == L"OutgoingArchive" ? Folders().sent
                                                                                : m_empty;
    if (strName == L"GetJob" || strName == L"GetMessage") return LookUp(folder, args, pResult, pExcepInfo);
    if (strName == L"GetJobs" || strName == L"GetMessages") {
      const wchar_t* pszList = bOutbox                                 ? L"OutgoingJobs"
                               : ClassName() == L"IncomingQueue"       ? L"IncomingJobs"
                               : ClassName() == L"OutgoingArchive"     ? L"OutgoingMessageIterator"
                                                                       : L"IncomingMessageIterator";
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = new CListObject(pszList, folder);
    }
    return S_OK;
  }

 private:
  std::vector<IDispatch*> m_empty;
};

// Exists to make its children CFolderObject, since a plain CTestObject would accept GetJobs or
// GetJob and return nothing.
class CFoldersObject final : public CTestObject {
 public:
  CFoldersObject() : CTestObject(L"Folders") {}

 protected:
  CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) override { return new CFolderObject(strClass); }
};

class CServerObject;

/// The events' window: each posted message fires the next step.
HWND EventWindow();

class CServerObject final : public CTestObject, public IConnectionPointContainer, public IConnectionPoint {
 public:
  CServerObject() : CTestObject(L"Server") {}
  ~CServerObject() override {
    for (auto& sink : m_sinks) sink.second->Release();
  }

  // Each of the three base interfaces brings its own IUnknown methods. These overrides lead them
  // all to the single count and query in CTestObject, so a reference taken through the connection
  // point keeps the whole server alive.
  ULONG STDMETHODCALLTYPE AddRef() override { return CTestObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CTestObject::Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return CTestObject::QueryInterface(riid, ppv);
  }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    if (!IsEqualIID(riid, __uuidof(IFaxServerNotify))) return CONNECT_E_NOCONNECTION;
    AddRef();
    *ppCP = static_cast<IConnectionPoint*>(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
    *pIID = __uuidof(IFaxServerNotify);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    AddRef();
    *ppCPC = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    IDispatch* pSink = nullptr;
    // The reference from this query is kept in m_sinks until Unadvise or the destructor releases
    // it. The pointer is held as an IDispatch because the events are delivered through Invoke.
    if (pUnkSink == nullptr ||
        FAILED(pUnkSink->QueryInterface(__uuidof(IFaxServerNotify), reinterpret_cast<void**>(&pSink))))
      return CONNECT_E_CANNOTCONNECT;
    *pdwCookie = ++m_dwLastCookie;
    m_sinks[*pdwCookie] = pSink;
    Log(L"Server.Advise()");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
    auto it = m_sinks.find(dwCookie);
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    it->second->Release();
    m_sinks.erase(it);
    Log(L"Server.Unadvise()");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  /// The next step of the Outbox job's run; false when it has none.
  bool FireNextStep() {
    CFolderModel& model = Folders();
    IDispatch* pJob = FindById(model.outbox, kOutboxJobId);
    // The job may already be gone, as the model outlives a server object; then no event is raised
    // and the step count stays.
    if (pJob == nullptr) return false;
    CTestObject* pStatus = new CTestObject(L"JobStatus");
    // Step 0 reports page 3 in progress, step 1 reports the call completed, and step 2 removes the
    // job. The first two return true and the removal returns false.
    const int nStep = m_nStep++;
    if (nStep == 0) {
      pStatus->Set(L"Status", _variant_t(static_cast<LONG>(fjsINPROGRESS)));
      pStatus->Set(L"ExtendedStatusCode", _variant_t(static_cast<LONG>(fjesTRANSMITTING)));
      pStatus->Set(L"CurrentPage", _variant_t(3L));
      Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, pStatus);
    } else if (nStep == 1) {
      pStatus->Set(L"Status", _variant_t(static_cast<LONG>(fjsCOMPLETED)));
      pStatus->Set(L"ExtendedStatusCode", _variant_t(static_cast<LONG>(fjesCALL_COMPLETED)));
      pStatus->Set(L"CurrentPage", _variant_t(3L));
      Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, pStatus);
    } else {
      // The folders change before the event goes out, so a handler that looks the ID up during the
      // removal finds it in the archive and no longer in the queue.
      for (auto it = model.outbox.begin(); it != model.outbox.end(); ++it)
        if (*it == pJob) {
          model.outbox.erase(it);
          break;
        }
      CTestObject* pJobObject = static_cast<CTestObject*>(pJob);
      CTestObject* pMessage = NewJob(L"OutgoingMessage", kOutboxJobId, 0, 0, L"");
      pMessage->Set(L"DocumentName", pJobObject->Get(L"DocumentName"));
      model.sent.push_back(pMessage);
      // Drops the reference the Outbox held. It has to come after DocumentName is read, because
      // this may free the job.
      pJob->Release();
      Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, nullptr);
    }
    pStatus->Release();
    return nStep < 2;
  }

 protected:
  CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) override {
    return strClass == L"Folders" ? new CFoldersObject : new CTestObject(strClass);
  }
  // The cast is needed because this base lies at another address within the object than IDispatch
  // does. IConnectionPoint is not answered here; a caller gets it from FindConnectionPoint.
  bool QueryOther(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, IID_IConnectionPointContainer)) return false;
    *ppv = static_cast<IConnectionPointContainer*>(this);
    return true;
  }
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName == L"GetDevices") {
      CTestObject* pDevice = new CTestObject(L"Device");
      pDevice->Set(L"DeviceName", _variant_t(L"Test Fax Modem"));
      pDevice->Set(L"SendEnabled", _variant_t(true));
      std::vector<IDispatch*> devices = {pDevice};
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = new CListObject(L"Devices", devices);
      // The list has taken its own reference, so the one from new is released and the device lives
      // as long as the list.
      pDevice->Release();
    } else if (strName == L"ListenToServerEvents") {
      if (args.size() != 1 || args[0].vt != VT_I4) return Raise(pExcepInfo, E_INVALIDARG, L"Bad event classes. ");
      // Three steps of the Outbox job, each from the message loop.
      if ((args[0].lVal & fsetOUT_QUEUE) != 0 && m_nStep == 0)
        for (int i = 0; i < 3; ++i) PostMessageW(EventWindow(), WM_FAX_TEST_EVENT, 0, reinterpret_cast<LPARAM>(this));
    }
    return S_OK;
  }

 private:
  // Fills the arguments last first, as Invoke expects. A change passes status, ID and server in
  // args[0] to args[2]; a removal has no status, so the ID moves to args[0] and the server to
  // args[1]. The sinks only borrow the arguments, and the ID is freed after the last call.
  void Fire(DISPID dispid, IDispatch* pStatus) {
    VARIANT args[3];
    UINT cArgs = 0;
    if (pStatus != nullptr) {
      args[cArgs].vt = VT_DISPATCH;
      args[cArgs++].pdispVal = pStatus;
    }
    BSTR bstrId = SysAllocString(kOutboxJobId);
    args[cArgs].vt = VT_BSTR;
    args[cArgs++].bstrVal = bstrId;
    args[cArgs].vt = VT_DISPATCH;
    args[cArgs++].pdispVal = static_cast<IDispatch*>(static_cast<CTestObject*>(this));
    DISPPARAMS params = {args, nullptr, cArgs, 0};
    // Walks a copy, since a handler may call Unadvise, which erases from m_sinks while the loop is
    // running.
    std::map<DWORD, IDispatch*> sinks = m_sinks;
    for (auto& sink : sinks) sink.second->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    SysFreeString(bstrId);
  }

  std::map<DWORD, IDispatch*> m_sinks;
  DWORD m_dwLastCookie = 0;
  int m_nStep = 0;
};

LRESULT CALLBACK EventWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg != WM_FAX_TEST_EVENT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  reinterpret_cast<CServerObject*>(lParam)->FireNextStep();
  return 0;
}

// The window is created on the first call and belongs to the thread that makes it, so only that
// thread's message loop delivers the events. HWND_MESSAGE makes it a message-only window, which is
// never shown and gets no broadcasts.
HWND EventWindow() {
  static HWND hWnd = [] {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = EventWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZentarFaxTestServerEvents";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
  }();
  return hWnd;
}

/// A document's recipients: Add makes one, Item gives it back.
class CRecipientsObject final : public CTestObject {
 public:
  CRecipientsObject() : CTestObject(L"Recipients") {}
  ~CRecipientsObject() override {
    for (IDispatch* p : m_recipients) p->Release();
  }

 protected:
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName == L"Add") {
      if (args.empty() || args[0].vt != VT_BSTR) return Raise(pExcepInfo, E_INVALIDARG, L"No fax number. ");
      // The first reference stays in m_recipients and the result gets a second one, so a caller
      // may release its recipient at once and it still counts for the submission.
      CTestObject* pRecipient = new CTestObject(L"Recipient");
      pRecipient->Set(L"FaxNumber", _variant_t(args[0]));
      if (args.size() > 1) pRecipient->Set(L"Name", _variant_t(args[1]));
      m_recipients.push_back(pRecipient);
      Set(L"Count", _variant_t(static_cast<LONG>(m_recipients.size())));
      pRecipient->AddRef();
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = pRecipient;
    }
    return S_OK;
  }

 private:
  std::vector<IDispatch*> m_recipients;
};

class CDocumentObject final : public CTestObject {
 public:
  CDocumentObject() : CTestObject(L"Document") {}

 protected:
  CTestObject* MakeChild(const wchar_t* pszName, const std::wstring& strClass) override {
    if (strClass != L"Recipients") return CTestObject::MakeChild(pszName, strClass);
    // Remembers the child so that ConnectedSubmit can read its count. Invoke asks for it only on
    // the first read of the property; until then the pointer is null and the document counts as
    // having no recipients.
    m_pRecipients = new CRecipientsObject;
    return m_pRecipients;
  }
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName != L"ConnectedSubmit") return S_OK;
    CTestObject* pServer = nullptr;
    if (args.size() != 1 || args[0].vt != VT_DISPATCH || args[0].pdispVal == nullptr ||
        FAILED(args[0].pdispVal->QueryInterface(kIidTestObject, reinterpret_cast<void**>(&pServer))))
      return Raise(pExcepInfo, E_INVALIDARG, L"ConnectedSubmit needs a server of this fax service. ");
    // The query only tests that the argument is an object of this server; nothing is called on it,
    // so its reference goes back at once.
    pServer->Release();
    const LONG lCount = m_pRecipients != nullptr ? m_pRecipients->Get(L"Count").lVal : 0;
    // Without recipients the array is empty and the call still succeeds.
    SAFEARRAY* pIds = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lCount));
    CFolderModel& model = Folders();
    for (LONG i = 0; i < lCount; ++i) {
      wchar_t szId[32];
      // The two parts are joined as hex digits, the second padded to seven. The first job gets
      // 201ca8d1446cef1, one above kOutboxJobId, and the low part then goes up by one per
      // recipient, across all documents.
      std::swprintf(szId, 32, L"%lx%07lx", model.ulNextId, model.ulNextLow++);
      CTestObject* pJob = NewJob(L"OutgoingJob", szId, fjsPENDING, fjesNONE, L"");
      pJob->Set(L"DocumentName", Get(L"DocumentName"));
      // The model takes over the job's first reference. A submitted job stays pending, since
      // FireNextStep moves only the job with kOutboxJobId.
      model.outbox.push_back(pJob);
      BSTR bstrId = SysAllocString(szId);
      // SafeArrayPutElement stores its own copy of the string, so the original has to be freed
      // here.
      SafeArrayPutElement(pIds, &i, bstrId);
      SysFreeString(bstrId);
    }
    pResult->vt = VT_ARRAY | VT_BSTR;
    pResult->parray = pIds;
    return S_OK;
  }

 private:
  CTestObject* m_pRecipients = nullptr;  // held by the properties
};


template <class Object>
class CClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factories are globals that exist as long as the module, so their counts are fixed and a
  // Release never deletes them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
    // The object starts with one reference and the query adds the caller's. The Release below
    // drops the first one, which also deletes the object if the query failed.
    CTestObject* pObject = new Object;
    HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CClassFactory<CServerObject> g_serverFactory;
CClassFactory<CDocumentObject> g_documentFactory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (IsEqualCLSID(rclsid, CLSID_FaxServer)) return g_serverFactory.QueryInterface(riid, ppv);
  if (IsEqualCLSID(rclsid, CLSID_FaxDocument)) return g_documentFactory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Always refuses to unload. The window procedure, the global factories and the folder model live
// in this module and must stay in place while the process runs.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
