// The service's event loop: one thread, epoll over the listening socket,
// every client connection and the timers. Each connection is one server
// session; a client that breaks the protocol is dropped and the service goes on.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "faxsvc/clock.h"
#include "faxproto/connection.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/lock_file.h"
#include "faxsvc/server_session.h"
#include "faxproto/unique_fd.h"

namespace faxservice {

/// Bytes a client may leave unread (replies and events) before it is dropped.
inline constexpr size_t kMaxClientBacklog = 16 * 1024 * 1024;
/// Connections served at once; more are turned away.
inline constexpr size_t kMaxClients = 1000;

class CFaxDaemon {
 public:
  CFaxDaemon(CFaxService& service, CClock& clock);
  ~CFaxDaemon();
  CFaxDaemon(const CFaxDaemon&) = delete;
  CFaxDaemon& operator=(const CFaxDaemon&) = delete;

  /// Checks that the socket's directory is private, takes the socket's lock,
  /// replaces a stale socket file and listens (mode 0600). False with strError.
  bool Listen(const std::string& strSocketPath, std::string& strError);
  /// Serves clients until Stop().
  void Run();
  /// Ends Run at its next turn; safe from a signal handler or another thread.
  void Stop();
  size_t ClientCount() const { return m_clients.size(); }
  /// Whether Run ended because the store could not commit.
  bool Failed() const { return m_bFailed; }

 private:
  struct CClient : public ISessionOutput {
    CClient(CUniqueFd socket, std::string strName) : connection(std::move(socket)), strName(std::move(strName)) {}
    void SendFrame(COutFrame frame) override;
    /// Bytes of frames not yet written, held ones included.
    size_t Backlog() const { return connection.OutputSize() + nHeldBytes; }
    /// Queues the held frames whose group is durable.
    void Release(uint64_t nDurableGroup);
    CConnection connection;
    /// Frames of this turn, and whether each tells of a change that must be
    /// durable first (a reply to a call that changed nothing need not wait).
    std::vector<std::pair<COutFrame, bool>> turnFrames;
    /// Frames that wait for the sync of their group, in order.
    std::deque<std::pair<uint64_t, COutFrame>> held;
    size_t nHeldBytes = 0;
    /// The epoll events watched for the client's socket.
    uint32_t nWatched = 0;
    std::unique_ptr<CServerSession> pSession;
    std::string strName;
    /// No more input is read; the client goes once its output is written.
    bool bClosing = false;
    int64_t nCloseDeadline = 0;
    /// The connection is beyond saving; it goes at once.
    bool bBroken = false;
  };

  void Accept();
  /// Moves the frames of the turn behind those that wait, or out when nothing waits.
  void EndTurn(uint64_t nGroup);
  /// Whether a client, the listener or the syncer has input now.
  bool InputWaits();
  /// Watches the client's socket for what the client needs now.
  void Watch(CClient& client);
  void ReadFrom(CClient& client);
  void CloseAfterOutput(CClient& client, const std::string& strWhy);
  void Drop(CClient& client, const std::string& strWhy);

  CFaxService& m_service;
  CClock& m_clock;
  CUniqueFd m_listener;
  CUniqueFd m_wake;
  CUniqueFd m_epoll;
  CLockFile m_socketLock;
  std::string m_strSocketPath;
  ino_t m_nSocketInode = 0;
  std::list<std::unique_ptr<CClient>> m_clients;
  std::atomic<bool> m_bStop{false};
  bool m_bFailed = false;
  uint64_t m_nNextClient = 1;
};

}  // namespace faxservice
