// A fax service for the tests of zentar.exe under Wine: an in-process COM
// server of the classes "FaxComEx.FaxServer" and "FaxComEx.FaxDocument" over
// the folders and devices of test_folders.h, whose objects answer by member
// name (test_object.h). It raises the queue events through IFaxServerNotify
// from the thread's message loop, as a fax service's notifications arrive.
//
// Asking for queue events starts a run of events. By default the Outbox job
// goes on: it changes twice and is then removed, to Sent Items. With
// ZENTAR_FAX_TEST_EVENTS=incoming a fax from TSID 101 arrives instead: the
// job kArrivingJobId is added to the Incoming queue, changes twice (the
// second time to a status of the service's own) and is removed, to the
// Inbox; with incoming-in-queue its removal is announced while the job is
// still in the Incoming queue. A submission whose body is a file that holds
// kReceivedImage (a copy CopyTiff made) says so in the log.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_folders.h"

namespace {

// The fax keeps this id when it moves from the Incoming queue to the Inbox, so a client can look
// it up there by the id that the event gave.
const wchar_t kArrivingJobId[] = L"401ca8d1446cef4";
// WM_APP starts the range that Windows leaves to applications. The message's lParam carries the
// CServerObject whose step is due.
const UINT WM_FAX_TEST_EVENT = WM_APP + 1;

/// The events' window: each posted message fires the next step.
HWND EventWindow();

// Builds the status object that goes with a job-changed event. The caller owns the reference it
// returns and has to release it, as FireChanged does.
CTestObject* NewJobStatus(LONG lStatus, LONG lExtended, LONG lCurrentPage, const wchar_t* pszExtended) {
  CTestObject* pStatus = new CTestObject(L"JobStatus");
  pStatus->Set(L"ExtendedStatus", _variant_t(pszExtended));
  pStatus->Set(L"Status", _variant_t(lStatus));
  pStatus->Set(L"ExtendedStatusCode", _variant_t(lExtended));
  pStatus->Set(L"CurrentPage", _variant_t(lCurrentPage));
  return pStatus;
}

// The server object is its own connection point container and its own single connection point. A
// client gets the point from FindConnectionPoint, registers a sink with Advise and calls
// ListenToServerEvents, which plans the steps and posts one message for each. The event window
// then calls FireNextStep for each message, and the step raises its event to the sinks registered
// at that moment.
class CServerObject final : public CTestObject, public IConnectionPointContainer, public IConnectionPoint {
 public:
  CServerObject() : CTestObject(L"Server") {}
  ~CServerObject() override {
    // Sinks that were not unadvised still hold the reference that Advise took.
    for (auto& sink : m_sinks) sink.second->Release();
  }

  // The bases each bring their own IUnknown methods. These overrides send them all to CTestObject,
  // so there is one reference count whichever interface a client holds.
  ULONG STDMETHODCALLTYPE AddRef() override { return CTestObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CTestObject::Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return CTestObject::QueryInterface(riid, ppv);
  }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  // Offers only IFaxServerNotify. The point is this same object, so the reference added for the
  // caller keeps the whole server alive while the point is held.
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
    // The sink is asked for IFaxServerNotify but kept as an IDispatch, because events reach it
    // through Invoke by dispid.
    IDispatch* pSink = nullptr;
    if (pUnkSink == nullptr ||
        FAILED(pUnkSink->QueryInterface(__uuidof(IFaxServerNotify), reinterpret_cast<void**>(&pSink))))
      return CONNECT_E_CANNOTCONNECT;
    *pdwCookie = ++m_dwLastCookie;
    // Keeps the reference that QueryInterface added, until Unadvise or the destructor releases it.
    // Cookies count up from 1, so 0 is not handed out first.
    m_sinks[*pdwCookie] = pSink;
    Log(L"Server.Advise()");
    return S_OK;
  }
  // Erasing the entry makes a second call with the same cookie return CONNECT_E_NOCONNECTION
  // instead of releasing the sink twice.
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
    auto it = m_sinks.find(dwCookie);
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    it->second->Release();
    m_sinks.erase(it);
    Log(L"Server.Unadvise()");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  /// The next step of the run; each was posted to the event window.
  void FireNextStep() {
    // The index moves on before the step runs, so a message handled while a sink is being called
    // runs the following step and not the same one again. Messages beyond the last step do
    // nothing.
    if (m_nStep < m_steps.size()) m_steps[m_nStep++]();
  }

 protected:
  // Only the Folders child has a model behind it; children of other classes are plain property
  // objects.
  CTestObject* MakeChild(const wchar_t*, const std::wstring& strClass) override {
    return strClass == L"Folders" ? NewFoldersObject() : new CTestObject(strClass);
  }
  bool QueryOther(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, IID_IConnectionPointContainer)) return false;
    *ppv = static_cast<IConnectionPointContainer*>(this);
    return true;
  }
  // Methods without a branch here succeed and leave the result as it was.
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    if (strName == L"GetDevices") {
      pResult->vt = VT_DISPATCH;
      pResult->pdispVal = NewDevicesObject();
    } else if (strName == L"ListenToServerEvents") {
      // Takes exactly one argument, and it must already be a VT_I4, as nothing is converted.
      if (args.size() != 1 || args[0].vt != VT_I4) return Raise(pExcepInfo, E_INVALIDARG, L"Bad event classes. ");
      // The run is planned once. A further call while steps exist neither replaces them nor starts
      // them over.
      if (m_steps.empty()) PlanRun(args[0].lVal);
      // Posting lets this call return before the first event is raised. There is one message for
      // each step: 4 for the incoming run, 3 for the outgoing one, and none if the requested
      // classes do not match the run.
      for (size_t i = 0; i < m_steps.size(); ++i)
        PostMessageW(EventWindow(), WM_FAX_TEST_EVENT, 0, reinterpret_cast<LPARAM>(this));
    }
    return S_OK;
  }

 private:
  // Chooses the steps from the environment variable and the requested event classes. If the
  // variable is unset or has another value, the Outbox run is meant. An incoming run without
  // fsetIN_QUEUE in lEventTypes, or an Outbox run without fsetOUT_QUEUE, leaves m_steps empty.
  void PlanRun(LONG lEventTypes) {
    const char* pszEvents = std::getenv("ZENTAR_FAX_TEST_EVENTS");
    const std::string strEvents = pszEvents != nullptr ? pszEvents : "";
    const bool bIncoming = strEvents == "incoming" || strEvents == "incoming-in-queue";
    // incoming-in-queue: the removal is announced while routing still holds the job.
    const bool bRouted = strEvents == "incoming";
    if (bIncoming && (lEventTypes & fsetIN_QUEUE) != 0) {
      // The steps change the folders before they raise the event, so a sink that looks the job up
      // from its handler finds the new state. Here the job is in the queue before its addition is
      // announced.
      m_steps = {[this] {
                   CFolderModel& model = Folders();
                   model.incoming.push_back(
                       NewFolderItem(L"IncomingJob", &model.incoming, kArrivingJobId, fjsINPROGRESS, fjesRECEIVING));
                   Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, kArrivingJobId, nullptr);
                 },
                 [this] { FireChanged(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, kArrivingJobId, fjsINPROGRESS, fjesRECEIVING, 1); },
                 // A status of the service's own, told by its text alone.
                 [this] {
                   FireChanged(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, kArrivingJobId, fjsINPROGRESS,
                               fjesPROPRIETARY + 1, 1, L"The test line checks page 1.");
                 },
                 [this, bRouted] {
                   CFolderModel& model = Folders();
                   // Announces the removal and changes no folder, so the job stays in the Incoming
                   // queue and nothing reaches the Inbox.
                   if (!bRouted) {
                     Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, kArrivingJobId, nullptr);
                     return;
                   }
                   // The fax is in the Inbox under the same id by the time its removal from the
                   // queue is announced.
                   RemoveFromFolder(model.incoming, FindById(model.incoming, kArrivingJobId));
                   model.inbox.push_back(NewFolderItem(L"IncomingMessage", &model.inbox, kArrivingJobId, 0, 0));
                   Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, kArrivingJobId, nullptr);
                 }};
    } else if (!bIncoming && (lEventTypes & fsetOUT_QUEUE) != 0) {
      m_steps = {[this] { FireChanged(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, kOutboxJobId, fjsINPROGRESS, fjesTRANSMITTING, 3); },
                 [this] { FireChanged(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, kOutboxJobId, fjsCOMPLETED, fjesCALL_COMPLETED, 3); },
                 [this] {
                   CFolderModel& model = Folders();
                   IDispatch* pJob = FindById(model.outbox, kOutboxJobId);
                   // Without the job in the Outbox there is nothing to move, so no removal is
                   // announced.
                   if (pJob == nullptr) return;
                   CTestObject* pMessage = NewFolderItem(L"OutgoingMessage", &model.sent, kOutboxJobId, 0, 0);
                   // The name is read from the job while the Outbox still holds it;
                   // RemoveFromFolder comes after the last use of pJob.
                   pMessage->Set(L"DocumentName", static_cast<CTestObject*>(pJob)->Get(L"DocumentName"));
                   model.sent.push_back(pMessage);
                   RemoveFromFolder(model.outbox, pJob);
                   Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, kOutboxJobId, nullptr);
                 }};
    }
  }

  void FireChanged(DISPID dispid, const wchar_t* pszId, LONG lStatus, LONG lExtended, LONG lCurrentPage,
                   const wchar_t* pszExtended = L"") {
    CTestObject* pStatus = NewJobStatus(lStatus, lExtended, lCurrentPage, pszExtended);
    Fire(dispid, pszId, pStatus);
    // Gives up the creating reference after the sinks have run. By the rules of COM, a sink that
    // wants to keep the status must add its own.
    pStatus->Release();
  }

  // DISPPARAMS takes arguments last to first, so the array is filled from the end of the event's
  // parameter list. A change sends status, id, server (cArgs 3), which the sink reads as server,
  // id, status. Additions and removals pass no status and send id, server (cArgs 2).
  void Fire(DISPID dispid, const wchar_t* pszId, IDispatch* pStatus) {
    VARIANT args[3];
    UINT cArgs = 0;
    if (pStatus != nullptr) {
      args[cArgs].vt = VT_DISPATCH;
      args[cArgs++].pdispVal = pStatus;
    }
    BSTR bstrId = SysAllocString(pszId);
    args[cArgs].vt = VT_BSTR;
    args[cArgs++].bstrVal = bstrId;
    args[cArgs].vt = VT_DISPATCH;
    args[cArgs++].pdispVal = static_cast<IDispatch*>(static_cast<CTestObject*>(this));
    DISPPARAMS params = {args, nullptr, cArgs, 0};
    // Loops over a copy, because a sink may call Unadvise from its handler, and erasing its entry
    // from m_sinks would break the loop's iterator.
    std::map<DWORD, IDispatch*> sinks = m_sinks;
    for (auto& sink : sinks) sink.second->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    SysFreeString(bstrId);
  }

  // Registered sinks by cookie, each with one reference held.
  std::map<DWORD, IDispatch*> m_sinks;
  DWORD m_dwLastCookie = 0;
  std::vector<std::function<void()>> m_steps;
  // Index of the step that the next message runs; it equals m_steps.size() once the run is over.
  size_t m_nStep = 0;
};

LRESULT CALLBACK EventWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg != WM_FAX_TEST_EVENT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  reinterpret_cast<CServerObject*>(lParam)->FireNextStep();
  return 0;
}

// Creates a message-only window on the first call and returns the same one afterwards. Windows
// delivers a window's messages on the thread that created it, so the steps run on the thread that
// made that first call, and only while it pumps messages.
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

/// A document's recipients: Add makes one.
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
      CTestObject* pRecipient = new CTestObject(L"Recipient");
      pRecipient->Set(L"FaxNumber", _variant_t(args[0]));
      if (args.size() > 1) pRecipient->Set(L"Name", _variant_t(args[1]));
      // The list keeps the creating reference, and the AddRef below makes a second one for the
      // caller.
      m_recipients.push_back(pRecipient);
      // Count is a stored property, so it has to be set again after each addition; ConnectedSubmit
      // reads it to know how many jobs to make.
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

/// Whether a file holds the image CopyTiff writes.
bool HoldsTheReceivedImage(const std::wstring& strPath) {
  FILE* pFile = _wfopen(strPath.c_str(), L"rb");
  if (pFile == nullptr) return false;
  // The size includes the literal's final NUL, so the buffer has room for one byte more than the
  // image. For an image of 10 bytes, a file of 12 would read 11 and fail the length check below,
  // so a longer file that merely starts with the image does not match.
  char buffer[sizeof kReceivedImage] = {};
  const size_t cb = std::fread(buffer, 1, sizeof buffer, pFile);
  std::fclose(pFile);
  return cb == sizeof kReceivedImage - 1 && std::string(buffer, cb) == std::string(kReceivedImage, cb);
}

class CDocumentObject final : public CTestObject {
 public:
  CDocumentObject() : CTestObject(L"Document") {}

 protected:
  CTestObject* MakeChild(const wchar_t* pszName, const std::wstring& strClass) override {
    if (strClass != L"Recipients") return CTestObject::MakeChild(pszName, strClass);
    // Remembered so that ConnectedSubmit can read the recipients' Count without going through the
    // properties.
    m_pRecipients = new CRecipientsObject;
    return m_pRecipients;
  }
  HRESULT Call(const std::wstring& strName, const std::vector<VARIANT>& args, VARIANT* pResult,
               EXCEPINFO* pExcepInfo) override {
    // Other methods succeed without doing anything.
    if (strName != L"ConnectedSubmit") return S_OK;
    CTestObject* pServer = nullptr;
    // Asking for kIidTestObject accepts only this library's own kind of object, so a foreign
    // server is refused with an error text.
    if (args.size() != 1 || args[0].vt != VT_DISPATCH || args[0].pdispVal == nullptr ||
        FAILED(args[0].pdispVal->QueryInterface(kIidTestObject, reinterpret_cast<void**>(&pServer))))
      return Raise(pExcepInfo, E_INVALIDARG, L"ConnectedSubmit needs a server of this fax service. ");
    // The reference served only for the check; the server is not used after it.
    pServer->Release();
    if (HoldsTheReceivedImage(Text(L"Body"))) Log(L"(the body is a copy of the received image)");
    // If the client never asked for the recipients, the count is 0, so the result is an empty
    // array and no job is made.
    const LONG lCount = m_pRecipients != nullptr ? m_pRecipients->Get(L"Count").lVal : 0;
    SAFEARRAY* pIds = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lCount));
    CFolderModel& model = Folders();
    for (LONG i = 0; i < lCount; ++i) {
      wchar_t szId[32];
      // The id is one number in hex followed by a second padded to 7 hex digits: 0x401 and 0x2a
      // give 401000002a. The second goes up with each job, so the recipients of one submission get
      // different ids.
      std::swprintf(szId, 32, L"%lx%07lx", model.ulNextId, model.ulNextLow++);
      CTestObject* pJob = NewFolderItem(L"OutgoingJob", &model.outbox, szId, fjsPENDING, fjesNONE);
      pJob->Set(L"DocumentName", Get(L"DocumentName"));
      model.outbox.push_back(pJob);
      BSTR bstrId = SysAllocString(szId);
      SafeArrayPutElement(pIds, &i, bstrId);
      // SafeArrayPutElement stores its own copy of the string, so this one has to be freed.
      SysFreeString(bstrId);
    }
    pResult->vt = VT_ARRAY | VT_BSTR;
    pResult->parray = pIds;
    return S_OK;
  }

 private:
  CTestObject* m_pRecipients = nullptr;  // held by the properties
};

// One factory per class, held in a global object. Its reference counts are constants, so no
// client's Release can destroy it.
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
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
    // The new object starts with one reference. QueryInterface adds the caller's on success and
    // the Release below drops the first, so if the interface is refused, the object is freed
    // there.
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

// Always refuses to unload, since the window procedure and the factories live in this library and
// must outlast the calls that use them.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
