// CFakeFaxService: an in-process fake of the whole fax object model for unit
// tests. It holds what a fax service holds (four folders, devices, the outbox
// retry count), makes the FaxServer and FaxDocument objects, records what
// the program does with them, fires queue events on demand, and can be told
// to make any member fail, return null or return a success code other than
// S_OK (see CFakeFaxBehaviour).
//
//   CFakeFaxService fake;
//   CFakeFaxRegistration registration(fake);   // "FaxComEx.FaxServer" etc.
//   fake.AddOutboxJob(L"201ca8d1446cef0").Status = fjsINPROGRESS;
//   fake.Fail("IFaxServer.Connect", 0x800706BA, L"The server is down.");
//
// Single-threaded, like the program. The fake must outlive every object it
// made.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_fax_behaviour.h"
#include "platform/fake/fake_fax_data.h"
#include "platform/fax_interfaces/faxcomex.h"

class CFakeFaxServer;

class CFakeFaxService {
 public:
  CFakeFaxService();
  ~CFakeFaxService();
  CFakeFaxService(const CFakeFaxService&) = delete;
  CFakeFaxService& operator=(const CFakeFaxService&) = delete;

  // Programmed results and the call log (CFakeFaxBehaviour).
  CFakeFaxBehaviour& Behaviour() { return m_behaviour; }
  CFakeFaxRule& Fail(std::string_view member, HRESULT hr) { return m_behaviour.Fail(member, hr); }
  CFakeFaxRule& Fail(std::string_view member, HRESULT hr, std::wstring_view description) {
    return m_behaviour.Fail(member, hr, description);
  }
  CFakeFaxRule& ReturnNull(std::string_view member) { return m_behaviour.ReturnNull(member); }
  CFakeFaxRule& ReturnCode(std::string_view member, HRESULT hr) {
    return m_behaviour.ReturnCode(member, hr);
  }
  CFakeFaxRule& OnCall(std::string_view member, std::function<void()> action) {
    return m_behaviour.OnCall(member, std::move(action));
  }
  void DenyErrorInfo(std::string_view interfaceName) { m_behaviour.DenyErrorInfo(interfaceName); }
  const std::vector<CFakeFaxCall>& Calls() const { return m_behaviour.Calls(); }
  std::vector<std::string> CallNames(std::string_view prefix = {}) const {
    return m_behaviour.CallNames(prefix);
  }
  int CountCalls(std::string_view member) const { return m_behaviour.CountCalls(member); }

  // The service's state. Lists keep their elements in place, so references
  // stay valid while other elements come and go; edit them between calls.
  std::list<CFakeOutgoingJobData>& Outbox() { return m_outbox; }
  std::list<CFakeOutgoingMessageData>& SentItems() { return m_sentItems; }
  std::list<CFakeIncomingJobData>& Incoming() { return m_incoming; }
  std::list<CFakeIncomingMessageData>& Inbox() { return m_inbox; }
  /// In collection order: position 1 is the first.
  std::list<CFakeFaxDeviceData>& Devices() { return m_devices; }
  /// The saved outbox retry count.
  LONG& OutboxRetries() { return m_lOutboxRetries; }
  /// The sender information a new document starts with, as the user's sender
  /// profile fills it on the platform: every field holds its own name
  /// ("BillingCode", ...) until a test changes it.
  CFakeFaxSenderData& DefaultSender() { return m_defaultSender; }
  /// The time stamp of submitted jobs.
  DATE& Now() { return m_dateNow; }
  /// Whether the fake's own objects post the queue events the fax service
  /// sends for what they do: a job added per submitted job, and a cancelled
  /// job's change and removal (CFakeFaxTraffic). Off unless a test asks:
  /// most tests post each event they need themselves.
  bool& PostsQueueEvents() { return m_bPostsQueueEvents; }

  /// A new job ID: lower-case hexadecimal of a 64-bit value of at least 2^56,
  /// unique in this fake.
  std::wstring NewId();
  /// Adds an item at the end of its folder, under strId or a new ID.
  CFakeOutgoingJobData& AddOutboxJob(std::wstring strId = {});
  CFakeOutgoingMessageData& AddSentItem(std::wstring strId = {});
  CFakeIncomingJobData& AddIncomingJob(std::wstring strId = {});
  CFakeIncomingMessageData& AddInboxMessage(std::wstring strId = {});
  /// Adds a device at the end of the collection with a new device Id.
  CFakeFaxDeviceData& AddDevice(std::wstring strName);

  /// One entry per FaxDocument made, in the order they were made.
  std::list<CFakeFaxDocumentData>& Documents() { return m_documents; }
  /// ConnectedSubmit calls that submitted, over all documents.
  int Submissions() const { return m_nSubmissions; }

  // Server objects.
  int ServersCreated() const { return m_nServersCreated; }
  int ConnectCalls() const { return m_nConnects; }
  int DisconnectCalls() const { return m_nDisconnects; }
  /// Server objects alive and connected now.
  int ConnectedServers() const;
  /// Sinks advised on server objects alive now.
  int AdvisedSinks() const;
  /// Fake objects of any kind alive now (a leak check for tests).
  int LiveObjects() const { return m_nLiveObjects; }

  /// Queue events. Each goes at once, inside this call, to the sinks of every
  /// connected server object that listens for its class, in the order the
  /// server objects were made. Returns the number of sinks called.
  int FireIncomingJobAdded(std::wstring_view id);
  int FireIncomingJobRemoved(std::wstring_view id);
  int FireIncomingJobChanged(std::wstring_view id, const CFakeFaxJobStatusData& status);
  int FireOutgoingJobAdded(std::wstring_view id);
  int FireOutgoingJobRemoved(std::wstring_view id);
  int FireOutgoingJobChanged(std::wstring_view id, const CFakeFaxJobStatusData& status);
  /// Queues one event (DISPID 1 to 6; pStatus for the change events) on every
  /// connected server object that listens for its class, as the service
  /// pushes one: each server delivers it from the message loop of the thread
  /// that connected it (platform/win32/message_queue.h). Returns the number of
  /// servers it was queued on.
  int PostEvent(DISPID dispid, std::wstring_view id, const CFakeFaxJobStatusData* pStatus = nullptr);
  /// Every connected server object fails its message loop with hr and the
  /// description once its queued events are delivered, as when the service
  /// goes away. Until the server disconnects.
  void BreakConnections(HRESULT hr, std::wstring_view description);

  /// The class factories that CFakeFaxRegistration installs. On success
  /// *ppUnk holds a new object with one reference.
  HRESULT CreateServer(IUnknown** ppUnk);
  HRESULT CreateDocument(IUnknown** ppUnk);
  /// Objects for tests that do not go through the class registry.
  IFaxServerPtr NewServer();
  IFaxDocumentPtr NewDocument();

  // For the fake objects.
  void AddLiveObject() { ++m_nLiveObjects; }
  void RemoveLiveObject() { --m_nLiveObjects; }
  void AddServer(CFakeFaxServer* pServer);
  void RemoveServer(CFakeFaxServer* pServer);
  void CountConnect() { ++m_nConnects; }
  void CountDisconnect() { ++m_nDisconnects; }
  void CountSubmission() { ++m_nSubmissions; }
  CFakeFaxDeviceData* FindDevice(LONG lId);

 private:
  int Fire(DISPID dispid, LONG lEventClass, std::wstring_view id,
           const CFakeFaxJobStatusData* pStatus);
  /// Adds an item at the end of folder, under strId or a new ID.
  template <class T>
  T& AddItem(std::list<T>& folder, std::wstring strId);

  CFakeFaxBehaviour m_behaviour;
  std::list<CFakeOutgoingJobData> m_outbox;
  std::list<CFakeOutgoingMessageData> m_sentItems;
  std::list<CFakeIncomingJobData> m_incoming;
  std::list<CFakeIncomingMessageData> m_inbox;
  std::list<CFakeFaxDeviceData> m_devices;
  std::list<CFakeFaxDocumentData> m_documents;
  LONG m_lOutboxRetries = 3;
  CFakeFaxSenderData m_defaultSender;
  DATE m_dateNow = 0;
  bool m_bPostsQueueEvents = false;
  ULONGLONG m_nNextId = 0x201ca8d1446cef0ULL;
  LONG m_lNextDeviceId = 1;
  std::vector<CFakeFaxServer*> m_servers;
  int m_nServersCreated = 0;
  int m_nConnects = 0;
  int m_nDisconnects = 0;
  int m_nSubmissions = 0;
  int m_nLiveObjects = 0;
};
