#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/fax_interfaces/fax_server_events.h"

#include <algorithm>
#include <mutex>
#include <thread>

using service_protocol::CEvent;

namespace {

// The connected server objects and the threads that connected them: events
// are delivered on that thread, as to a single-threaded apartment.
struct CListener {
  CFaxServerProxy* pServer;
  std::thread::id thread;
};

std::mutex g_listenersMutex;
std::vector<CListener> g_listeners;

void AddListener(CFaxServerProxy* pServer, CMessageSource* pSource) {
  AddMessageSource(pSource);
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners.push_back({pServer, std::this_thread::get_id()});
}

void RemoveListener(CFaxServerProxy* pServer, CMessageSource* pSource) {
  RemoveMessageSource(pSource);
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners.erase(
      std::remove_if(g_listeners.begin(), g_listeners.end(),
                     [&](const CListener& listener) { return listener.pServer == pServer; }),
      g_listeners.end());
}

// The servers of this thread, each with a reference for the caller.
std::vector<CFaxServerProxy*> ThreadListeners() {
  std::vector<CFaxServerProxy*> servers;
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  for (const CListener& listener : g_listeners) {
    if (listener.thread != std::this_thread::get_id()) continue;
    listener.pServer->AddRef();
    servers.push_back(listener.pServer);
  }
  return servers;
}

}  // namespace

CFaxServerProxy::CFaxServerProxy()
    : CRemoteObject(
          CRemoteHandle{std::make_shared<CRemoteConnection>(), 0, service_protocol::kServerHandle}),
      m_pConnectionPoint(new CComConnectionPoint(this, __uuidof(IFaxServerNotify))) {}

CFaxServerProxy::~CFaxServerProxy() {
  Close();
  m_pConnectionPoint->UnadviseAll();
  m_pConnectionPoint->Release();
}

void CFaxServerProxy::Close() {
  RemoveListener(this, this);
  m_bEventTaken = false;
  Connection().Close();
  m_remote.SetSession(0);
}

HRESULT CFaxServerProxy::raw_Connect(BSTR bstrServerName) {
  Close();
  std::wstring strError;
  HRESULT hr = Connection().Open(&strError);
  if (FAILED(hr)) return ReportError(hr, L"The fax service cannot be reached: " + strError);
  m_remote.SetSession(Connection().Session());
  service_protocol::CValue name;
  RemoteArgument(bstrServerName, name);
  service_protocol::CReply reply;
  hr = m_remote.Call(service_protocol::EInvokeKind::kGet, "Connect", {std::move(name)}, &reply);
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  Connection().TakeDelivery(reply);
  AddListener(this, this);
  return hr;
}

HRESULT CFaxServerProxy::raw_Disconnect() {
  // Also when the service went away meanwhile: the object is disconnected.
  if (!Connection().IsOpen()) {
    Close();
    return S_OK;
  }
  HRESULT hr = RemoteCall("Disconnect");
  // A refused Disconnect leaves the connection as it was, for the caller to try again.
  if (SUCCEEDED(hr)) Close();
  return hr;
}

HRESULT CFaxServerProxy::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum != nullptr) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CFaxServerProxy::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  if (!IsEqualIID(riid, __uuidof(IFaxServerNotify))) return CONNECT_E_NOCONNECTION;
  m_pConnectionPoint->AddRef();
  *ppCP = m_pConnectionPoint;
  return S_OK;
}

int CFaxServerProxy::DispatchPendingEvents() {
  int nDelivered = 0;
  // One event at a time: a sink that pumps messages itself takes the next
  // ones from here, in order, and one that disconnects ends the loop.
  while (HasCall()) {
    RunCall();
    ++nDelivered;
  }
  return nDelivered;
}

void CFaxServerProxy::Deliver(const CEvent& event) {
  DISPID dispid = static_cast<DISPID>(event.eKind);
  IFaxJobStatus* pStatus = nullptr;
  if (IsFaxJobChangedEvent(dispid)) pStatus = new CFaxJobStatusProxy(event);
  std::wstring strJobId = RemoteWideFromUtf8(event.strJobId);
  // A failing sink does not keep the others from their events.
  FireFaxServerNotify(m_pConnectionPoint, dispid, this, strJobId.c_str(), pStatus);
  if (pStatus != nullptr) pStatus->Release();
}

bool CFaxServerProxy::HasCall() {
  if (!m_bEventTaken) m_bEventTaken = Connection().Client().PollEvent(m_takenEvent);
  return m_bEventTaken;
}

void CFaxServerProxy::RunCall() {
  if (!HasCall()) return;
  CEvent event = std::move(m_takenEvent);
  m_bEventTaken = false;
  // A sink may drop the program's last reference to this object.
  AddRef();
  Deliver(event);
  Release();
}

HRESULT CFaxServerProxy::SourceFailure(std::wstring& strDescription) {
  if (Connection().IsOpen()) return S_OK;
  strDescription = L"The connection to the fax service was lost: " +
                   RemoteWideFromUtf8(Connection().Client().Error());
  return RPC_S_SERVER_UNAVAILABLE_HR;
}

CFaxJobStatusProxy::CFaxJobStatusProxy(const CEvent& event) {
  m_fields.Status = event.nStatus;
  m_fields.ExtendedStatusCode = event.nExtendedStatusCode;
  // The standard codes have no text of the service's own: a null BSTR.
  m_fields.ExtendedStatus = RemoteWideFromUtf8(event.strExtendedStatus);
  m_fields.CurrentPage = event.nCurrentPage;
}

std::vector<int> FaxComExEventFds() {
  std::vector<int> fds;
  for (CFaxServerProxy* pServer : ThreadListeners()) {
    fds.push_back(pServer->EventFd());
    pServer->Release();
  }
  return fds;
}

int FaxComExDispatchPendingEvents() {
  int nDelivered = 0;
  std::vector<CFaxServerProxy*> servers = ThreadListeners();
  for (CFaxServerProxy* pServer : servers) {
    nDelivered += pServer->DispatchPendingEvents();
    pServer->Release();
  }
  return nDelivered;
}
