/*
 * Plays the fax server: connects, hands out folders and devices, and delivers events to advised
 * sinks. Connect opens a session and registers the server as a message source; Close ends both and
 * is shared by Disconnect, a repeated Connect and the destructor. Events reach the sinks at once
 * through Fire, or are queued by Post and delivered one at a time by RunCall. Both paths need a
 * connection and a matching mask from ListenToServerEvents. Sinks are advised through
 * CFakeFaxConnectionPoint, which consults the behaviour table and then forwards to the server's
 * own connection point.
 */
#include "platform/fake/fake_fax_server.h"

#include <unistd.h>

#include <cstring>

#include "platform/fake/fake_fax_devices.h"
#include "platform/fake/fake_fax_incoming_archive.h"
#include "platform/fake/fake_fax_incoming_queue.h"
#include "platform/fake/fake_fax_job_status.h"
#include "platform/fake/fake_fax_outgoing_archive.h"
#include "platform/fake/fake_fax_outgoing_queue.h"
#include "platform/fax_interfaces/fax_server_events.h"

CFakeFaxServer::CFakeFaxServer(CFakeFaxService* pService)
    : CFakeFaxObject(pService, {}),
      m_pConnectionPoint(new CComConnectionPoint(static_cast<IConnectionPointContainer*>(this),
                                                 __uuidof(IFaxServerNotify))) {
  m_pService->AddServer(this);
}

// Close comes first, so the server is no longer a message source when the rest is torn down. The
// connection point is used until its Release, which gives up the reference the constructor
// obtained.
CFakeFaxServer::~CFakeFaxServer() {
  Close();
  m_pService->RemoveServer(this);
  m_pConnectionPoint->UnadviseAll();
  m_pConnectionPoint->Release();
}

void CFakeFaxServer::Close() {
  // The session is shared with the objects bound to it, so it must be marked closed before the
  // reset, which only drops this server's reference.
  if (m_pConnection != nullptr) m_pConnection->bOpen = false;
  m_pConnection.reset();
  m_bConnected = false;
  m_lEventTypes = fsetNONE;
  StopPosting();
}

HRESULT CFakeFaxServer::NotConnected(std::string_view member, std::wstring argument) {
  // The fax proxies answer this themselves: no fault of the service can decide it.
  Log(member, std::move(argument));
  return Error(RPC_S_SERVER_UNAVAILABLE_HR, kFakeFaxNotConnected);
}

namespace {

bool IsLocalServerName(const std::wstring& strName) {
  if (strName.empty() || strName == L"localhost" || strName == L".") return true;
  // The length passed to gethostname leaves the last zero byte alone, so strlen finds an end even
  // if a long host name is cut off.
  char szHost[256] = "";
  gethostname(szHost, sizeof szHost - 1);
  return strName == std::wstring(szHost, szHost + std::strlen(szHost));
}

}  // namespace

HRESULT CFakeFaxServer::raw_Connect(BSTR bstrServerName) {
  std::wstring strName = Text(bstrServerName);
  // A new connection replaces the old one even when it then fails.
  Close();
  // A rule that decides the call keeps this work from running, so the server stays disconnected
  // even when the rule reports success.
  return Method("Connect", strName, [&] {
    if (!IsLocalServerName(strName)) {
      std::wstring strWhy = L"the fax server \"" + strName + L"\" cannot be reached";
      return Error(RPC_S_SERVER_UNAVAILABLE_HR, strWhy + L"; only the local one can");
    }
    m_bConnected = true;
    // A new session rather than a reopened one, so that objects from an earlier connection stay
    // closed after reconnecting.
    m_pConnection = std::make_shared<CFakeFaxSession>();
    if (!m_bSource) AddMessageSource(this);
    m_bSource = true;
    m_pService->CountConnect();
    return S_OK;
  });
}

HRESULT CFakeFaxServer::raw_Disconnect() {
  // Disconnecting twice is a success that is logged but not put to the behaviour table, and it
  // does not count as a disconnect.
  if (!m_bConnected) {
    Log("Disconnect");
    return S_OK;
  }
  CFakeFaxDecision decision = Begin("Disconnect");
  // A programmed failure leaves the connection, its session and the queued events as they were.
  if (decision.Failed()) return Failure(decision);
  // The client end closes on any success, whatever the service made of the call.
  Close();
  m_pService->CountDisconnect();
  return decision.Success();
}

HRESULT CFakeFaxServer::get_Folders(IFaxFolders** ppFolders) {
  if (ppFolders == nullptr) return E_POINTER;
  *ppFolders = nullptr;
  if (!m_bConnected) return NotConnected("get_Folders");
  return GetInterface("get_Folders", ppFolders, [&](IFaxFolders** pp) {
    *pp = new CFakeFaxFolders(m_pService);
    BindFakeFaxSession(*pp, m_pConnection);
    return S_OK;
  });
}

HRESULT CFakeFaxServer::raw_GetDevices(IFaxDevices** ppDevices) {
  if (ppDevices == nullptr) return E_POINTER;
  *ppDevices = nullptr;
  if (!m_bConnected) return NotConnected("GetDevices");
  return GetInterface("GetDevices", ppDevices, [&](IFaxDevices** pp) {
    std::list<CFakeFaxDeviceData>& devices = m_pService->Devices();
    *pp = new CFakeFaxDevices(m_pService, {devices.begin(), devices.end()});
    BindFakeFaxSession(*pp, m_pConnection);
    return S_OK;
  });
}

HRESULT CFakeFaxServer::raw_ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes) {
  std::wstring strArgument = std::to_wstring(static_cast<LONG>(eEventTypes));
  if (!m_bConnected) return NotConnected("ListenToServerEvents", strArgument);
  return Method("ListenToServerEvents", strArgument, [&] {
    // Replaces the earlier mask instead of adding to it; fsetNONE stops further events.
    m_lEventTypes = eEventTypes;
    return S_OK;
  });
}

HRESULT CFakeFaxServer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum != nullptr) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT CFakeFaxServer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == nullptr) return E_POINTER;
  *ppCP = nullptr;
  // Needs no connection, so a sink can be advised before Connect. The rule is asked before riid is
  // checked and can therefore decide a request for an unsupported interface too.
  CFakeFaxDecision decision = BeginCall("IConnectionPointContainer.FindConnectionPoint");
  if (decision.Failed()) return Failure(decision);
  if (decision.Null()) return decision.Success();
  if (!IsEqualIID(riid, __uuidof(IFaxServerNotify))) return Error(CONNECT_E_NOCONNECTION);
  *ppCP = new CFakeFaxConnectionPoint(m_pService, this);
  return decision.Success();
}

// Calls the sinks before it returns and gives their number, or 0 if the event was filtered out.
// With a mask of 5, class 4 passes (5 & 4 = 4) and class 2 does not (5 & 2 = 0).
int CFakeFaxServer::Fire(DISPID dispid, LONG lEventClass, std::wstring_view id,
                         const CFakeFaxJobStatusData* pStatus) {
  if (!m_bConnected || (m_lEventTypes & lEventClass) == 0) return 0;
  // Counted before the event goes out, because a sink may unadvise itself while it handles the
  // call.
  int nSinks = AdvisedSinks();
  if (nSinks == 0) return 0;
  std::wstring strId(id);
  IFaxJobStatus* pJobStatus = nullptr;
  if (pStatus != nullptr) pJobStatus = new CFakeFaxJobStatus(m_pService, strId, *pStatus);
  FireFaxServerNotify(m_pConnectionPoint, dispid, this, strId.c_str(), pJobStatus);
  if (pJobStatus != nullptr) pJobStatus->Release();
  return nSinks;
}

bool CFakeFaxServer::Post(DISPID dispid, LONG lEventClass, std::wstring_view id,
                          const CFakeFaxJobStatusData* pStatus) {
  // The mask is applied when the event is queued and not again in RunCall, so a later
  // ListenToServerEvents does not withdraw events already waiting.
  if (!m_bConnected || (m_lEventTypes & lEventClass) == 0) return false;
  CPostedEvent& posted = m_posted.emplace_back();
  posted.dispid = dispid;
  posted.strId = id;
  if (pStatus != nullptr) posted.status = *pStatus;
  return true;
}

void CFakeFaxServer::Break(HRESULT hr, std::wstring strDescription) {
  m_hrBroken = hr;
  m_strBroken = std::move(strDescription);
}

void CFakeFaxServer::RunCall() {
  if (m_posted.empty()) return;
  // Taken off the queue before the sinks run: a sink that disconnects clears m_posted, and one
  // that causes another RunCall must not receive this event again.
  CPostedEvent posted = std::move(m_posted.front());
  m_posted.pop_front();
  // A sink may drop the program's last reference to this server.
  AddRef();
  IFaxJobStatus* pJobStatus = nullptr;
  if (posted.status) pJobStatus = new CFakeFaxJobStatus(m_pService, posted.strId, *posted.status);
  FireFaxServerNotify(m_pConnectionPoint, posted.dispid, this, posted.strId.c_str(), pJobStatus);
  if (pJobStatus != nullptr) pJobStatus->Release();
  // May destroy this server, so no member may be used after it.
  Release();
}

HRESULT CFakeFaxServer::SourceFailure(std::wstring& strDescription) {
  strDescription = m_strBroken;
  return m_hrBroken;
}

void CFakeFaxServer::StopPosting() {
  if (m_bSource) RemoveMessageSource(this);
  m_bSource = false;
  // Events of the old connection must not reach the sinks after a new Connect. The failure set by
  // Break is reset for the same reason.
  m_posted.clear();
  m_hrBroken = S_OK;
}

int CFakeFaxServer::AdvisedSinks() const {
  return static_cast<int>(m_pConnectionPoint->GetConnectionCount());
}

namespace {

// The end of a call that a rule made fail, for the connection point, which
// has no ISupportErrorInfo of its own.
HRESULT ConnectionPointFailure(const CFakeFaxDecision& decision) {
  if (decision.bErrorInfo)
    return ComReportError(IID_IConnectionPoint, L"FaxComEx", decision.strDescription.c_str(),
                          decision.hr);
  // Clears the thread's error information, so that the caller does not read the description of an
  // earlier failure.
  SetErrorInfo(0, nullptr);
  return decision.hr;
}

}  // namespace

CFakeFaxConnectionPoint::CFakeFaxConnectionPoint(CFakeFaxService* pService, CFakeFaxServer* pServer)
    : m_pService(pService), m_pServer(pServer) {
  // Keeps the server alive while a client holds only the connection point; the destructor gives
  // the reference back last.
  static_cast<IFaxServer*>(m_pServer)->AddRef();
  m_pService->AddLiveObject();
}

CFakeFaxConnectionPoint::~CFakeFaxConnectionPoint() {
  m_pService->RemoveLiveObject();
  static_cast<IFaxServer*>(m_pServer)->Release();
}

HRESULT CFakeFaxConnectionPoint::GetConnectionInterface(IID* pIID) {
  return m_pServer->ConnectionPoint()->GetConnectionInterface(pIID);
}

HRESULT CFakeFaxConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  return m_pServer->ConnectionPoint()->GetConnectionPointContainer(ppCPC);
}

HRESULT CFakeFaxConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (pdwCookie != nullptr) *pdwCookie = 0;
  CFakeFaxDecision decision = m_pService->Behaviour().Begin("IConnectionPoint.Advise", {}, {});
  // Only a programmed failure stops the call. With any other decision the sink is really advised,
  // and the decision merely chooses the success code.
  if (decision.Failed()) return ConnectionPointFailure(decision);
  HRESULT hr = m_pServer->ConnectionPoint()->Advise(pUnkSink, pdwCookie);
  return FAILED(hr) ? hr : decision.Success();
}

HRESULT CFakeFaxConnectionPoint::Unadvise(DWORD dwCookie) {
  CFakeFaxDecision decision =
      m_pService->Behaviour().Begin("IConnectionPoint.Unadvise", {}, std::to_wstring(dwCookie));
  if (decision.Failed()) return ConnectionPointFailure(decision);
  HRESULT hr = m_pServer->ConnectionPoint()->Unadvise(dwCookie);
  return FAILED(hr) ? hr : decision.Success();
}

HRESULT CFakeFaxConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (ppEnum != nullptr) *ppEnum = nullptr;
  return E_NOTIMPL;
}

// Each call makes a new queue object with its own settings, so Retries put on one is not seen by
// another until it is saved and read again.
HRESULT CFakeFaxFolders::get_OutgoingQueue(IFaxOutgoingQueue** ppOutgoingQueue) {
  return GetNew<CFakeFaxOutgoingQueue>("get_OutgoingQueue", ppOutgoingQueue, m_pService);
}

HRESULT CFakeFaxFolders::get_IncomingQueue(IFaxIncomingQueue** ppIncomingQueue) {
  return GetNew<CFakeFaxIncomingQueue>("get_IncomingQueue", ppIncomingQueue, m_pService);
}

HRESULT CFakeFaxFolders::get_IncomingArchive(IFaxIncomingArchive** ppIncomingArchive) {
  return GetNew<CFakeFaxIncomingArchive>("get_IncomingArchive", ppIncomingArchive, m_pService);
}

HRESULT CFakeFaxFolders::get_OutgoingArchive(IFaxOutgoingArchive** ppOutgoingArchive) {
  return GetNew<CFakeFaxOutgoingArchive>("get_OutgoingArchive", ppOutgoingArchive, m_pService);
}
