#include "platform/faxcomex/fax_server_client.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/faxcomex/fax_device_clients.h"
#include "platform/faxcomex/fax_folder_clients.h"

using faxservice::CEvent;
using faxservice::CValue;

namespace {

// The connected server objects and the threads that connected them: events
// are delivered on that thread, as to a single-threaded apartment.
struct CListener {
  CFaxServerClient* pServer;
  std::thread::id thread;
};

std::mutex g_listenersMutex;
std::vector<CListener> g_listeners;

void AddListener(CFaxServerClient* pServer) {
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners.push_back({pServer, std::this_thread::get_id()});
}

void RemoveListener(CFaxServerClient* pServer) {
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners.erase(
      std::remove_if(g_listeners.begin(), g_listeners.end(),
                     [&](const CListener& listener) { return listener.pServer == pServer; }),
      g_listeners.end());
}

// The servers of this thread, each with a reference for the caller.
std::vector<CFaxServerClient*> ThreadListeners() {
  std::vector<CFaxServerClient*> servers;
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  for (const CListener& listener : g_listeners) {
    if (listener.thread != std::this_thread::get_id()) continue;
    listener.pServer->AddRef();
    servers.push_back(listener.pServer);
  }
  return servers;
}

}  // namespace

CFaxServerClient::CFaxServerClient()
    : CRemoteObject(
          CRemoteHandle{std::make_shared<CRemoteConnection>(), 0, faxservice::kServerHandle}),
      m_pConnectionPoint(new CComConnectionPoint(this, __uuidof(IFaxServerNotify))) {}

CFaxServerClient::~CFaxServerClient() {
  Close();
  m_pConnectionPoint->UnadviseAll();
  m_pConnectionPoint->Release();
}

void CFaxServerClient::Close() {
  RemoveListener(this);
  Connection().Close();
  m_remote.SetSession(0);
}

HRESULT CFaxServerClient::raw_Connect(BSTR bstrServerName) {
  Close();
  std::wstring strError;
  HRESULT hr = Connection().Open(&strError);
  if (FAILED(hr)) return ReportError(hr, L"The fax service cannot be reached: " + strError);
  m_remote.SetSession(Connection().Session());
  hr = Method("Connect", {RemoteValueFromBstr(bstrServerName)});
  if (FAILED(hr)) {
    Close();
    return hr;
  }
  AddListener(this);
  return hr;
}

HRESULT CFaxServerClient::raw_Disconnect() {
  // Also when the service went away meanwhile: the object is disconnected.
  if (!Connection().IsOpen()) {
    Close();
    return S_OK;
  }
  HRESULT hr = Method("Disconnect");
  // A refused Disconnect leaves the connection as it was, for the caller to try again.
  if (SUCCEEDED(hr)) Close();
  return hr;
}

HRESULT CFaxServerClient::get_Folders(IFaxFolders** ppFolders) {
  return Object<CFaxFoldersClient>("Folders", {}, ppFolders);
}

HRESULT CFaxServerClient::raw_GetDevices(IFaxDevices** ppDevices) {
  return Object<CFaxDevicesClient>("GetDevices", {}, ppDevices);
}

HRESULT CFaxServerClient::raw_ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes) {
  return Method("ListenToServerEvents", {CValue::Int32(eEventTypes)});
}

HRESULT CFaxServerClient::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum != nullptr) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CFaxServerClient::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  if (!IsEqualIID(riid, __uuidof(IFaxServerNotify))) return CONNECT_E_NOCONNECTION;
  m_pConnectionPoint->AddRef();
  *ppCP = m_pConnectionPoint;
  return S_OK;
}

int CFaxServerClient::DispatchPendingEvents() {
  int nDelivered = 0;
  CEvent event;
  // One event at a time: a sink that pumps messages itself takes the next
  // ones from here, in order, and one that disconnects ends the loop.
  while (Connection().Client().PollEvent(event)) {
    DISPID dispid = static_cast<DISPID>(event.eKind);
    IFaxJobStatus* pStatus = nullptr;
    if (IsFaxJobChangedEvent(dispid)) pStatus = new CFaxJobStatusClient(event);
    std::wstring strJobId = RemoteWideFromUtf8(event.strJobId);
    // A failing sink does not keep the others from their events.
    FireFaxServerNotify(m_pConnectionPoint, dispid, this, strJobId.c_str(), pStatus);
    if (pStatus != nullptr) pStatus->Release();
    ++nDelivered;
  }
  return nDelivered;
}

CFaxJobStatusClient::CFaxJobStatusClient(const CEvent& event) : m_event(event) {}

HRESULT CFaxJobStatusClient::get_Status(FAX_JOB_STATUS_ENUM* peStatus) {
  if (peStatus == nullptr) return ReportError(E_POINTER);
  *peStatus = static_cast<FAX_JOB_STATUS_ENUM>(m_event.nStatus);
  return S_OK;
}

HRESULT CFaxJobStatusClient::get_ExtendedStatusCode(
    FAX_JOB_EXTENDED_STATUS_ENUM* peExtendedStatusCode) {
  if (peExtendedStatusCode == nullptr) return ReportError(E_POINTER);
  *peExtendedStatusCode = static_cast<FAX_JOB_EXTENDED_STATUS_ENUM>(m_event.nExtendedStatusCode);
  return S_OK;
}

HRESULT CFaxJobStatusClient::get_ExtendedStatus(BSTR* pbstrExtendedStatus) {
  if (pbstrExtendedStatus == nullptr) return ReportError(E_POINTER);
  *pbstrExtendedStatus = nullptr;
  // The standard codes have no text of the service's own: a null BSTR.
  if (m_event.strExtendedStatus.empty()) return S_OK;
  std::wstring str = RemoteWideFromUtf8(m_event.strExtendedStatus);
  *pbstrExtendedStatus = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
  return *pbstrExtendedStatus == nullptr ? ReportError(E_OUTOFMEMORY) : S_OK;
}

HRESULT CFaxJobStatusClient::get_CurrentPage(LONG* plCurrentPage) {
  if (plCurrentPage == nullptr) return ReportError(E_POINTER);
  *plCurrentPage = m_event.nCurrentPage;
  return S_OK;
}

std::vector<int> FaxComExEventFds() {
  std::vector<int> fds;
  for (CFaxServerClient* pServer : ThreadListeners()) {
    fds.push_back(pServer->EventFd());
    pServer->Release();
  }
  return fds;
}

int FaxComExDispatchPendingEvents() {
  int nDelivered = 0;
  std::vector<CFaxServerClient*> servers = ThreadListeners();
  for (CFaxServerClient* pServer : servers) {
    nDelivered += pServer->DispatchPendingEvents();
    pServer->Release();
  }
  return nDelivered;
}
