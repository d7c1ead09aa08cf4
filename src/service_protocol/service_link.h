// The client side of the fax service protocol: one connection to the
// service, synchronous member calls on its objects, and the events it pushes.
// The fax object model's fax proxies are built on it; so are the faxsvc
// control commands.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/ahead_read.h"
#include "service_protocol/protocol.h"
#include "service_protocol/unique_fd.h"

namespace service_protocol {

class CConnection;

struct CServiceLinkOptions {
  /// Start the service when nothing listens on the socket, as a service that starts on demand.
  bool bStartOnDemand = true;
  /// How long to wait for a started service to listen.
  int nStartTimeoutMs = 5000;
  /// How long one call waits for its reply (-1: without limit).
  int nCallTimeoutMs = 30000;
  /// Who connects, for the service's log.
  std::string strClientName = "client";
  /// The service binary to start; empty: faxsvc in the directory of the running executable.
  std::string strServiceBinary;
};

/// One connection to the fax service. Not thread-safe: one thread owns it.
class CServiceLink {
 public:
  CServiceLink();
  ~CServiceLink();
  CServiceLink(const CServiceLink&) = delete;
  CServiceLink& operator=(const CServiceLink&) = delete;

  /// Connects to the socket (empty: DefaultSocketPath()) and exchanges hellos.
  /// When nothing listens and the options allow it, starts the service first.
  /// Returns S_OK (0), or 0x800706BA when the service cannot be reached or
  /// refuses the connection; Error() then says why.
  int32_t Connect(const std::string& strSocketPath = "", const CServiceLinkOptions& options = {});
  /// Closes the connection; the service frees every object it held for it.
  void Disconnect();
  bool IsConnected() const;
  const std::string& SocketPath() const { return m_strSocketPath; }
  /// Why the last Connect failed or the connection was lost.
  const std::string& Error() const { return m_strError; }

  /// Calls a member of a service object and waits for the reply. Events that
  /// arrive meanwhile are queued. Without a connection, or when it is lost
  /// during the call, the reply carries 0x800706BA or 0x800706BE.
  CReply Invoke(uint32_t nHandle, EInvokeKind eKind, const std::string& strMember, std::vector<CValue> args = {});
  /// A method call or property read.
  CReply Get(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    return Invoke(nHandle, EInvokeKind::kGet, strMember, std::move(args));
  }
  /// A property write.
  CReply Put(uint32_t nHandle, const std::string& strMember, CValue value) {
    std::vector<CValue> args;
    args.push_back(std::move(value));
    return Invoke(nHandle, EInvokeKind::kPut, strMember, std::move(args));
  }
  /// Tells the service the client no longer uses an object handle (no
  /// reply). Releases wait and go together, ahead of the next request.
  void Release(uint32_t nHandle);
  /// A lookup (IsAheadMember) the caller expects to make soon: it leaves
  /// with the next request, and Invoke answers that lookup from its reply.
  /// One at a time; false while another is on its way or unused.
  bool SendAhead(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args);
  /// Gives up the lookup sent ahead; its object is released.
  void DropAhead();

  /// A descriptor that polls readable while an event may be waiting, for a
  /// message loop to wait on. Stays valid from construction to destruction.
  int EventFd() const { return m_epoll.Get(); }
  /// Takes the next event without blocking; false when none is there.
  bool PollEvent(CEvent& event);
  /// Waits up to nTimeoutMs (-1: without limit) for the next event.
  bool WaitEvent(CEvent& event, int nTimeoutMs);

 private:
  int32_t ConnectOnce(const std::string& strPath, int& nErrno);
  int32_t StartService(const std::string& strPath, const CServiceLinkOptions& options);
  int32_t Hello(const CServiceLinkOptions& options);
  bool Flush(int nTimeoutMs);
  /// Reads what has arrived; events go to the queue. With a request ID, stops
  /// when that reply arrives. False when the connection broke.
  bool Pump(uint32_t nWaitForRequest, CReply* pReply, int nTimeoutMs);
  /// Takes the complete frames of the input: 1 when the awaited reply came,
  /// 0 when it did not (yet), -1 when the connection broke.
  int TakeFrames(uint32_t nWaitForRequest, CReply* pReply);
  void Lost(const std::string& strWhy);
  void UpdateEventSignal();

  std::unique_ptr<CConnection> m_pConnection;
  CUniqueFd m_epoll;
  CUniqueFd m_eventSignal;
  /// Sends the releases that wait, in one message.
  void QueueReleases();
  uint32_t NextRequestId();

  std::deque<CEvent> m_events;
  std::vector<uint32_t> m_releases;
  CAheadRead m_ahead;
  std::string m_strSocketPath;
  std::string m_strError;
  uint32_t m_nNextRequestId = 1;
  int m_nCallTimeoutMs = 30000;
  bool m_bSignalled = false;
};

}  // namespace service_protocol
