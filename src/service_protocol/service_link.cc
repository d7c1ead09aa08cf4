#include "service_protocol/service_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service_protocol/connection.h"
#include "service_protocol/fax_codes.h"
#include "service_protocol/monotonic_time.h"
#include "service_protocol/service_paths.h"
#include "service_protocol/service_record.h"

namespace service_protocol {

namespace {

// Milliseconds left until a deadline (-1 deadline: without limit).
int Remaining(int64_t nDeadline) {
  if (nDeadline < 0) return -1;
  int64_t nLeft = nDeadline - MonotonicMs();
  return nLeft > 0 ? static_cast<int>(nLeft) : 0;
}

// Whether a service holds the socket's lock: it serves the socket, or is
// on its way to it.
bool IsSocketLockHeld(const std::string& strSocketPath) {
  CUniqueFd lock(open((strSocketPath + ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock.IsValid()) return false;
  if (flock(lock.Get(), LOCK_SH | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

// Releases sent together at the most; kMaxReleasePerMessage is the protocol's limit.
constexpr size_t kReleaseBatch = 256;

CReply ErrorReply(int32_t hr, const std::string& strDescription) {
  CReply reply;
  reply.hr = hr;
  reply.strDescription = strDescription;
  return reply;
}

}  // namespace

CServiceLink::CServiceLink()
    : m_epoll(epoll_create1(EPOLL_CLOEXEC)), m_eventSignal(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event entry{};
  entry.events = EPOLLIN;
  entry.data.fd = m_eventSignal.Get();
  epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_eventSignal.Get(), &entry);
}

CServiceLink::~CServiceLink() { Disconnect(); }

bool CServiceLink::IsConnected() const { return m_pConnection != nullptr; }

int32_t CServiceLink::ConnectOnce(const std::string& strPath, int& nErrno) {
  nErrno = 0;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (strPath.size() >= sizeof address.sun_path) {
    m_strError = "socket path is too long: " + strPath;
    return kHrServerUnavailable;
  }
  std::memcpy(address.sun_path, strPath.data(), strPath.size());
  CUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.IsValid()) {
    nErrno = errno;
    m_strError = std::string("cannot create a socket: ") + std::strerror(errno);
    return kHrServerUnavailable;
  }
  int nResult;
  do {
    nResult = ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (nResult != 0 && errno == EINTR);
  if (nResult != 0) {
    nErrno = errno;
    m_strError = "cannot connect to the fax service at " + strPath + ": " + std::strerror(errno);
    return kHrServerUnavailable;
  }
  m_pConnection = std::make_unique<CConnection>(std::move(socket));
  m_pConnection->SetBlocking(m_nCallTimeoutMs);
  epoll_event entry{};
  entry.events = EPOLLIN;
  entry.data.fd = m_pConnection->Fd();
  epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_pConnection->Fd(), &entry);
  return kHrOk;
}

int32_t CServiceLink::Connect(const std::string& strSocketPath, const CServiceLinkOptions& options) {
  Disconnect();
  m_strError.clear();
  m_nCallTimeoutMs = options.nCallTimeoutMs;
  m_strSocketPath = strSocketPath.empty() ? DefaultSocketPath() : strSocketPath;
  int nErrno = 0;
  int32_t hr = ConnectOnce(m_strSocketPath, nErrno);
  if (hr != kHrOk) {
    // Refused entry to the socket's directory: most likely another user made
    // it (the /tmp fallback is open to that), and saying so helps more than
    // "Permission denied".
    std::string strDirectoryError;
    if ((nErrno == EACCES || nErrno == EPERM) && !CheckSocketDirectory(DirectoryOf(m_strSocketPath), strDirectoryError)) {
      m_strError = "cannot reach the fax service at " + m_strSocketPath + ": " + strDirectoryError;
      return hr;
    }
    bool bNobodyListens = nErrno == ENOENT || nErrno == ECONNREFUSED;
    if (!bNobodyListens || !options.bStartOnDemand) return hr;
    hr = StartService(m_strSocketPath, options);
    if (hr != kHrOk) return hr;
  }
  // A socket in a directory others can write could be anybody's.
  std::string strDirectoryError;
  if (!CheckSocketDirectory(DirectoryOf(m_strSocketPath), strDirectoryError)) {
    Disconnect();
    m_strError = "refusing the fax service socket: " + strDirectoryError;
    return kHrServerUnavailable;
  }
  return Hello(options);
}

int32_t CServiceLink::StartService(const std::string& strPath, const CServiceLinkOptions& options) {
  std::string strFindError;
  std::string strNamed = FindServiceBinary(
      options.strServiceBinary.empty() ? ServiceBinaryCandidates() : std::vector<std::string>{options.strServiceBinary},
      strFindError);
  if (strNamed.empty()) {
    m_strError = "the fax service is not running and cannot be started: " + strFindError;
    return kHrServerUnavailable;
  }
  // A program that somebody else could have put or changed there would run
  // as this user (root, perhaps) and see every fax.
  std::string strBinary, strWhy;
  if (!CheckTrustedProgram(strNamed, strBinary, strWhy)) {
    m_strError = "the fax service is not running and will not be started: " + strWhy;
    return kHrServerUnavailable;
  }
  // The service refuses a socket directory others can enter; say so now
  // rather than after the start time-out.
  std::string strDirectory = DirectoryOf(strPath);
  std::string strDirectoryError;
  if (access(strDirectory.c_str(), F_OK) == 0 && !CheckSocketDirectory(strDirectory, strDirectoryError)) {
    m_strError = "the fax service cannot serve on " + strPath + ": " + strDirectoryError;
    return kHrServerUnavailable;
  }
  // The service that last served the socket is the one to start again, on
  // its store: a service on the default store would be a second one.
  std::vector<std::string> recorded;
  bool bRecorded = false;
  std::string strRecordError;
  if (!ReadServiceRecord(strPath, recorded, bRecorded, strRecordError)) {
    m_strError = "the fax service is not running and will not be started: " + strRecordError;
    return kHrServerUnavailable;
  }
  int readyPipe[2];
  if (pipe2(readyPipe, O_CLOEXEC) != 0) {
    m_strError = std::string("cannot start the fax service: ") + std::strerror(errno);
    return kHrServerUnavailable;
  }
  CUniqueFd readEnd(readyPipe[0]);
  CUniqueFd writeEnd(readyPipe[1]);
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are made.
  const int kReadyFd = 3;
  std::string strReadyFd = std::to_string(kReadyFd);
  std::vector<std::string> args = {strBinary, "run", "--socket", strPath, "--ready-fd", strReadyFd};
  args.insert(args.end(), recorded.begin(), recorded.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    m_strError = std::string("cannot start the fax service: ") + std::strerror(errno);
    return kHrServerUnavailable;
  }
  if (pid == 0) {
    // The service must outlive this process and its terminal: a new session,
    // and a second fork so that it is nobody's child here.
    setsid();
    if (fork() != 0) _exit(0);
    int nNull = open("/dev/null", O_RDWR);
    if (nNull >= 0) {
      dup2(nNull, 0);
      dup2(nNull, 1);
      dup2(nNull, 2);
    }
    if (writeEnd.Get() == kReadyFd) {
      fcntl(kReadyFd, F_SETFD, 0);
    } else if (dup2(writeEnd.Get(), kReadyFd) < 0) {
      _exit(126);
    }
    // Nothing else of this process may leak into the service.
    close_range(kReadyFd + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(argv[0], argv.data());
    _exit(127);
  }
  writeEnd.Reset();
  int nStatus = 0;
  while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }

  // The service writes one byte once it listens. One that fails writes its
  // error line instead, and the pipe ends when it is gone.
  int64_t nDeadline = MonotonicMs() + options.nStartTimeoutMs;
  pollfd entry{readEnd.Get(), POLLIN, 0};
  bool bReady = false;
  bool bEnded = false;
  std::string strFailure;
  while (!bReady && !bEnded) {
    int n = poll(&entry, 1, Remaining(nDeadline));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buffer[512];
    ssize_t nRead = read(readEnd.Get(), buffer, sizeof buffer);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead <= 0) {
      bEnded = true;
    } else if (strFailure.empty() && buffer[0] == 1) {
      bReady = true;
    } else if (strFailure.size() < 4096) {
      strFailure.append(buffer, static_cast<size_t>(nRead));
    }
  }
  // A service that lost the race for the socket to another one that is on
  // its way to listening fails too; only when nobody holds the socket does
  // its failure stand.
  if (bEnded && !IsSocketLockHeld(strPath)) {
    std::string strLine = strFailure.substr(0, strFailure.find('\n'));
    if (strLine.rfind("faxsvc: ", 0) == 0) strLine.erase(0, 8);
    m_strError = strLine.empty() ? "the fax service ended before it listened on " + strPath
                                 : "the fax service did not start: " + strLine;
    return kHrServerUnavailable;
  }
  int nErrno = 0;
  for (;;) {
    if (ConnectOnce(strPath, nErrno) == kHrOk) return kHrOk;
    if (Remaining(nDeadline) == 0) break;
    // Only reached when the started service lost the race and the winner is
    // still on its way to listening.
    poll(nullptr, 0, 20);
  }
  m_strError = "the fax service did not start listening on " + strPath + " within " +
               std::to_string(options.nStartTimeoutMs) + " ms";
  return kHrServerUnavailable;
}

int32_t CServiceLink::Hello(const CServiceLinkOptions& options) {
  CHello hello;
  hello.strClientName = options.strClientName;
  COutFrame frame;
  std::string strError;
  if (!EncodeHello(hello, frame, strError)) {
    Lost("cannot say hello: " + strError);
    return kHrServerUnavailable;
  }
  m_pConnection->Queue(std::move(frame));
  int64_t nDeadline = MonotonicMs() + options.nStartTimeoutMs;
  // A service that turns a connection away says why and closes it at once,
  // perhaps before the hello is written; what it said still counts.
  bool bClosed = false;
  while (m_pConnection->HasOutput()) {
    CConnection::EIo io = m_pConnection->Write();
    if (io == CConnection::EIo::kClosed) {
      bClosed = m_pConnection->Read() != CConnection::EIo::kError;
      break;
    }
    if (io == CConnection::EIo::kError) {
      Lost(m_pConnection->Error());
      return kHrServerUnavailable;
    }
    if (!m_pConnection->HasOutput()) break;
    pollfd entry{m_pConnection->Fd(), POLLOUT, 0};
    int n = poll(&entry, 1, Remaining(nDeadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      Lost("the fax service does not take the hello");
      return kHrServerUnavailable;
    }
  }
  for (;;) {
    CFrame reply;
    if (m_pConnection->NextFrame(reply)) {
      if (reply.eKind == EMessageKind::kError) {
        CErrorMessage error;
        Lost(DecodeError(reply, error, strError) ? "the fax service refused the connection: " + error.strDescription
                                                 : "malformed error message: " + strError);
        return kHrServerUnavailable;
      }
      CHelloReply helloReply;
      if (!DecodeHelloReply(reply, helloReply, strError)) {
        Lost("malformed hello reply: " + strError);
        return kHrServerUnavailable;
      }
      if (helloReply.hr != kHrOk) {
        Lost("the fax service refused the connection: " + helloReply.strDescription);
        return kHrServerUnavailable;
      }
      if (bClosed) {
        Lost("the fax service closed the connection");
        return kHrServerUnavailable;
      }
      return kHrOk;
    }
    if (m_pConnection->HasFailed()) {
      Lost(m_pConnection->Error());
      return kHrServerUnavailable;
    }
    if (bClosed) {
      Lost("the fax service closed the connection");
      return kHrServerUnavailable;
    }
    pollfd entry{m_pConnection->Fd(), POLLIN, 0};
    int n = poll(&entry, 1, Remaining(nDeadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      Lost("the fax service did not answer the hello");
      return kHrServerUnavailable;
    }
    CConnection::EIo io = m_pConnection->Read();
    if (io == CConnection::EIo::kError && !m_pConnection->HasFailed()) {
      Lost(m_pConnection->Error());
      return kHrServerUnavailable;
    }
    // Frames that came before the close are taken first.
    if (io == CConnection::EIo::kClosed) bClosed = true;
  }
}

void CServiceLink::Disconnect() {
  // Closing the connection frees every object anyway.
  m_releases.clear();
  m_ahead.Reset();
  if (m_pConnection != nullptr) {
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, m_pConnection->Fd(), nullptr);
    m_pConnection.reset();
  }
  m_events.clear();
  UpdateEventSignal();
}

void CServiceLink::Lost(const std::string& strWhy) {
  m_strError = strWhy;
  m_releases.clear();
  m_ahead.Reset();
  if (m_pConnection != nullptr) {
    epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, m_pConnection->Fd(), nullptr);
    m_pConnection.reset();
  }
  // Events already received stay readable.
  UpdateEventSignal();
}

void CServiceLink::UpdateEventSignal() {
  if (!m_events.empty() && !m_bSignalled) {
    uint64_t nOne = 1;
    if (write(m_eventSignal.Get(), &nOne, sizeof nOne) == sizeof nOne) m_bSignalled = true;
  } else if (m_events.empty() && m_bSignalled) {
    uint64_t nValue;
    if (read(m_eventSignal.Get(), &nValue, sizeof nValue) == sizeof nValue) m_bSignalled = false;
  }
}

bool CServiceLink::Flush(int nTimeoutMs) {
  int64_t nDeadline = nTimeoutMs < 0 ? -1 : MonotonicMs() + nTimeoutMs;
  while (m_pConnection != nullptr && m_pConnection->HasOutput()) {
    CConnection::EIo io = m_pConnection->Write();
    if (io != CConnection::EIo::kOk) {
      Lost(io == CConnection::EIo::kClosed ? "the fax service closed the connection" : m_pConnection->Error());
      return false;
    }
    if (!m_pConnection->HasOutput()) break;
    pollfd entry{m_pConnection->Fd(), POLLOUT, 0};
    int n = poll(&entry, 1, Remaining(nDeadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      Lost("the fax service does not take the request");
      return false;
    }
  }
  return m_pConnection != nullptr;
}

int CServiceLink::TakeFrames(uint32_t nWaitForRequest, CReply* pReply) {
  CFrame frame;
  std::string strError;
  while (m_pConnection->NextFrame(frame)) {
    if (frame.eKind == EMessageKind::kEvent) {
      CEvent event;
      if (!DecodeEvent(frame, event, strError)) {
        Lost("malformed event from the fax service: " + strError);
        return -1;
      }
      m_events.push_back(std::move(event));
      continue;
    }
    if (frame.eKind == EMessageKind::kError) {
      CErrorMessage error;
      Lost(DecodeError(frame, error, strError) ? "the fax service dropped the connection: " + error.strDescription
                                               : "malformed error message: " + strError);
      return -1;
    }
    // The service answers in order: a read sent ahead after the call it left
    // behind, and before any call sent after it.
    bool bAheadDue = m_ahead.IsDue();
    uint32_t nDue = bAheadDue ? m_ahead.RequestId() : nWaitForRequest;
    if (frame.eKind != EMessageKind::kReply || nDue == 0) {
      Lost("unexpected message of kind " + std::to_string(static_cast<int>(frame.eKind)) + " from the fax service");
      return -1;
    }
    CReply reply;
    if (!DecodeReply(frame, reply, strError)) {
      Lost("malformed reply from the fax service: " + strError);
      return -1;
    }
    if (reply.nRequestId != nDue || (bAheadDue && !m_ahead.TakeReply(reply, &m_releases))) {
      Lost("reply to request " + std::to_string(reply.nRequestId) + " while waiting for " +
           std::to_string(nWaitForRequest != 0 ? nWaitForRequest : nDue));
      return -1;
    }
    // The reply of a read sent ahead waits for its call.
    if (bAheadDue) {
      if (nWaitForRequest == nDue) return 1;
      continue;
    }
    m_ahead.CallAnswered();
    *pReply = std::move(reply);
    return 1;
  }
  if (m_pConnection->HasFailed()) {
    Lost(m_pConnection->Error());
    return -1;
  }
  return 0;
}

bool CServiceLink::Pump(uint32_t nWaitForRequest, CReply* pReply, int nTimeoutMs) {
  int64_t nDeadline = nTimeoutMs < 0 ? -1 : MonotonicMs() + nTimeoutMs;
  bool bReadOnce = false;
  // Frames that arrived before the service closed the connection still count,
  // so a close is acted on only once they are taken.
  std::string strClosed;
  for (;;) {
    if (m_pConnection == nullptr) return false;
    int nTaken = TakeFrames(nWaitForRequest, pReply);
    if (nTaken < 0) return false;
    if (nTaken > 0) {
      if (!strClosed.empty()) Lost(strClosed);
      UpdateEventSignal();
      return true;
    }
    if (!strClosed.empty()) {
      Lost(strClosed);
      return false;
    }
    if (nWaitForRequest == 0 && bReadOnce) {
      UpdateEventSignal();
      return true;
    }
    // The first wait of a call is a read that blocks (up to the call's
    // time-out); only a reply that comes in parts polls for the rest.
    bool bWait = nWaitForRequest != 0 && !bReadOnce;
    if (nWaitForRequest != 0 && bReadOnce) {
      pollfd entry{m_pConnection->Fd(), POLLIN, 0};
      int n = poll(&entry, 1, Remaining(nDeadline));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        Lost("no reply from the fax service within " + std::to_string(nTimeoutMs) + " ms");
        return false;
      }
    }
    size_t nBefore = m_pConnection->InputSize();
    CConnection::EIo io = m_pConnection->Read(bWait);
    bReadOnce = true;
    if (bWait && io == CConnection::EIo::kOk && m_pConnection->InputSize() == nBefore && Remaining(nDeadline) == 0) {
      Lost("no reply from the fax service within " + std::to_string(nTimeoutMs) + " ms");
      return false;
    }
    if (io != CConnection::EIo::kOk)
      strClosed = io == CConnection::EIo::kClosed ? "the fax service closed the connection" : m_pConnection->Error();
  }
}

CReply CServiceLink::Invoke(uint32_t nHandle, EInvokeKind eKind, const std::string& strMember, std::vector<CValue> args) {
  if (m_pConnection == nullptr)
    return ErrorReply(kHrServerUnavailable, m_strError.empty() ? "not connected to the fax service" : m_strError);
  if (m_ahead.Answers(nHandle, eKind, strMember, args)) {
    CReply ahead;
    if (!m_ahead.IsReplyIn() && !Pump(m_ahead.RequestId(), &ahead, m_nCallTimeoutMs))
      return ErrorReply(kHrCallFailed, m_strError);
    if (m_ahead.Use(ahead)) return ahead;
  }
  CRequest request;
  request.nRequestId = NextRequestId();
  request.nHandle = nHandle;
  request.eKind = eKind;
  request.strMember = strMember;
  request.args = std::move(args);
  COutFrame frame;
  std::string strError;
  if (!EncodeRequest(request, frame, strError)) return ErrorReply(kHrInvalidArg, strError);
  QueueReleases();
  m_pConnection->Queue(std::move(frame));
  CRequest ahead;
  if (m_ahead.IsChosen() && m_ahead.TakeRequestToSend(NextRequestId(), ahead)) {
    COutFrame aheadFrame;
    if (EncodeRequest(ahead, aheadFrame, strError)) m_pConnection->Queue(std::move(aheadFrame));
    else m_ahead.Reset();
  }
  if (!Flush(m_nCallTimeoutMs)) return ErrorReply(kHrCallFailed, m_strError);
  CReply reply;
  if (!Pump(request.nRequestId, &reply, m_nCallTimeoutMs)) return ErrorReply(kHrCallFailed, m_strError);
  return reply;
}

void CServiceLink::Release(uint32_t nHandle) {
  if (m_pConnection == nullptr || nHandle < kFirstObjectHandle) return;
  m_releases.push_back(nHandle);
  // A client that only releases must not make the service hoard its objects.
  if (m_releases.size() < kReleaseBatch) return;
  QueueReleases();
  // Whatever the socket does not take now goes out with the next request.
  if (m_pConnection->Write() != CConnection::EIo::kOk) Lost("the fax service closed the connection");
}

bool CServiceLink::SendAhead(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args) {
  if (m_pConnection == nullptr || !IsAheadMember(strMember)) return false;
  return m_ahead.Choose(nHandle, strMember, std::move(args));
}

void CServiceLink::DropAhead() { m_ahead.GiveUp(&m_releases); }

uint32_t CServiceLink::NextRequestId() {
  uint32_t nId = m_nNextRequestId++;
  if (m_nNextRequestId == 0) m_nNextRequestId = 1;
  return nId;
}

void CServiceLink::QueueReleases() {
  if (m_releases.empty()) return;
  CRelease release;
  release.handles.swap(m_releases);
  COutFrame frame;
  std::string strError;
  if (EncodeRelease(release, frame, strError)) m_pConnection->Queue(std::move(frame));
}

bool CServiceLink::PollEvent(CEvent& event) {
  if (m_events.empty() && m_pConnection != nullptr) Pump(0, nullptr, 0);
  if (m_events.empty()) {
    UpdateEventSignal();
    return false;
  }
  event = std::move(m_events.front());
  m_events.pop_front();
  UpdateEventSignal();
  return true;
}

bool CServiceLink::WaitEvent(CEvent& event, int nTimeoutMs) {
  int64_t nDeadline = nTimeoutMs < 0 ? -1 : MonotonicMs() + nTimeoutMs;
  for (;;) {
    if (PollEvent(event)) return true;
    if (m_pConnection == nullptr) return false;
    pollfd entry{m_epoll.Get(), POLLIN, 0};
    int n = poll(&entry, 1, Remaining(nDeadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return false;
  }
}

}  // namespace service_protocol
