// The service's event loop: one thread, epoll over the listening socket,
// every client connection and the timers. Each connection is one server
// session; a client that breaks the protocol is dropped and the service goes on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "faxsvc/time/clock.h"
#include "service_protocol/connection.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/lock_file.h"
#include "faxsvc/daemon/log_limiter.h"
#include "faxsvc/objects/server_session.h"
#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// Bytes a client may leave unread (replies and events) before it is dropped.
inline constexpr size_t kMaxClientBacklog = 16 * 1024 * 1024;
/// Connections served at once; more are turned away.
inline constexpr size_t kMaxClients = 1000;
/// Connections one process may hold at once; more are turned away, so one
/// runaway program cannot lock every other client out.
inline constexpr size_t kMaxClientsPerPeer = 64;
/// Descriptors kept free for the service's own work (the store, images, a
/// transfer's files): a connection that would leave fewer is turned away.
inline constexpr int kReservedDescriptors = 16;
/// How long a new connection may take to say hello before it is dropped.
inline constexpr int64_t kDefaultHelloTimeoutMs = 5000;

class CFaxDaemon {
 public:
  CFaxDaemon(CFaxService& service, CClock& clock);
  ~CFaxDaemon();
  CFaxDaemon(const CFaxDaemon&) = delete;
  CFaxDaemon& operator=(const CFaxDaemon&) = delete;

  /// Checks that the socket's directory is private and takes the socket's
  /// lock, so a service that loses the race for a socket goes before it
  /// touches any state. False with strError.
  bool Reserve(const std::string& strSocketPath, std::string& strError);
  /// Reserves the socket (unless done), replaces a stale socket file and
  /// listens (mode 0600). False with strError.
  bool Listen(const std::string& strSocketPath, std::string& strError);
  /// Serves on a listening socket that a service manager passed (checked with
  /// CheckPassedSocket): takes the socket's lock, and leaves the socket file
  /// to the manager, which goes on listening on it once the service ends.
  bool Adopt(CUniqueFd listener, const std::string& strSocketPath, std::string& strError);
  /// Serves clients until Stop().
  void Run();
  /// While Run serves: calls onReadable in the turn the descriptor becomes
  /// readable, with the turn's changes (the network line's events).
  void WatchFd(int fd, std::function<void()> onReadable) { m_watches.push_back(CWatch{fd, std::move(onReadable)}); }
  /// Ends Run at its next turn; safe from a signal handler or another thread.
  void Stop();
  /// How long a new connection may take to say hello (default kDefaultHelloTimeoutMs).
  void SetHelloTimeout(int64_t nMs) { m_nHelloTimeoutMs = nMs; }
  /// Whether Run ended because the store could not sync, or commit for
  /// another reason than its disk (changes that the disk refuses wait).
  bool Failed() const { return m_bFailed; }

 private:
  struct CClient : public ISessionOutput {
    CClient(CUniqueFd socket, std::string strName, pid_t nPid, int64_t nHelloDeadline)
        : connection(std::move(socket)), strName(std::move(strName)), nPid(nPid), nHelloDeadline(nHelloDeadline) {}
    void SendFrame(COutFrame frame) override;
    /// Bytes of frames not yet written, held ones included.
    size_t Backlog() const { return connection.OutputSize() + nHeldBytes; }
    /// Whether anything is still to be written, held frames included.
    bool HasOutput() const { return connection.HasOutput() || !held.empty() || !turnFrames.empty(); }
    /// Queues the held frames whose group is durable.
    void Release(uint64_t nDurableGroup);
    CConnection connection;
    /// Frames of this turn, and whether each may tell of what this turn
    /// changed (else only of what earlier turns committed: the reply to a
    /// call that changed nothing, in a turn that had changed nothing before it).
    std::vector<std::pair<COutFrame, bool>> turnFrames;
    /// Frames that wait for the sync of their group, in order.
    std::deque<std::pair<uint64_t, COutFrame>> held;
    size_t nHeldBytes = 0;
    /// The epoll events watched for the client's socket.
    uint32_t nWatched = 0;
    std::unique_ptr<CServerSession> pSession;
    std::string strName;
    pid_t nPid;
    /// When a client that has not said hello by then is dropped.
    int64_t nHelloDeadline;
    /// No more input is read; the client goes once its output is written.
    bool bClosing = false;
    int64_t nCloseDeadline = 0;
    /// The connection is beyond saving; it goes at once.
    bool bBroken = false;
  };

  void Accept();
  /// Out of descriptors: takes one waiting connection with the spare
  /// descriptor and turns it away. False when no connection waits or
  /// accepting had to pause.
  bool ShedOne();
  /// Says why on a connection that is not served, and closes it.
  void Refuse(CUniqueFd socket, const std::string& strWhy);
  /// No accepting for a while (or until a client goes): a listener that
  /// stays readable while accept fails would spin the loop.
  void PauseAccepting();
  void DropSilentClients(int64_t nNow);
  /// The listener is watched only while accepting does not pause.
  void WatchListener();
  /// A log line of a kind that can come in floods, rate-limited.
  void Log(const char* szKind, const std::string& strText);
  /// Moves the frames of the turn behind those that wait for their group, or
  /// out when nothing waits; nGroup is the group the turn committed (0: none),
  /// or, bCommitted false, the group its changes wait to be.
  void EndTurn(uint64_t nGroup, bool bCommitted);
  /// Whether a client, the listener or the syncer has input now.
  bool InputWaits();
  /// Watches the client's socket for what the client needs now.
  void Watch(CClient& client);
  void ReadFrom(CClient& client);
  void CloseAfterOutput(CClient& client, const std::string& strWhy);
  void Drop(CClient& client, const std::string& strWhy);

  struct CWatch {
    int fd;
    std::function<void()> onReadable;
  };

  CFaxService& m_service;
  CClock& m_clock;
  std::vector<CWatch> m_watches;
  CUniqueFd m_listener;
  CUniqueFd m_wake;
  CUniqueFd m_epoll;
  CLockFile m_socketLock;
  std::string m_strSocketPath;
  ino_t m_nSocketInode = 0;
  bool m_bOwnsSocketFile = false;
  std::list<std::unique_ptr<CClient>> m_clients;
  std::atomic<bool> m_bStop{false};
  bool m_bFailed = false;
  uint64_t m_nNextClient = 1;
  /// Held open to be given up when accept meets the descriptor limit.
  CUniqueFd m_spare;
  /// Accepting pauses until then (monotonic ms; 0: it does not pause).
  int64_t m_nAcceptResumeAt = 0;
  bool m_bListenerWatched = false;
  /// The last group of changes (committed or waiting), the last committed,
  /// and the durable writes counted when the turn began.
  uint64_t m_nLastGroup = 0;
  uint64_t m_nLastCommitted = 0;
  /// Changes wait for the store (logged once per episode).
  bool m_bChangesWait = false;
  uint64_t m_nTurnWrites = 0;
  int64_t m_nHelloTimeoutMs = kDefaultHelloTimeoutMs;
  /// Descriptor numbers from here on are the reserve (RLIMIT_NOFILE less kReservedDescriptors).
  int m_nFirstReserved;
  CLogLimiter m_log;
};

}  // namespace faxsvc
