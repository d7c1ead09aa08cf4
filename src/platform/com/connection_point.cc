/*
 * Sinks are kept in a list under a cookie, with one counted reference each, and events go to a
 * snapshot of that list. The mutex guards the list and the cookie counter. QueryInterface, Invoke
 * and Release on a sink run outside it, because a sink may call back into this object and the
 * mutex is not recursive.
 */
#include "platform/com/connection_point.h"

// No AddRef on the container: it owns this object, so a counted pointer back would keep both
// alive.
CComConnectionPoint::CComConnectionPoint(IConnectionPointContainer* pContainer, REFIID riidEvents)
    : m_pContainer(pContainer), m_iidEvents(riidEvents) {}

CComConnectionPoint::~CComConnectionPoint() { UnadviseAll(); }

HRESULT CComConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (pIID == nullptr) return E_POINTER;
  *pIID = m_iidEvents;
  return S_OK;
}

HRESULT CComConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (ppCPC == nullptr) return E_POINTER;
  *ppCPC = m_pContainer;
  if (m_pContainer == nullptr) return E_UNEXPECTED;
  m_pContainer->AddRef();
  return S_OK;
}

HRESULT CComConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie == nullptr) return E_POINTER;
  *pdwCookie = 0;
  if (pUnkSink == nullptr) return E_POINTER;
  IDispatch* pSink = nullptr;
  // Whichever query succeeds, its reference becomes the list's own. The result is used as an
  // IDispatch, so the event interface must derive from it.
  if (FAILED(pUnkSink->QueryInterface(m_iidEvents, reinterpret_cast<void**>(&pSink))) &&
      FAILED(pUnkSink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pSink))))
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first connection gets 1, the second 2; 0 is what a failed Advise leaves in *pdwCookie.
  DWORD dwCookie = m_dwNextCookie++;
  m_connections.push_back({dwCookie, pSink});
  *pdwCookie = dwCookie;
  return S_OK;
}

HRESULT CComConnectionPoint::Unadvise(DWORD dwCookie) {
  IDispatch* pSink = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
      if (it->dwCookie == dwCookie) {
        pSink = it->pSink;
        // The list's reference passes to pSink. The erase invalidates the iterator, so the loop
        // must stop here.
        m_connections.erase(it);
        break;
      }
    }
  }
  if (pSink == nullptr) return CONNECT_E_NOCONNECTION;
  // Released outside the lock: the sink's Release may call back into us.
  pSink->Release();
  return S_OK;
}

HRESULT CComConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (ppEnum != nullptr) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CComConnectionPoint::FireInvoke(DISPID dispid, DISPPARAMS* pParams) {
  std::vector<IDispatch*> sinks;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Connection& connection : m_connections) {
      // This reference keeps a sink alive if it is unadvised during the event; it still gets this
      // call.
      connection.pSink->AddRef();
      sinks.push_back(connection.pSink);
    }
  }
  DISPPARAMS paramsNone = {nullptr, nullptr, 0, 0};
  HRESULT hrResult = S_OK;
  for (IDispatch* pSink : sinks) {
    HRESULT hr = pSink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, pParams != nullptr ? pParams : &paramsNone,
                               nullptr, nullptr, nullptr);
    // A failure does not stop the delivery. Results of S_OK, E_FAIL, E_NOTIMPL return E_FAIL.
    if (FAILED(hr) && SUCCEEDED(hrResult)) hrResult = hr;
    pSink->Release();
  }
  return hrResult;
}

size_t CComConnectionPoint::GetConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connections.size();
}

void CComConnectionPoint::UnadviseAll() {
  std::vector<Connection> connections;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The swap empties the list under the lock, so a concurrent Unadvise cannot release the same
    // sink twice.
    connections.swap(m_connections);
  }
  for (const Connection& connection : connections) connection.pSink->Release();
}
