// The fake FaxServer, its connection point for IFaxServerNotify and its
// folders object.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fake/fake_fax_object.h"
#include "platform/win32/message_queue.h"

/// While connected, a server is a message source of the thread that
/// connected it: events posted to it (CFakeFaxService::PostEvent) reach its
/// sinks one by one from that thread's message loop, as the service's events
/// reach the fax proxies.
class CFakeFaxServer final
    : public CFakeFaxObject<CFakeFaxServer, IFaxServer, IConnectionPointContainer>,
      private CMessageSource {
 public:
  static constexpr std::string_view kInterface = "IFaxServer";
  explicit CFakeFaxServer(CFakeFaxService* pService);
  ~CFakeFaxServer() override;

  /// Ends the objects of an earlier Connect first. Only the local server
  /// ("", "localhost", "." or the host's name) can be reached.
  HRESULT raw_Connect(BSTR bstrServerName) override;
  /// S_OK also when not connected; ends every object obtained through the
  /// connection.
  HRESULT raw_Disconnect() override;
  /// The calls below fail with 0x800706BA unless the server is connected.
  HRESULT get_Folders(IFaxFolders** ppFolders) override;
  HRESULT raw_GetDevices(IFaxDevices** ppDevices) override;
  HRESULT raw_ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes) override;

  /// E_NOTIMPL.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  /// IFaxServerNotify only; CONNECT_E_NOCONNECTION for any other IID.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  bool IsConnected() const { return m_bConnected; }
  /// Sends one event to this server's sinks if it is connected and listens
  /// for lEventClass; returns the number of sinks called.
  int Fire(DISPID dispid, LONG lEventClass, std::wstring_view id,
           const CFakeFaxJobStatusData* pStatus);
  /// Queues one event for the message loop if the server is connected and
  /// listens for lEventClass; false otherwise.
  bool Post(DISPID dispid, LONG lEventClass, std::wstring_view id, const CFakeFaxJobStatusData* pStatus);
  /// From now on the message loop fails with hr and the description, after
  /// the events already queued, as when the connection to a service breaks.
  void Break(HRESULT hr, std::wstring strDescription);
  /// Sinks advised now.
  int AdvisedSinks() const;
  CComConnectionPoint* ConnectionPoint() { return m_pConnectionPoint; }

 private:
  /// Ends the connection, if any, and with it the objects of its session.
  void Close();
  /// The call of member failed before the behaviour table had its say.
  HRESULT NotConnected(std::string_view member, std::wstring argument = {});

  struct CPostedEvent {
    DISPID dispid;
    std::wstring strId;
    std::optional<CFakeFaxJobStatusData> status;
  };

  int WaitFd() override { return -1; }
  bool HasCall() override { return !m_posted.empty(); }
  void RunCall() override;
  HRESULT SourceFailure(std::wstring& strDescription) override;
  void StopPosting();

  bool m_bConnected = false;
  std::shared_ptr<CFakeFaxSession> m_pConnection;
  LONG m_lEventTypes = fsetNONE;
  CComConnectionPoint* m_pConnectionPoint;
  bool m_bSource = false;
  std::deque<CPostedEvent> m_posted;
  HRESULT m_hrBroken = S_OK;
  std::wstring m_strBroken;
};

/// What FindConnectionPoint hands out: a connection point that keeps its
/// server alive and lets rules make Advise and Unadvise fail.
class CFakeFaxConnectionPoint final
    : public CComObjectBase<CFakeFaxConnectionPoint, IConnectionPoint> {
 public:
  CFakeFaxConnectionPoint(CFakeFaxService* pService, CFakeFaxServer* pServer);
  ~CFakeFaxConnectionPoint() override;

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

 private:
  CFakeFaxService* m_pService;
  CFakeFaxServer* m_pServer;
};

class CFakeFaxFolders final : public CFakeFaxObject<CFakeFaxFolders, IFaxFolders> {
 public:
  static constexpr std::string_view kInterface = "IFaxFolders";
  explicit CFakeFaxFolders(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {}

  HRESULT get_OutgoingQueue(IFaxOutgoingQueue** ppOutgoingQueue) override;
  HRESULT get_IncomingQueue(IFaxIncomingQueue** ppIncomingQueue) override;
  HRESULT get_IncomingArchive(IFaxIncomingArchive** ppIncomingArchive) override;
  HRESULT get_OutgoingArchive(IFaxOutgoingArchive** ppOutgoingArchive) override;
};
