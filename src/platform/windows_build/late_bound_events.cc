// The events of a late-bound fax server. The real server calls its sinks with
// real objects as arguments (itself, the job's status), which the program's
// sink would take for the fax interfaces of the project's model. So the sink
// the program advises is wrapped: the server argument becomes the late-bound
// server the program advised on, the status a late-bound IFaxJobStatus, and
// the call then goes on to the program's sink as it came, DISPIDs unchanged.
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <vector>

#include "platform/windows_build/late_bound_fax_objects.h"

namespace {

// The reference counting of the small objects below.
template <class Derived>
class CCounted {
 public:
  ULONG AddRefCount() { return ++m_cRef; }
  ULONG ReleaseCount() {
    ULONG cRef = --m_cRef;
    if (cRef == 0) delete static_cast<Derived*>(this);
    return cRef;
  }

 private:
  std::atomic<ULONG> m_cRef{1};
};

class CNotifySinkAdaptor final : public IDispatch, public CCounted<CNotifySinkAdaptor> {
 public:
  CNotifySinkAdaptor(IDispatch* pSink, IFaxServer* pServer) : m_pSink(pSink), m_pServer(pServer) {
    m_pSink->AddRef();
    m_pServer->AddRef();
  }
  ~CNotifySinkAdaptor() {
    m_pSink->Release();
    m_pServer->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
        !IsEqualIID(riid, __uuidof(IFaxServerNotify)))
      return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override { return m_pSink->GetTypeInfoCount(pctinfo); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return m_pSink->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) override {
    return m_pSink->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (pDispParams == nullptr || pDispParams->cNamedArgs != 0)
      return m_pSink->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    // Arguments run last first: the server is the last entry, the job's
    // status (of a change event) the third from the end.
    const UINT cArgs = pDispParams->cArgs;
    std::vector<VARIANT> args(pDispParams->rgvarg, pDispParams->rgvarg + cArgs);
    IFaxJobStatus* pStatus = nullptr;
    if (cArgs >= 1 && args[cArgs - 1].vt == VT_DISPATCH) args[cArgs - 1].pdispVal = m_pServer;
    if (IsFaxJobChangedEvent(dispIdMember) && cArgs >= 3 && args[cArgs - 3].vt == VT_DISPATCH &&
        args[cArgs - 3].pdispVal != nullptr) {
      pStatus = new CLateBoundIFaxJobStatus(args[cArgs - 3].pdispVal);
      args[cArgs - 3].pdispVal = pStatus;
    }
    DISPPARAMS params = {args.data(), nullptr, cArgs, 0};
    HRESULT hr = m_pSink->Invoke(dispIdMember, riid, lcid, wFlags, &params, pVarResult, pExcepInfo, puArgErr);
    if (pStatus != nullptr) pStatus->Release();
    return hr;
  }

 private:
  IDispatch* m_pSink;
  IFaxServer* m_pServer;
};

class CLateBoundConnectionPoint final : public IConnectionPoint, public CCounted<CLateBoundConnectionPoint> {
 public:
  CLateBoundConnectionPoint(IConnectionPoint* pReal, IConnectionPointContainer* pContainer, IFaxServer* pServer)
      : m_pReal(pReal), m_pContainer(pContainer), m_pServer(pServer) {
    m_pReal->AddRef();
    m_pContainer->AddRef();
    m_pServer->AddRef();
  }
  ~CLateBoundConnectionPoint() {
    m_pReal->Release();
    m_pContainer->Release();
    m_pServer->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override { return m_pReal->GetConnectionInterface(pIID); }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
    if (ppCPC == nullptr) return E_POINTER;
    m_pContainer->AddRef();
    *ppCPC = m_pContainer;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
    if (pUnkSink == nullptr || pdwCookie == nullptr) return E_POINTER;
    IDispatch* pSink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(__uuidof(IFaxServerNotify), reinterpret_cast<void**>(&pSink))) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pSink))))
      return CONNECT_E_CANNOTCONNECT;
    CNotifySinkAdaptor* pAdaptor = new CNotifySinkAdaptor(pSink, m_pServer);
    pSink->Release();
    HRESULT hr = m_pReal->Advise(static_cast<IDispatch*>(pAdaptor), pdwCookie);
    pAdaptor->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override { return m_pReal->Unadvise(dwCookie); }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override {
    return m_pReal->EnumConnections(ppEnum);
  }

 private:
  IConnectionPoint* m_pReal;
  IConnectionPointContainer* m_pContainer;
  IFaxServer* m_pServer;
};

class CLateBoundConnectionPoints final : public IConnectionPointContainer,
                                         public CCounted<CLateBoundConnectionPoints> {
 public:
  CLateBoundConnectionPoints(IConnectionPointContainer* pReal, IFaxServer* pServer)
      : m_pReal(pReal), m_pServer(pServer) {
    m_pReal->AddRef();
    m_pServer->AddRef();
  }
  ~CLateBoundConnectionPoints() {
    m_pReal->Release();
    m_pServer->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
      AddRef();
      *ppv = static_cast<IConnectionPointContainer*>(this);
      return S_OK;
    }
    // The container is a face of the server: the server answers for it.
    return m_pServer->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCount(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseCount(); }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    return m_pReal->EnumConnectionPoints(ppEnum);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    IConnectionPoint* pReal = nullptr;
    HRESULT hr = m_pReal->FindConnectionPoint(riid, &pReal);
    if (FAILED(hr)) return hr;
    if (!IsEqualIID(riid, __uuidof(IFaxServerNotify))) {
      *ppCP = pReal;
      return hr;
    }
    *ppCP = new CLateBoundConnectionPoint(pReal, this, m_pServer);
    pReal->Release();
    return S_OK;
  }

 private:
  IConnectionPointContainer* m_pReal;
  IFaxServer* m_pServer;
};

}  // namespace

bool LateBoundExtraInterface(IFaxServer* pServer, IDispatch* pReal, REFIID riid, void** ppv) {
  if (!IsEqualIID(riid, IID_IConnectionPointContainer)) return false;
  IConnectionPointContainer* pRealContainer = nullptr;
  if (FAILED(pReal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pRealContainer))))
    return false;
  *ppv = static_cast<IConnectionPointContainer*>(new CLateBoundConnectionPoints(pRealContainer, pServer));
  pRealContainer->Release();
  return true;
}
