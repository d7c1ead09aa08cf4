#include "events/fax_events.h"
#include "support/my_file.h"

#include <memory>

#include "platform/win32/message_queue.h"
#include "platform/win32/tick_clock.h"
#include "support/exception.h"

namespace {

typedef void (CFaxEvents::*JobEventHandler)(IFaxServer*, BSTR);
typedef void (CFaxEvents::*JobChangeHandler)(IFaxServer*, BSTR, IFaxJobStatus*);

// The events of IFaxServerNotify; a change event carries the job's status
// as its third argument.
struct CEventEntry {
  DISPID dispid;
  JobEventHandler pfnEvent;
  JobChangeHandler pfnChange;
};

const CEventEntry kEventTable[] = {
    {DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, &CFaxEvents::OnIncomingJobAdded, nullptr},
    {DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, &CFaxEvents::OnIncomingJobRemoved, nullptr},
    {DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, nullptr, &CFaxEvents::OnIncomingJobChanged},
    {DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, &CFaxEvents::OnOutgoingJobAdded, nullptr},
    {DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, &CFaxEvents::OnOutgoingJobRemoved, nullptr},
    {DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, nullptr, &CFaxEvents::OnOutgoingJobChanged},
};

// Argument nIndex (0 is the first parameter) of a dispatch call: a named
// argument carries its index as its DISPID; the others stand last first
// after the named ones.
const VARIANT* Argument(const DISPPARAMS& params, UINT nIndex) {
  for (UINT i = 0; i < params.cNamedArgs; ++i)
    if (params.rgdispidNamedArgs != nullptr && params.rgdispidNamedArgs[i] == static_cast<DISPID>(nIndex))
      return &params.rgvarg[i];
  const UINT cPositional = params.cArgs - params.cNamedArgs;
  if (nIndex >= cPositional) return nullptr;
  return &params.rgvarg[params.cArgs - 1 - nIndex];
}

// The interface of a VT_DISPATCH or VT_UNKNOWN argument; a null pointer
// for a null argument.
template <class TPtr>
HRESULT InterfaceArgument(const VARIANT* pArg, TPtr& sip) {
  if (pArg->vt != VT_DISPATCH && pArg->vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  IUnknown* pUnknown = pArg->vt == VT_DISPATCH ? static_cast<IUnknown*>(pArg->pdispVal) : pArg->punkVal;
  sip = nullptr;
  if (pUnknown == nullptr) return S_OK;
  typename TPtr::Interface* p = nullptr;
  if (FAILED(pUnknown->QueryInterface(TPtr::GetIID(), reinterpret_cast<void**>(&p))))
    return DISP_E_TYPEMISMATCH;
  sip.Attach(p);
  return S_OK;
}

}  // namespace

CFaxEvents::CFaxEvents() : m_dwCookie(kNotAdvised) {}

CFaxEvents::~CFaxEvents() noexcept(false) {
  DisconnectServerEvents();
  // A CException travels as a pointer: one that nobody raised again is freed here.
  if (m_pHandlerError) {
    try {
      std::rethrow_exception(m_pHandlerError);
    } catch (CException* pException) {
      delete pException;
    } catch (...) {
    }
  }
}

HRESULT STDMETHODCALLTYPE CFaxEvents::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, __uuidof(IFaxServerNotify))) {
    *ppvObject = static_cast<IFaxServerNotify*>(this);
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CFaxEvents::AddRef() { return 1; }

ULONG STDMETHODCALLTYPE CFaxEvents::Release() { return 1; }

HRESULT STDMETHODCALLTYPE CFaxEvents::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CFaxEvents::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CFaxEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CFaxEvents::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*, EXCEPINFO*,
                           UINT* puArgErr) {
  const CEventEntry* pEntry = nullptr;
  for (const CEventEntry& entry : kEventTable)
    if (entry.dispid == dispIdMember) pEntry = &entry;
  if (pEntry == nullptr) return S_OK;
  if (pDispParams == nullptr) return E_POINTER;

  const UINT nParams = pEntry->pfnChange != nullptr ? 3 : 2;
  const VARIANT* pArgs[3] = {};
  for (UINT i = 0; i < nParams; ++i) {
    pArgs[i] = Argument(*pDispParams, i);
    if (pArgs[i] == nullptr) return DISP_E_BADPARAMCOUNT;
  }
  IFaxServerPtr sipServer;
  IFaxJobStatusPtr sipStatus;
  HRESULT hr = InterfaceArgument(pArgs[0], sipServer);
  UINT nBad = 0;
  if (SUCCEEDED(hr) && pArgs[1]->vt != VT_BSTR) {
    hr = DISP_E_TYPEMISMATCH;
    nBad = 1;
  }
  if (SUCCEEDED(hr) && nParams == 3) {
    hr = InterfaceArgument(pArgs[2], sipStatus);
    nBad = 2;
  }
  if (FAILED(hr)) {
    if (puArgErr != nullptr) *puArgErr = nBad;
    return hr;
  }

  try {
    if (pEntry->pfnChange != nullptr)
      (this->*pEntry->pfnChange)(sipServer, pArgs[1]->bstrVal, sipStatus);
    else
      (this->*pEntry->pfnEvent)(sipServer, pArgs[1]->bstrVal);
  } catch (...) {
    // The first error is the one the user sees; a later one is dropped.
    if (!m_pHandlerError) {
      m_pHandlerError = std::current_exception();
    } else {
      try {
        throw;
      } catch (CException* pException) {
        delete pException;
      } catch (...) {
      }
    }
    DisconnectServerEvents();
    PostQuitMessage(1);
  }
  return S_OK;
}

void CFaxEvents::RaiseHandlerError() {
  if (!m_pHandlerError) return;
  std::exception_ptr pError = m_pHandlerError;
  m_pHandlerError = nullptr;
  std::rethrow_exception(pError);
}

void CFaxEvents::ConnectServerEvents() {
  if (m_sipNotifyServer) return;
  // The base connection has initialised the apartment already; this pair
  // only raises the count for a while, and is undone also when a step below
  // fails. An initialisation that failed has nothing to undo.
  struct CApartment {
    HRESULT hr = CoInitialize(nullptr);
    ~CApartment() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } apartment;

  IFaxServer* pServer = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FaxServer, nullptr, CLSCTX_SERVER, __uuidof(IFaxServer),
                                reinterpret_cast<void**>(&pServer));
  if (FAILED(hr)) _com_issue_error(hr);
  IFaxServerPtr sipServer(pServer, false);
  sipServer->Connect(_bstr_t(L""));
  m_sipNotifyServer = sipServer;

  if (m_dwCookie != kNotAdvised) _com_issue_error(E_FAIL);
  // Without a connection no event arrives, and the wait ends by its time-out.
  IConnectionPointContainer* pContainer = nullptr;
  if (SUCCEEDED(m_sipNotifyServer->QueryInterface(IID_IConnectionPointContainer,
                                                  reinterpret_cast<void**>(&pContainer)))) {
    IConnectionPoint* pPoint = nullptr;
    if (SUCCEEDED(pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint))) {
      DWORD dwCookie = 0;
      if (SUCCEEDED(pPoint->Advise(static_cast<IFaxServerNotify*>(this), &dwCookie))) m_dwCookie = dwCookie;
      pPoint->Release();
    }
    pContainer->Release();
  }

  m_sipNotifyServer->ListenToServerEvents(static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(fsetIN_QUEUE | fsetOUT_QUEUE));
  Transcript().FlushConsole();
  Sleep(100);
}

void CFaxEvents::DisconnectServerEvents() {
  if (m_sipNotifyServer && m_dwCookie != kNotAdvised) {
    IConnectionPointContainer* pContainer = nullptr;
    if (SUCCEEDED(m_sipNotifyServer->QueryInterface(IID_IConnectionPointContainer,
                                                    reinterpret_cast<void**>(&pContainer)))) {
      IConnectionPoint* pPoint = nullptr;
      if (SUCCEEDED(pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint))) {
        pPoint->Unadvise(m_dwCookie);
        pPoint->Release();
      }
      pContainer->Release();
    }
  }
  m_dwCookie = kNotAdvised;
  // The event source is released, not told to Disconnect.
  m_sipNotifyServer = nullptr;
}

void CFaxEvents::OnIncomingJobAdded(IFaxServer*, BSTR) {}
void CFaxEvents::OnIncomingJobRemoved(IFaxServer*, BSTR) {}
void CFaxEvents::OnIncomingJobChanged(IFaxServer*, BSTR, IFaxJobStatus*) {}
void CFaxEvents::OnOutgoingJobAdded(IFaxServer*, BSTR) {}
void CFaxEvents::OnOutgoingJobRemoved(IFaxServer*, BSTR) {}
void CFaxEvents::OnOutgoingJobChanged(IFaxServer*, BSTR, IFaxJobStatus*) {}
