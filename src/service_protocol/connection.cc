#include "service_protocol/connection.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace service_protocol {

namespace {

// The buffer a connection reads into, grown only for a frame that needs more.
constexpr size_t kReadChunk = 64 * 1024;
// Less room than this at the end of the buffer moves the unread part to its start.
constexpr size_t kMinRead = 4096;

}  // namespace

bool SetNonBlocking(int fd) {
  int nFlags = fcntl(fd, F_GETFL);
  return nFlags >= 0 && fcntl(fd, F_SETFL, nFlags | O_NONBLOCK) == 0;
}

CConnection::CConnection(CUniqueFd socket) : m_socket(std::move(socket)) { SetNonBlocking(m_socket.Get()); }

bool CConnection::Fail(const std::string& strError) {
  if (!m_bFailed) m_strError = strError;
  m_bFailed = true;
  return false;
}

bool CConnection::HasWholeFrame() const {
  size_t nAvailable = m_nEnd - m_nStart;
  if (nAvailable < kFrameHeaderSize) return false;
  uint32_t nBodyLength = 0;
  std::memcpy(&nBodyLength, m_pInput.get() + m_nStart, 4);
  // A length beyond the limit breaks the framing; NextFrame says so.
  return nBodyLength > kMaxMessageSize || nAvailable >= kFrameHeaderSize + nBodyLength;
}

void CConnection::MakeRoom() {
  if (m_nStart == m_nEnd) {
    m_nBase += m_nStart;
    m_nStart = m_nEnd = 0;
  }
  size_t nNeeded = kReadChunk;
  if (m_nEnd - m_nStart >= kFrameHeaderSize) {
    uint32_t nBodyLength = 0;
    std::memcpy(&nBodyLength, m_pInput.get() + m_nStart, 4);
    if (nBodyLength <= kMaxMessageSize) nNeeded = std::max(nNeeded, kFrameHeaderSize + static_cast<size_t>(nBodyLength));
  }
  if (nNeeded > m_nCapacity) {
    // A frame larger than the buffer: the buffer grows to hold it whole.
    std::unique_ptr<char[]> pBigger(new char[nNeeded]);
    if (m_nEnd > m_nStart) std::memcpy(pBigger.get(), m_pInput.get() + m_nStart, m_nEnd - m_nStart);
    m_pInput = std::move(pBigger);
    m_nCapacity = nNeeded;
  } else if (m_nStart > 0 && (m_nCapacity - m_nEnd < kMinRead || m_nStart + nNeeded > m_nCapacity)) {
    std::memmove(m_pInput.get(), m_pInput.get() + m_nStart, m_nEnd - m_nStart);
  } else {
    return;
  }
  m_nBase += m_nStart;
  m_nEnd -= m_nStart;
  m_nStart = 0;
}

void CConnection::TakeDescriptors(uint64_t nFrom, std::vector<CUniqueFd> fds) {
  // Walk the frames that start in the input, from the first one not taken,
  // to the last that starts among the bytes from nFrom on.
  uint64_t nEnd = m_nBase + m_nEnd;
  uint64_t nFrame = m_nBase + m_nStart;
  uint64_t nOwner = 0;
  bool bOwner = false;
  bool bAnnounced = false;
  uint16_t nAnnounced = 0;
  while (nFrame < nEnd) {
    bool bAmongThem = nFrame >= nFrom;
    if (bAmongThem) {
      nOwner = nFrame;
      bOwner = true;
      bAnnounced = false;
    }
    if (nEnd - nFrame < kFrameHeaderSize) break;
    uint32_t nBodyLength = 0;
    EMessageKind eKind;
    uint16_t nFdCount = 0;
    std::string strError;
    // A header that breaks the framing gets nothing; NextFrame says why.
    if (!ParseFrameHeader(reinterpret_cast<const unsigned char*>(m_pInput.get() + (nFrame - m_nBase)), nBodyLength,
                          eKind, nFdCount, strError))
      return;
    if (bAmongThem) {
      nAnnounced = nFdCount;
      bAnnounced = true;
    }
    nFrame += kFrameHeaderSize + nBodyLength;
  }
  // A frame's own descriptors come with its first bytes, so those that came
  // with the middle of a frame belong to none, and those beyond what their
  // frame announces belong to nobody either: they close here.
  if (!bOwner) return;
  if (bAnnounced && fds.size() > nAnnounced) fds.resize(nAnnounced);
  m_frameFds.push_back(CFrameFds{nOwner, std::move(fds)});
}

bool CConnection::SetBlocking(int nTimeoutMs) {
  int nFlags = fcntl(m_socket.Get(), F_GETFL);
  if (nFlags < 0 || fcntl(m_socket.Get(), F_SETFL, nFlags & ~O_NONBLOCK) != 0) return false;
  timeval timeout{};
  if (nTimeoutMs > 0) {
    timeout.tv_sec = nTimeoutMs / 1000;
    timeout.tv_usec = (nTimeoutMs % 1000) * 1000;
  }
  return setsockopt(m_socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

CConnection::EIo CConnection::Read(bool bWait) {
  if (m_bFailed) return EIo::kError;
  while (!HasWholeFrame()) {
    MakeRoom();
    iovec iov{m_pInput.get() + m_nEnd, m_nCapacity - m_nEnd};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = recvmsg(m_socket.Get(), &message, MSG_CMSG_CLOEXEC | (bWait ? 0 : MSG_DONTWAIT));
    bWait = false;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return EIo::kOk;
      if (errno == ECONNRESET) return EIo::kClosed;
      Fail(std::string("read failed: ") + std::strerror(errno));
      return EIo::kError;
    }
    uint64_t nFrom = m_nBase + m_nEnd;
    m_nEnd += static_cast<size_t>(n);
    std::vector<CUniqueFd> fds;
    for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader != nullptr; pHeader = CMSG_NXTHDR(&message, pHeader)) {
      if (pHeader->cmsg_level != SOL_SOCKET || pHeader->cmsg_type != SCM_RIGHTS) continue;
      size_t nFds = (pHeader->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < nFds; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(pHeader) + i * sizeof(int), sizeof fd);
        fds.emplace_back(fd);
      }
    }
    if (message.msg_flags & MSG_CTRUNC) {
      Fail("too many file descriptors in one message");
      return EIo::kError;
    }
    if (!fds.empty()) TakeDescriptors(nFrom, std::move(fds));
    if (n == 0) return EIo::kClosed;
  }
  return EIo::kOk;
}

bool CConnection::NextFrame(CFrame& frame) {
  if (m_bFailed) return false;
  size_t nAvailable = m_nEnd - m_nStart;
  if (nAvailable < kFrameHeaderSize) return false;
  const unsigned char* pHeader = reinterpret_cast<const unsigned char*>(m_pInput.get() + m_nStart);
  uint32_t nBodyLength = 0;
  EMessageKind eKind;
  uint16_t nFdCount = 0;
  std::string strError;
  if (!ParseFrameHeader(pHeader, nBodyLength, eKind, nFdCount, strError)) return Fail(strError);
  if (nAvailable < kFrameHeaderSize + nBodyLength) return false;
  uint64_t nFrameStart = m_nBase + m_nStart;
  std::vector<CUniqueFd> fds;
  while (!m_frameFds.empty() && m_frameFds.front().nFrameStart <= nFrameStart) {
    if (m_frameFds.front().nFrameStart == nFrameStart) fds = std::move(m_frameFds.front().fds);
    m_frameFds.pop_front();
  }
  // More than announced came before the header was whole; the rest close now.
  if (fds.size() > nFdCount) fds.resize(nFdCount);
  if (fds.size() < nFdCount)
    return Fail("message announces " + std::to_string(nFdCount) + " file descriptors but " +
                std::to_string(fds.size()) + " arrived");
  frame.eKind = eKind;
  frame.strBody.assign(m_pInput.get() + m_nStart + kFrameHeaderSize, nBodyLength);
  frame.fds = std::move(fds);
  m_nStart += kFrameHeaderSize + nBodyLength;
  return true;
}

void CConnection::Queue(COutFrame frame) {
  m_nOutputBytes += frame.strBytes.size();
  m_output.push_back(COutput{std::move(frame), 0});
}

CConnection::EIo CConnection::Write() {
  // Frames queued together go out in one call (a client's releases with the
  // request after them). A frame that brings descriptors goes out alone: the
  // reader gives the descriptors of a call to the last frame that starts in it.
  constexpr size_t kMaxFramesPerCall = 16;
  while (!m_output.empty()) {
    iovec iov[kMaxFramesPerCall];
    size_t nFrames = 0;
    for (auto it = m_output.begin(); it != m_output.end() && nFrames < kMaxFramesPerCall; ++it) {
      bool bBringsFds = it->nSent == 0 && !it->frame.fds.empty();
      if (nFrames > 0 && bBringsFds) break;
      iov[nFrames++] = iovec{it->frame.strBytes.data() + it->nSent, it->frame.strBytes.size() - it->nSent};
      if (bBringsFds) break;
    }
    COutput& output = m_output.front();
    msghdr message{};
    message.msg_iov = iov;
    message.msg_iovlen = nFrames;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    if (output.nSent == 0 && !output.frame.fds.empty()) {
      size_t nFds = output.frame.fds.size();
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * nFds);
      cmsghdr* pHeader = CMSG_FIRSTHDR(&message);
      pHeader->cmsg_level = SOL_SOCKET;
      pHeader->cmsg_type = SCM_RIGHTS;
      pHeader->cmsg_len = CMSG_LEN(sizeof(int) * nFds);
      for (size_t i = 0; i < nFds; ++i) {
        int fd = output.frame.fds[i]->Get();
        std::memcpy(CMSG_DATA(pHeader) + i * sizeof(int), &fd, sizeof fd);
      }
    }
    ssize_t n = sendmsg(m_socket.Get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return EIo::kOk;
      if (errno == EPIPE || errno == ECONNRESET) return EIo::kClosed;
      Fail(std::string("write failed: ") + std::strerror(errno));
      return EIo::kError;
    }
    size_t nWritten = static_cast<size_t>(n);
    m_nOutputBytes -= nWritten;
    // Once the first bytes are out the descriptors have gone with them.
    output.frame.fds.clear();
    // The frames of the call leave the queue as far as their bytes went; an
    // empty one has nothing to wait for once those before it are out.
    for (size_t i = 0; i < nFrames; ++i) {
      COutput& sent = m_output.front();
      size_t nPart = std::min(nWritten, sent.frame.strBytes.size() - sent.nSent);
      sent.nSent += nPart;
      nWritten -= nPart;
      if (sent.nSent < sent.frame.strBytes.size()) break;
      m_output.pop_front();
    }
  }
  return EIo::kOk;
}

}  // namespace service_protocol
