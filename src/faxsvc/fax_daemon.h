// The service's event loop: one thread, poll() over the listening socket,
// every client connection and the timers. Each connection is one server
// session; a client that breaks the protocol is dropped and the service goes on.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "faxsvc/clock.h"
#include "faxproto/connection.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/lock_file.h"
#include "faxsvc/log_limiter.h"
#include "faxsvc/server_session.h"
#include "faxproto/unique_fd.h"

namespace faxservice {

/// Bytes a client may leave unread (replies and events) before it is dropped.
inline constexpr size_t kMaxClientBacklog = 16 * 1024 * 1024;
/// Connections served at once; more are turned away.
inline constexpr size_t kMaxClients = 1000;
/// Connections one process may hold at once; more are turned away, so one
/// runaway program cannot lock every other client out.
inline constexpr size_t kMaxClientsPerPeer = 64;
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
  /// Ends Run at its next turn; safe from a signal handler or another thread.
  void Stop();
  /// How long a new connection may take to say hello (default kDefaultHelloTimeoutMs).
  void SetHelloTimeout(int64_t nMs) { m_nHelloTimeoutMs = nMs; }
  size_t ClientCount() const { return m_clients.size(); }

 private:
  struct CClient : public ISessionOutput {
    CClient(CUniqueFd socket, std::string strName, pid_t nPid, int64_t nHelloDeadline)
        : connection(std::move(socket)), strName(std::move(strName)), nPid(nPid), nHelloDeadline(nHelloDeadline) {}
    void SendFrame(COutFrame frame) override;
    CConnection connection;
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
  /// A log line of a kind that can come in floods, rate-limited.
  void Log(const char* szKind, const std::string& strText);
  void ReadFrom(CClient& client);
  void CloseAfterOutput(CClient& client, const std::string& strWhy);
  void Drop(CClient& client, const std::string& strWhy);

  CFaxService& m_service;
  CClock& m_clock;
  CUniqueFd m_listener;
  CUniqueFd m_wake;
  CLockFile m_socketLock;
  std::string m_strSocketPath;
  ino_t m_nSocketInode = 0;
  bool m_bOwnsSocketFile = false;
  std::list<std::unique_ptr<CClient>> m_clients;
  std::atomic<bool> m_bStop{false};
  uint64_t m_nNextClient = 1;
  /// Held open to be given up when accept meets the descriptor limit.
  CUniqueFd m_spare;
  /// Accepting pauses until then (monotonic ms; 0: it does not pause).
  int64_t m_nAcceptResumeAt = 0;
  int64_t m_nHelloTimeoutMs = kDefaultHelloTimeoutMs;
  CLogLimiter m_log;
};

}  // namespace faxservice
