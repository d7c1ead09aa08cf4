#include "faxsvc/fax_daemon.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <vector>

#include "faxproto/service_paths.h"

namespace faxservice {

namespace {

int64_t NowMonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// How long a client that is being closed may take to read its last messages.
constexpr int64_t kCloseGraceMs = 2000;
// How long one turn of the loop may run timers before it commits.
constexpr int64_t kMaxTurnMs = 5;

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

void CFaxDaemon::EndTurn(uint64_t nGroup) {
  uint64_t nDurable = m_service.DurableGroup();
  for (auto& pClient : m_clients) {
    CClient& client = *pClient;
    for (auto& entry : client.turnFrames) client.held.emplace_back(entry.second ? nGroup : 0, std::move(entry.first));
    client.turnFrames.clear();
    client.Release(nDurable);
  }
}

CFaxDaemon::CFaxDaemon(CFaxService& service, CClock& clock)
    : m_service(service),
      m_clock(clock),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_epoll(epoll_create1(EPOLL_CLOEXEC)) {}

CFaxDaemon::~CFaxDaemon() {
  m_clients.clear();
  if (m_listener.IsValid()) {
    // Remove the socket only if it is still the one this service made.
    struct stat info;
    if (lstat(m_strSocketPath.c_str(), &info) == 0 && info.st_ino == m_nSocketInode) unlink(m_strSocketPath.c_str());
  }
}

bool CFaxDaemon::Listen(const std::string& strSocketPath, std::string& strError) {
  m_strSocketPath = strSocketPath;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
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
  if (!m_socketLock.Acquire(strSocketPath + ".lock", strError)) return false;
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
  return true;
}

void CFaxDaemon::Stop() {
  m_bStop = true;
  uint64_t nOne = 1;
  // Async-signal-safe; a full counter already wakes the loop.
  ssize_t n = write(m_wake.Get(), &nOne, sizeof nOne);
  (void)n;
}

void CFaxDaemon::Accept() {
  for (;;) {
    CUniqueFd socket(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.IsValid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) LogLine(std::string("accept failed: ") + std::strerror(errno));
      return;
    }
    ucred credentials{};
    socklen_t nLength = sizeof credentials;
    if (getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &nLength) != 0) {
      LogLine(std::string("refusing a connection without credentials: ") + std::strerror(errno));
      continue;
    }
    if (credentials.uid != getuid()) {
      LogLine("refusing a connection of user " + std::to_string(credentials.uid) + " (pid " +
              std::to_string(credentials.pid) + "): the service serves user " + std::to_string(getuid()) + " only");
      continue;
    }
    if (m_clients.size() >= kMaxClients) {
      LogLine("refusing a connection of pid " + std::to_string(credentials.pid) + ": " + std::to_string(kMaxClients) +
              " clients are connected");
      continue;
    }
    std::string strName = "client " + std::to_string(m_nNextClient++) + " (pid " + std::to_string(credentials.pid) + ")";
    auto pClient = std::make_unique<CClient>(std::move(socket), strName);
    pClient->pSession = std::make_unique<CServerSession>(m_service, *pClient, strName);
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.ptr = pClient.get();
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, pClient->connection.Fd(), &entry);
    pClient->nWatched = EPOLLIN;
    m_clients.push_back(std::move(pClient));
  }
}

void CFaxDaemon::CloseAfterOutput(CClient& client, const std::string& strWhy) {
  if (client.bClosing) return;
  LogLine("dropping " + client.pSession->Peer() + ": " + strWhy);
  client.bClosing = true;
  client.nCloseDeadline = NowMonotonicMs() + kCloseGraceMs;
  // The client hears nothing more but what is queued now.
  m_service.Unlisten(client.pSession.get());
}

void CFaxDaemon::Drop(CClient& client, const std::string& strWhy) {
  if (!strWhy.empty()) LogLine("dropping " + client.pSession->Peer() + ": " + strWhy);
  client.bBroken = true;
}

void CFaxDaemon::ReadFrom(CClient& client) {
  CConnection::EIo io = client.connection.Read();
  CFrame frame;
  while (!client.bClosing && !client.bBroken && client.connection.NextFrame(frame)) {
    std::string strError;
    size_t nFrames = client.turnFrames.size();
    uint64_t nWrites = m_service.DurableWriteCount();
    if (!client.pSession->HandleFrame(frame, strError)) CloseAfterOutput(client, strError);
    // A call that changed nothing durable is answered without waiting for a sync.
    if (m_service.DurableWriteCount() == nWrites)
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
  // The loop's own descriptors are told apart from the clients by their tags.
  static char wakeTag, listenerTag, syncerTag;
  for (auto [fd, pTag] : {std::pair{m_wake.Get(), &wakeTag}, std::pair{m_listener.Get(), &listenerTag},
                          std::pair{m_service.SyncerFd(), &syncerTag}}) {
    if (fd < 0) continue;
    epoll_event entry{};
    entry.events = EPOLLIN;
    entry.data.ptr = pTag;
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &entry);
  }
  std::vector<epoll_event> events(64);
  while (!m_bStop) {
    int64_t nTimeout = m_clock.MsUntilNextTimer();
    if (nTimeout > INT_MAX) nTimeout = INT_MAX;
    // A closing client is checked again soon, so its grace time is kept.
    for (auto& pClient : m_clients)
      if (pClient->bClosing && (nTimeout < 0 || nTimeout > 100)) nTimeout = 100;
    int n = epoll_wait(m_epoll.Get(), events.data(), static_cast<int>(events.size()), static_cast<int>(nTimeout));
    if (n < 0 && errno != EINTR) {
      LogLine(std::string("epoll_wait failed: ") + std::strerror(errno));
      break;
    }
    // Everything this turn changes is committed together, and nothing a
    // client hears of it leaves before the commit: a reply or event is only
    // written once what it tells is stored.
    m_service.OpenBatch();
    bool bAccept = false;
    bool bServed = false;
    for (int i = 0; i < n; ++i) {
      void* pTag = events[i].data.ptr;
      if (pTag == &wakeTag || pTag == &syncerTag) {
        uint64_t nValue;
        ssize_t nRead = read(pTag == &wakeTag ? m_wake.Get() : m_service.SyncerFd(), &nValue, sizeof nValue);
        (void)nRead;
      } else if (pTag == &listenerTag) {
        bAccept = true;
      }
    }
    if (m_bStop) {
      m_service.CommitBatch();
      break;
    }
    for (int i = 0; i < n; ++i) {
      void* pTag = events[i].data.ptr;
      if (pTag == &wakeTag || pTag == &syncerTag || pTag == &listenerTag) continue;
      // Clients go only at the end of a turn, so the pointer is good.
      CClient& client = *static_cast<CClient*>(pTag);
      uint32_t nEvents = events[i].events;
      bServed = true;
      if (!client.bClosing && (nEvents & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadFrom(client);
      else if (client.bClosing && (nEvents & (EPOLLHUP | EPOLLERR))) client.bBroken = true;
    }
    if (bAccept) Accept();
    m_clock.RunDueTimers();
    // Work that is due at once joins this turn's commit, unless a client
    // waits or was served: a burst then pays one sync for many faxes, and a
    // client is answered after one round of timers at most.
    int64_t nTurnEnd = NowMonotonicMs() + kMaxTurnMs;
    while (!bServed && m_clock.MsUntilNextTimer() == 0 && NowMonotonicMs() < nTurnEnd && !InputWaits())
      m_clock.RunDueTimers();
    uint64_t nGroup = 0;
    if (!m_service.OnSyncs() || !m_service.CommitBatch(&nGroup)) {
      // What the clients were told this turn is not stored, and the service's
      // state no longer matches the store: go, so that the next start
      // recovers from what the store holds.
      LogLine("stopping: the state in memory and in the store differ");
      m_clients.clear();
      m_bFailed = true;
      break;
    }
    EndTurn(nGroup);
    int64_t nNow = NowMonotonicMs();
    for (auto it = m_clients.begin(); it != m_clients.end();) {
      CClient& client = **it;
      if (!client.bBroken && client.connection.HasOutput()) {
        CConnection::EIo io = client.connection.Write();
        if (io != CConnection::EIo::kOk) client.bBroken = true;
      }
      bool bDone = client.bBroken || (client.bClosing && (!client.connection.HasOutput() || nNow > client.nCloseDeadline));
      if (bDone) {
        if (client.bBroken && !client.bClosing && client.Backlog() > kMaxClientBacklog)
          LogLine("dropping " + client.pSession->Peer() + ": it does not read its messages");
        epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, client.connection.Fd(), nullptr);
        it = m_clients.erase(it);
      } else {
        Watch(client);
        ++it;
      }
    }
  }
}

}  // namespace faxservice
