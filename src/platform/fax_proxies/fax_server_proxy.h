// The FaxServer class: one connection to the local fax service, the way to
// its folders and devices, and the source of its queue events.
#pragma once

#include <vector>

#include "platform/com/connection_point.h"
#include "platform/fax_interfaces/fax_job_status.h"
#include "platform/fax_interfaces/fax_server.h"
#include "platform/fax_interfaces/fax_server_notify.h"
#include "platform/fax_proxies/local_object.h"
#include "platform/fax_proxies/fax_object_proxy.h"
#include "platform/win32/message_queue.h"

/// Each object is one connection, opened by Connect and closed by Disconnect
/// (or the last Release); its other members go to the service as they are.
/// Events the service pushes to the connection after ListenToServerEvents
/// wait in it until they are delivered, on the thread that connected the
/// object, to the IFaxServerNotify sinks advised on its connection point:
/// one by one as the calls of a message source of that thread's message
/// queue, or all at once by FaxComExDispatchPendingEvents. While connected,
/// the object is such a source; a connection that breaks fails the source
/// with 0x800706BA once its events are delivered.
class CFaxServerProxy final
    : public CRemoteObject<CFaxServerProxy, IFaxServer, IConnectionPointContainer>,
      private CMessageSource {
 public:
  CFaxServerProxy();

  /// An empty name is the local server; the service itself turns away any
  /// other. Without a service to reach: 0x800706BA with the reason.
  HRESULT raw_Connect(BSTR bstrServerName) override;
  /// Closes the connection; objects obtained through it fail from then on.
  HRESULT raw_Disconnect() override;

  /// E_NOTIMPL: the one connection point is found by its IID.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  /// The IFaxServerNotify connection point; CONNECT_E_NOCONNECTION for any other.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  /// The connection, for a document submitted over it.
  const CRemoteHandle& ServerHandle() const { return m_remote.Handle(); }
  /// Delivers the events received so far; returns how many.
  int DispatchPendingEvents();
  /// Polls readable while an event may be waiting.
  int EventFd() { return Connection().Client().EventFd(); }

 private:
  ~CFaxServerProxy() override;
  CRemoteConnection& Connection() { return *m_remote.Handle().pConnection; }
  void Close();
  void Deliver(const service_protocol::CEvent& event);

  // The message source: one call per event.
  int WaitFd() override { return EventFd(); }
  bool HasCall() override;
  void RunCall() override;
  HRESULT SourceFailure(std::wstring& strDescription) override;

  CComConnectionPoint* m_pConnectionPoint;
  /// The event HasCall took in, until its call runs.
  bool m_bEventTaken = false;
  service_protocol::CEvent m_takenEvent;
};

/// The IFaxJobStatus a change event carries: the job's state as the event
/// reported it, answered in process.
class CFaxJobStatusProxy final : public CFaxLocalObject<CFaxJobStatusProxy, IFaxJobStatus> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxJobStatus";
  explicit CFaxJobStatusProxy(const service_protocol::CEvent& event);

#include "platform/fax_proxies/local_properties.inc"
#include "service_protocol/fax_members/fax_job_status.def"

 private:
  struct CFields {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_job_status.def"
  };
  CFields& Fields() { return m_fields; }

  CFields m_fields;
};

/// The event descriptors of the FaxServer objects connected on this thread:
/// each polls readable while its object may have an event to deliver. For
/// the thread's message loop to wait on.
std::vector<int> FaxComExEventFds();

/// Delivers every event the FaxServer objects connected on this thread have
/// received, to the sinks advised on each, in the order they arrived; returns
/// the number delivered. A sink may call it again (a nested message loop),
/// connect and disconnect servers, and advise and unadvise sinks.
int FaxComExDispatchPendingEvents();
