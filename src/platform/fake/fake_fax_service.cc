/*
 * Keeps the state of a pretend fax service in memory and carries queue events to the server
 * objects made on it. New folder items, devices and documents go to the end of std::list members,
 * and callers work on them in place. Events take one of two routes: Fire calls the servers' sinks
 * before it returns, while PostEvent queues on the servers for their message loop. Both walk
 * m_servers, which holds plain pointers without a reference, so a server must leave it through
 * RemoveServer before it is freed.
 */
#include "platform/fake/fake_fax_service.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "platform/fake/fake_fax_document.h"
#include "platform/fake/fake_fax_server.h"

CFakeFaxService::CFakeFaxService() {
// For a property such as BillingCode this assigns L"" "BillingCode", and the two adjacent literals
// join into one wide string.
#define FAX_PROPERTY(Interface, Name, Type, Access) m_defaultSender.Name = L"" #Name;
#include "service_protocol/fax_members/fax_sender.def"
}

CFakeFaxService::~CFakeFaxService() {
  // Objects still alive would call into freed memory later; say so here,
  // where the leak is still easy to place.
  if (m_nLiveObjects != 0)
    std::fprintf(stderr, "fake fax: %d objects outlive their CFakeFaxService\n", m_nLiveObjects);
}

std::wstring CFakeFaxService::NewId() {
  wchar_t szId[17];
  // Seventeen characters hold the sixteen hex digits a 64-bit value can need and the terminator.
  // The counter starts at 0x201ca8d1446cef0, so the first ID is 201ca8d1446cef0 and the second
  // 201ca8d1446cef1.
  std::swprintf(szId, 17, L"%llx", static_cast<unsigned long long>(m_nNextId++));
  return szId;
}

template <class T>
T& CFakeFaxService::AddItem(std::list<T>& folder, std::wstring strId) {
  T& item = folder.emplace_back();
  item.Id = strId.empty() ? NewId() : std::move(strId);
  return item;
}

CFakeOutgoingJobData& CFakeFaxService::AddOutboxJob(std::wstring strId) {
  return AddItem(m_outbox, std::move(strId));
}

CFakeOutgoingMessageData& CFakeFaxService::AddSentItem(std::wstring strId) {
  return AddItem(m_sentItems, std::move(strId));
}

CFakeIncomingJobData& CFakeFaxService::AddIncomingJob(std::wstring strId) {
  return AddItem(m_incoming, std::move(strId));
}

CFakeIncomingMessageData& CFakeFaxService::AddInboxMessage(std::wstring strId) {
  return AddItem(m_inbox, std::move(strId));
}

CFakeFaxDeviceData& CFakeFaxService::AddDevice(std::wstring strName) {
  CFakeFaxDeviceData& device = m_devices.emplace_back();
  // Ids run 1, 2, 3 and the counter does not go back when a device is erased, so a later device
  // does not inherit an old Id.
  device.Id = m_lNextDeviceId++;
  device.DeviceName = std::move(strName);
  return device;
}

CFakeFaxDeviceData* CFakeFaxService::FindDevice(LONG lId) {
  auto it = std::find_if(m_devices.begin(), m_devices.end(),
                         [&](const CFakeFaxDeviceData& d) { return d.Id == lId; });
  return it != m_devices.end() ? &*it : nullptr;
}

int CFakeFaxService::ConnectedServers() const {
  return static_cast<int>(std::count_if(m_servers.begin(), m_servers.end(),
                                        [](CFakeFaxServer* p) { return p->IsConnected(); }));
}

int CFakeFaxService::AdvisedSinks() const {
  int nSinks = 0;
  for (CFakeFaxServer* pServer : m_servers) nSinks += pServer->AdvisedSinks();
  return nSinks;
}

void CFakeFaxService::AddServer(CFakeFaxServer* pServer) {
  m_servers.push_back(pServer);
  ++m_nServersCreated;
}

void CFakeFaxService::RemoveServer(CFakeFaxServer* pServer) {
  // Closes the gap without reordering the rest, because Fire reaches the servers in the order they
  // were made.
  m_servers.erase(std::remove(m_servers.begin(), m_servers.end(), pServer), m_servers.end());
}

int CFakeFaxService::Fire(DISPID dispid, LONG lEventClass, std::wstring_view id,
                          const CFakeFaxJobStatusData* pStatus) {
  // A handler may release a server, make new ones (a nested wait) or fire
  // again, so the servers of this event are held until it has gone out.
  std::vector<CFakeFaxServer*> servers = m_servers;
  // All servers are held before the first sink runs. The loops use the copy because a handler that
  // adds or removes a server changes m_servers; a server made meanwhile misses this event.
  for (CFakeFaxServer* pServer : servers) static_cast<IFaxServer*>(pServer)->AddRef();
  int nSinks = 0;
  for (CFakeFaxServer* pServer : servers) nSinks += pServer->Fire(dispid, lEventClass, id, pStatus);
  for (CFakeFaxServer* pServer : servers) static_cast<IFaxServer*>(pServer)->Release();
  return nSinks;
}

int CFakeFaxService::FireIncomingJobAdded(std::wstring_view id) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, fsetIN_QUEUE, id, nullptr);
}

int CFakeFaxService::FireIncomingJobRemoved(std::wstring_view id) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, fsetIN_QUEUE, id, nullptr);
}

int CFakeFaxService::FireIncomingJobChanged(std::wstring_view id,
                                            const CFakeFaxJobStatusData& status) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, fsetIN_QUEUE, id, &status);
}

int CFakeFaxService::FireOutgoingJobAdded(std::wstring_view id) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, fsetOUT_QUEUE, id, nullptr);
}

int CFakeFaxService::FireOutgoingJobRemoved(std::wstring_view id) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, fsetOUT_QUEUE, id, nullptr);
}

int CFakeFaxService::FireOutgoingJobChanged(std::wstring_view id,
                                            const CFakeFaxJobStatusData& status) {
  return Fire(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, fsetOUT_QUEUE, id, &status);
}

int CFakeFaxService::PostEvent(DISPID dispid, std::wstring_view id, const CFakeFaxJobStatusData* pStatus) {
  // Relies on the incoming events having the lower DISPIDs, with the incoming change as the last
  // of them: the outgoing added event lies above it and gets fsetOUT_QUEUE.
  const LONG lEventClass = dispid <= DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED ? fsetIN_QUEUE : fsetOUT_QUEUE;
  CFakeFaxJobStatusData none;
  // Makes the status fit the event: a change event without one gets a default status, and any
  // other event loses what was passed. The local can be used because CPostedEvent holds its status
  // by value.
  if (IsFaxJobChangedEvent(dispid) && pStatus == nullptr) pStatus = &none;
  if (!IsFaxJobChangedEvent(dispid)) pStatus = nullptr;
  int nServers = 0;
  for (CFakeFaxServer* pServer : m_servers) nServers += pServer->Post(dispid, lEventClass, id, pStatus) ? 1 : 0;
  return nServers;
}

void CFakeFaxService::BreakConnections(HRESULT hr, std::wstring_view description) {
  for (CFakeFaxServer* pServer : m_servers)
    if (pServer->IsConnected()) pServer->Break(hr, std::wstring(description));
}

HRESULT CFakeFaxService::CreateServer(IUnknown** ppUnk) {
  if (ppUnk == nullptr) return E_POINTER;
  *ppUnk = nullptr;
  // Asked after *ppUnk is cleared, so a rule that fails this member leaves the caller a null
  // pointer. NewServer does not ask it.
  CFakeFaxDecision decision = m_behaviour.Begin("FaxServer.CreateInstance", {}, {});
  if (decision.Failed()) return decision.hr;
  *ppUnk = (new CFakeFaxServer(this))->GetUnknown();
  return S_OK;
}

HRESULT CFakeFaxService::CreateDocument(IUnknown** ppUnk) {
  if (ppUnk == nullptr) return E_POINTER;
  *ppUnk = nullptr;
  CFakeFaxDecision decision = m_behaviour.Begin("FaxDocument.CreateInstance", {}, {});
  if (decision.Failed()) return decision.hr;
  // Added after the decision, so a failed creation leaves no entry in Documents. The new object
  // gets the entry's address, which stays good as the list grows.
  CFakeFaxDocumentData& data = m_documents.emplace_back();
  data.Sender = m_defaultSender;
  *ppUnk = (new CFakeFaxDocument(this, &data))->GetUnknown();
  return S_OK;
}

// Passing false lets the smart pointer take over the first reference of the new object; adding
// another would keep the server alive after the pointer is gone.
IFaxServerPtr CFakeFaxService::NewServer() {
  return IFaxServerPtr(new CFakeFaxServer(this), false);
}

IFaxDocumentPtr CFakeFaxService::NewDocument() {
  CFakeFaxDocumentData& data = m_documents.emplace_back();
  data.Sender = m_defaultSender;
  return IFaxDocumentPtr(new CFakeFaxDocument(this, &data), false);
}
