#include "faxsvc/daemon/fax_daemon.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/monotonic_time.h"
#include "service_protocol/service_paths.h"
#include "faxsvc/service/service_log.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// How long a client that is being closed may take to read its last messages.
constexpr int64_t kCloseGraceMs = 2000;
// Connections taken in one turn of the loop, so a flood of them cannot
// starve the clients already served.
constexpr int kMaxAcceptsPerTurn = 64;
// How long accepting pauses after a failure that no turn of the loop cures.
constexpr int64_t kAcceptPauseMs = 1000;

// The sooner of a poll time-out (-1: none) and nMs from now.
int64_t Sooner(int64_t nTimeout, int64_t nMs) {
  if (nMs < 0) nMs = 0;
  return nTimeout < 0 || nMs < nTimeout ? nMs : nTimeout;
}
// How long one turn of the loop may run timers before it commits.
constexpr int64_t kMaxTurnMs = 5;
// How often changes that wait for the disk are tried again when nothing else happens.
constexpr int64_t kStoreRetryMs = 250;

}  // namespace

void CFaxDaemon::CClient::SendFrame(COutFrame frame) {
  if (bBroken) return;
  nHeldBytes += frame.strBytes.size();
  turnFrames.emplace_back(std::move(frame), true);
  // A client that reads nothing must not make the service hoard its events.
  if (Backlog() > kMaxClientBacklog) bBroken = true;
}

void CFaxDaemon::CClient::Release(uint64_t nDurableGroup) {
  while (!held.empty() && held.front().first <= nDurableGroup) {
    nHeldBytes -= held.front().second.strBytes.size();
    connection.Queue(std::move(held.front().second));
    held.pop_front();
  }
}

void CFaxDaemon::EndTurn(uint64_t nGroup, bool bCommitted) {
  // Nothing anybody hears leaves before what it may tell of is durable: a
  // frame of this turn waits for the turn's group, or for the last group
  // committed before, which may still be syncing. A group the store could
  // not take yet keeps its number, and what tells of it waits until it is
  // durable; a read that saw only committed groups need not.
  uint64_t nBefore = m_nLastCommitted;
  if (nGroup != 0) m_nLastGroup = nGroup;
  if (nGroup != 0 && bCommitted) m_nLastCommitted = nGroup;
  uint64_t nDurable = m_service.Batches().DurableGroup();
  for (auto& pClient : m_clients) {
    CClient& client = *pClient;
    for (auto& entry : client.turnFrames)
      client.held.emplace_back(entry.second ? m_nLastGroup : nBefore, std::move(entry.first));
    client.turnFrames.clear();
    client.Release(nDurable);
  }
}

CFaxDaemon::CFaxDaemon(CFaxService& service, CClock& clock)
    : m_service(service),
      m_clock(clock),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_epoll(epoll_create1(EPOLL_CLOEXEC)),
      m_spare(open("/dev/null", O_RDONLY | O_CLOEXEC)) {
  rlimit limit{};
  rlim_t nLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (nLimit == RLIM_INFINITY || nLimit > INT_MAX) nLimit = INT_MAX;
  m_nFirstReserved = static_cast<int>(nLimit) - kReservedDescriptors;
}

CFaxDaemon::~CFaxDaemon() {
  m_clients.clear();
  if (m_listener.IsValid() && m_bOwnsSocketFile) {
    // Remove the socket only if it is still the one this service made.
    struct stat info;
    if (lstat(m_strSocketPath.c_str(), &info) == 0 && info.st_ino == m_nSocketInode) unlink(m_strSocketPath.c_str());
  }
}

bool CFaxDaemon::Reserve(const std::string& strSocketPath, std::string& strError) {
  m_strSocketPath = strSocketPath;
  sockaddr_un address{};
  if (strSocketPath.empty() || strSocketPath.size() >= sizeof address.sun_path) {
    strError = "bad socket path \"" + strSocketPath + "\" (at most " + std::to_string(sizeof address.sun_path - 1) +
               " bytes)";
    return false;
  }
  std::string strDirectory = DirectoryOf(strSocketPath);
  if (!EnsurePrivateDirectory(strDirectory, strError)) {
    strError = "socket directory: " + strError;
    return false;
  }
  return m_socketLock.Acquire(strSocketPath + ".lock", strError);
}

bool CFaxDaemon::Listen(const std::string& strSocketPath, std::string& strError) {
  if ((!m_socketLock.IsHeld() || strSocketPath != m_strSocketPath) && !Reserve(strSocketPath, strError)) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The lock says no service listens here, so a socket file left behind is stale.
  struct stat info;
  if (lstat(strSocketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      strError = strSocketPath + " exists and is not a socket";
      return false;
    }
    unlink(strSocketPath.c_str());
  }
  m_listener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!m_listener.IsValid()) {
    strError = std::string("cannot create the socket: ") + std::strerror(errno);
    return false;
  }
  std::memcpy(address.sun_path, strSocketPath.data(), strSocketPath.size());
  mode_t nOldMask = umask(0177);
  int nResult = bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  int nErrno = errno;
  umask(nOldMask);
  if (nResult != 0) {
    strError = "cannot bind " + strSocketPath + ": " + std::strerror(nErrno);
    m_listener.Reset();
    return false;
  }
  if (chmod(strSocketPath.c_str(), 0600) != 0 || listen(m_listener.Get(), 128) != 0 ||
      lstat(strSocketPath.c_str(), &info) != 0) {
    strError = "cannot listen on " + strSocketPath + ": " + std::strerror(errno);
    m_listener.Reset();
    unlink(strSocketPath.c_str());
    return false;
  }
  m_nSocketInode = info.st_ino;
  m_bOwnsSocketFile = true;
  return true;
}

bool CFaxDaemon::Adopt(CUniqueFd listener, const std::string& strSocketPath, std::string& strError) {
  if (!m_socketLock.Acquire(strSocketPath + ".lock", strError)) return false;
  m_strSocketPath = strSocketPath;
  m_listener = std::move(listener);
  m_bOwnsSocketFile = false;
  return true;
}

void CFaxDaemon::Stop() {
  m_bStop = true;
  uint64_t nOne = 1;
  // Async-signal-safe; a full counter already wakes the loop.
  ssize_t n = write(m_wake.Get(), &nOne, sizeof nOne);
  (void)n;
}

void CFaxDaemon::Log(const char* szKind, const std::string& strText) {
  uint64_t nLeftOut = 0;
  if (!m_log.Allow(szKind, MonotonicMs(), nLeftOut)) return;
  LogLine(nLeftOut == 0 ? strText : strText + " (and " + std::to_string(nLeftOut) + " lines like it left out)");
}

void CFaxDaemon::Refuse(CUniqueFd socket, const std::string& strWhy) {
  CErrorMessage message;
  message.hr = kHrServerUnavailable;
  message.strDescription = strWhy;
  COutFrame frame;
  std::string strError;
  // One small frame on a new socket: it goes at once or not at all.
  if (EncodeError(message, frame, strError)) {
    ssize_t n = send(socket.Get(), frame.strBytes.data(), frame.strBytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)n;
  }
}

void CFaxDaemon::PauseAccepting() { m_nAcceptResumeAt = MonotonicMs() + kAcceptPauseMs; }

bool CFaxDaemon::ShedOne() {
  if (!m_spare.IsValid()) m_spare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!m_spare.IsValid()) {
    Log("descriptors", "out of file descriptors with " + std::to_string(m_clients.size()) +
                           " clients and no spare one: accepting pauses");
    PauseAccepting();
    return false;
  }
  // The spare's number is free for the moment it takes to tell the waiting
  // client why it is not served.
  m_spare.Reset();
  CUniqueFd socket(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  int nErrno = errno;
  bool bTaken = socket.IsValid();
  if (bTaken)
    Refuse(std::move(socket), "the fax service has no file descriptors left (" + std::to_string(m_clients.size()) +
                                  " connections are open); try again later");
  m_spare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (bTaken)
    Log("descriptors", "out of file descriptors with " + std::to_string(m_clients.size()) +
                           " clients: a new connection was turned away");
  // accept reports the limit before it looks for a waiting connection, so
  // finding none here is the usual end of a turn.
  if (!bTaken && (nErrno == EAGAIN || nErrno == EWOULDBLOCK) && m_spare.IsValid()) return false;
  if (!bTaken || !m_spare.IsValid()) {
    PauseAccepting();
    return false;
  }
  return true;
}

void CFaxDaemon::Accept() {
  for (int nTurn = 0; nTurn < kMaxAcceptsPerTurn; ++nTurn) {
    CUniqueFd socket(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.IsValid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EMFILE || errno == ENFILE) {
        if (ShedOne()) continue;
        return;
      }
      Log("accept", std::string("accept failed: ") + std::strerror(errno) + "; accepting pauses");
      PauseAccepting();
      return;
    }
    // accept gives the lowest free number, so one in the reserve means the
    // descriptors below it are all taken.
    if (socket.Get() >= m_nFirstReserved) {
      Log("descriptors", "out of file descriptors but the reserve with " + std::to_string(m_clients.size()) +
                             " clients: a new connection was turned away");
      Refuse(std::move(socket), "the fax service has no file descriptors left (" + std::to_string(m_clients.size()) +
                                    " connections are open); try again later");
      continue;
    }
    ucred credentials{};
    socklen_t nLength = sizeof credentials;
    if (getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &nLength) != 0) {
      Log("refuse", std::string("refusing a connection without credentials: ") + std::strerror(errno));
      continue;
    }
    if (credentials.uid != getuid()) {
      Log("refuse", "refusing a connection of user " + std::to_string(credentials.uid) + " (pid " +
                        std::to_string(credentials.pid) + "): the service serves user " + std::to_string(getuid()) +
                        " only");
      continue;
    }
    if (m_clients.size() >= kMaxClients) {
      std::string strWhy = std::to_string(kMaxClients) + " clients are connected";
      Log("refuse", "refusing a connection of pid " + std::to_string(credentials.pid) + ": " + strWhy);
      Refuse(std::move(socket), "the fax service is full: " + strWhy);
      continue;
    }
    size_t nOfPeer = 0;
    for (const auto& pClient : m_clients)
      if (pClient->nPid == credentials.pid && !pClient->bBroken && !pClient->bClosing) ++nOfPeer;
    if (nOfPeer >= kMaxClientsPerPeer) {
      std::string strWhy = "process " + std::to_string(credentials.pid) + " has " + std::to_string(nOfPeer) +
                           " connections open, the most one process may have";
      Log("refuse", "refusing a connection: " + strWhy);
      Refuse(std::move(socket), "the fax service refuses more connections: " + strWhy);
      continue;
    }
    std::string strName = "client " + std::to_string(m_nNextClient++) + " (pid " + std::to_string(credentials.pid) + ")";
    auto pClient = std::make_unique<CClient>(std::move(socket), strName, credentials.pid,
                                             MonotonicMs() + m_nHelloTimeoutMs);
    pClient->pSession = std::make_unique<CServerSession>(m_service, *pClient, strName);
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.ptr = pClient.get();
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, pClient->connection.Fd(), &entry);
    pClient->nWatched = EPOLLIN;
    m_clients.push_back(std::move(pClient));
  }
}

void CFaxDaemon::DropSilentClients(int64_t nNow) {
  for (auto& pClient : m_clients) {
    CClient& client = *pClient;
    if (client.bClosing || client.bBroken || client.pSession->HasSaidHello() || nNow < client.nHelloDeadline) continue;
    std::string strWhy = "no hello within " + std::to_string(m_nHelloTimeoutMs) + " ms";
    CErrorMessage message;
    message.hr = kHrInvalidArg;
    message.strDescription = strWhy;
    COutFrame out;
    std::string strEncodeError;
    if (EncodeError(message, out, strEncodeError)) client.SendFrame(std::move(out));
    CloseAfterOutput(client, strWhy);
  }
}

void CFaxDaemon::CloseAfterOutput(CClient& client, const std::string& strWhy) {
  if (client.bClosing) return;
  Log("drop", "dropping " + client.pSession->Peer() + ": " + strWhy);
  client.bClosing = true;
  client.nCloseDeadline = MonotonicMs() + kCloseGraceMs;
  // The client hears nothing more but what is queued now.
  m_service.Events().Unlisten(client.pSession.get());
}

void CFaxDaemon::Drop(CClient& client, const std::string& strWhy) {
  if (!strWhy.empty()) Log("drop", "dropping " + client.pSession->Peer() + ": " + strWhy);
  client.bBroken = true;
}

void CFaxDaemon::ReadFrom(CClient& client) {
  CConnection::EIo io = client.connection.Read();
  CFrame frame;
  while (!client.bClosing && !client.bBroken && client.connection.NextFrame(frame)) {
    std::string strError;
    size_t nFrames = client.turnFrames.size();
    if (!client.pSession->HandleFrame(frame, strError)) CloseAfterOutput(client, strError);
    // A call that changed nothing, in a turn that had changed nothing yet,
    // saw only earlier groups: its answer need not wait for this turn's sync.
    if (m_service.Batches().DurableWriteCount() == m_nTurnWrites)
      for (size_t i = nFrames; i < client.turnFrames.size(); ++i) client.turnFrames[i].second = false;
  }
  if (client.connection.HasFailed() && !client.bClosing) {
    // Framing is lost; say why, then go.
    CErrorMessage message;
    message.hr = static_cast<int32_t>(0x80070057u);
    message.strDescription = client.connection.Error();
    COutFrame out;
    std::string strEncodeError;
    if (EncodeError(message, out, strEncodeError)) client.SendFrame(std::move(out));
    CloseAfterOutput(client, client.connection.Error());
  }
  if (io == CConnection::EIo::kClosed) {
    // Nobody reads what would still be written.
    client.bBroken = true;
  } else if (io == CConnection::EIo::kError && !client.bClosing) {
    Drop(client, client.connection.Error());
  }
}

void CFaxDaemon::WatchListener() {
  bool bWatch = m_nAcceptResumeAt == 0;
  if (bWatch == m_bListenerWatched) return;
  epoll_event entry{};
  entry.events = bWatch ? static_cast<uint32_t>(EPOLLIN) : 0u;
  entry.data.ptr = &m_listener;
  epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, m_listener.Get(), &entry);
  m_bListenerWatched = bWatch;
}

bool CFaxDaemon::InputWaits() {
  epoll_event events[16];
  int n = epoll_wait(m_epoll.Get(), events, 16, 0);
  for (int i = 0; i < n; ++i)
    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) return true;
  return false;
}

void CFaxDaemon::Watch(CClient& client) {
  // Reading stops for a closing client; writing is watched only while the socket took less than was queued.
  uint32_t nEvents = (client.bClosing ? 0u : static_cast<uint32_t>(EPOLLIN)) |
                     (client.connection.HasOutput() ? static_cast<uint32_t>(EPOLLOUT) : 0u);
  if (nEvents == client.nWatched) return;
  epoll_event entry{};
  entry.events = nEvents;
  entry.data.ptr = &client;
  epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, client.connection.Fd(), &entry);
  client.nWatched = nEvents;
}

void CFaxDaemon::Run() {
  // The loop's own descriptors are told apart from the clients by their tags;
  // the listener's tag is its descriptor holder.
  static char wakeTag, syncerTag;
  void* const pListenerTag = &m_listener;
  for (auto [fd, pTag] : {std::pair<int, void*>{m_wake.Get(), &wakeTag}, std::pair<int, void*>{m_listener.Get(), pListenerTag},
                          std::pair<int, void*>{m_service.Batches().SyncerFd(), &syncerTag}}) {
    if (fd < 0) continue;
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.ptr = pTag;
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &entry);
  }
  for (CWatch& watch : m_watches) {
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.ptr = &watch;
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, watch.fd, &entry);
  }
  auto IsWatch = [this](void* pTag) {
    for (CWatch& watch : m_watches)
      if (pTag == &watch) return true;
    return false;
  };
  m_bListenerWatched = true;
  std::vector<epoll_event> events(64);
  while (!m_bStop) {
    int64_t nNow = MonotonicMs();
    if (m_nAcceptResumeAt != 0 && nNow >= m_nAcceptResumeAt) m_nAcceptResumeAt = 0;
    WatchListener();
    int64_t nTimeout = m_clock.MsUntilNextTimer();
    if (nTimeout > INT_MAX) nTimeout = INT_MAX;
    // A closing client is checked again soon, so its grace time is kept;
    // a client yet to say hello is dropped at its deadline.
    for (auto& pClient : m_clients) {
      if (pClient->bClosing) nTimeout = Sooner(nTimeout, 100);
      else if (!pClient->pSession->HasSaidHello()) nTimeout = Sooner(nTimeout, pClient->nHelloDeadline - nNow);
    }
    if (m_nAcceptResumeAt != 0) nTimeout = Sooner(nTimeout, m_nAcceptResumeAt - nNow);
    if (m_service.Batches().ChangesWait()) nTimeout = Sooner(nTimeout, kStoreRetryMs);
    int n = epoll_wait(m_epoll.Get(), events.data(), static_cast<int>(events.size()), static_cast<int>(nTimeout));
    if (n < 0 && errno != EINTR) {
      LogLine(std::string("epoll_wait failed: ") + std::strerror(errno));
      break;
    }
    // Everything this turn changes is committed together, and nothing a
    // client hears of it leaves before the commit is durable: a reply or
    // event is only written once what it tells is stored.
    m_service.Batches().OpenBatch();
    m_nTurnWrites = m_service.Batches().DurableWriteCount();
    bool bAccept = false;
    bool bServed = false;
    for (int i = 0; i < n; ++i) {
      void* pTag = events[i].data.ptr;
      if (pTag == &wakeTag || pTag == &syncerTag) {
        uint64_t nValue;
        ssize_t nRead = read(pTag == &wakeTag ? m_wake.Get() : m_service.Batches().SyncerFd(), &nValue, sizeof nValue);
        (void)nRead;
      } else if (pTag == pListenerTag) {
        bAccept = true;
      }
    }
    if (m_bStop) {
      m_service.Batches().CommitBatch();
      break;
    }
    for (int i = 0; i < n; ++i) {
      void* pTag = events[i].data.ptr;
      if (pTag == &wakeTag || pTag == &syncerTag || pTag == pListenerTag) continue;
      if (IsWatch(pTag)) {
        static_cast<CWatch*>(pTag)->onReadable();
        continue;
      }
      // Clients go only at the end of a turn, so the pointer is good.
      CClient& client = *static_cast<CClient*>(pTag);
      uint32_t nEvents = events[i].events;
      bServed = true;
      if (!client.bClosing && (nEvents & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadFrom(client);
      else if (client.bClosing && (nEvents & (EPOLLHUP | EPOLLERR))) client.bBroken = true;
    }
    m_clock.RunDueTimers();
    // Work that is due at once joins this turn's commit, unless a client
    // waits or was served: a burst then pays one sync for many faxes, and a
    // client is answered after one round of timers at most.
    int64_t nTurnEnd = MonotonicMs() + kMaxTurnMs;
    while (!bServed && m_clock.MsUntilNextTimer() == 0 && MonotonicMs() < nTurnEnd && !InputWaits())
      m_clock.RunDueTimers();
    uint64_t nGroup = 0;
    bool bSynced = m_service.Batches().OnSyncs();
    // A turn that served nobody (timers: a call's end, a routing) is told
    // only in events, which may wait a moment so that several such turns
    // share one sync. A served client is answered as soon as the log is
    // synced, and with nobody else to serve the loop syncs it itself: the
    // answers then leave in this turn, without waiting for the log's thread.
    ESync eSync = ESync::kLater;
    if (bServed) {
      bool bToSync = m_service.Batches().DurableWriteCount() != m_nTurnWrites || m_service.Batches().DurableGroup() < m_nLastCommitted;
      eSync = bToSync && !InputWaits() ? ESync::kHere : ESync::kAtOnce;
    }
    bool bCommitted = bSynced && m_service.Batches().CommitBatch(&nGroup, eSync);
    if (!bCommitted && !(bSynced && m_service.Batches().ChangesWait())) {
      // A sync failed, or a commit for another reason than the disk: what
      // the clients were told may not be stored, and the service's state
      // no longer matches the store. Go, so that the next start recovers
      // from what the store holds.
      LogLine("stopping: the state in memory and in the store differ");
      m_clients.clear();
      m_bFailed = true;
      break;
    }
    if (!bCommitted) {
      // The disk is full (or may not be written, or fails): the changes wait
      // in memory, and every turn tries them again.
      if (!m_bChangesWait) LogLine("the store cannot take the changes; they wait, and new work is refused: " + m_service.Batches().StoreError());
      m_bChangesWait = true;
    } else if (m_bChangesWait) {
      LogLine("the store took the changes that waited; new work is taken again");
      m_bChangesWait = false;
    }
    nNow = MonotonicMs();
    DropSilentClients(nNow);
    EndTurn(nGroup, bCommitted);
    for (auto it = m_clients.begin(); it != m_clients.end();) {
      CClient& client = **it;
      if (!client.bBroken && client.connection.HasOutput()) {
        CConnection::EIo io = client.connection.Write();
        if (io != CConnection::EIo::kOk) client.bBroken = true;
      }
      bool bDone = client.bBroken || (client.bClosing && (!client.HasOutput() || nNow > client.nCloseDeadline));
      if (bDone) {
        if (client.bBroken && !client.bClosing && client.Backlog() > kMaxClientBacklog)
          Log("drop", "dropping " + client.pSession->Peer() + ": it does not read its messages");
        epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, client.connection.Fd(), nullptr);
        it = m_clients.erase(it);
        // A descriptor is free again.
        m_nAcceptResumeAt = 0;
      } else {
        Watch(client);
        ++it;
      }
    }
    // Only now: the descriptors and places of the clients that went this
    // turn are free for the new ones.
    if (bAccept) Accept();
  }
}

}  // namespace faxsvc
