/*
 * Moves whole frames and their file descriptors across a non-blocking Unix stream socket. Read
 * appends raw bytes to one string and received descriptors to a queue; NextFrame then cuts frames
 * off the front of both, so bytes and descriptors must be taken in the same order as they came. In
 * the other direction Queue only stores a frame, and Write sends from the head of that list until
 * it is empty or the socket is full. The first framing or socket error is kept and blocks further
 * reading and parsing.
 */
#include "faxproto/connection.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace faxservice {

namespace {

// Descriptors that may wait for their frame; a peer sending more is dropped.
constexpr size_t kMaxPendingFds = 2 * kMaxFdsPerMessage;
// Both the size of one recvmsg and the amount of parsed input that is tolerated before the buffer
// is compacted.
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

// The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
// alone would drop the others.
bool SetNonBlocking(int fd) {
  int nFlags = fcntl(fd, F_GETFL);
  return nFlags >= 0 && fcntl(fd, F_SETFL, nFlags | O_NONBLOCK) == 0;
}

CConnection::CConnection(CUniqueFd socket) : m_socket(std::move(socket)) { SetNonBlocking(m_socket.Get()); }

// Keeps the first error only, since later ones are usually its consequences, and returns false so
// that NextFrame can return the call directly.
bool CConnection::Fail(const std::string& strError) {
  if (!m_bFailed) m_strError = strError;
  m_bFailed = true;
  return false;
}

// Loops until the socket would block, the peer has closed or the buffer limit is passed. Frames
// that came before a close stay buffered, so NextFrame can still take them after kClosed.
CConnection::EIo CConnection::Read() {
  if (m_bFailed) return EIo::kError;
  for (;;) {
    // Never buffer more than one frame's worth beyond what is parsed.
    if (m_strInput.size() - m_nInputStart > kFrameHeaderSize + kMaxMessageSize + kReadChunk) return EIo::kOk;
    // m_nInputStart is the offset of the first unparsed byte. A fully parsed buffer is cleared at
    // no cost; otherwise the tail is moved only after more than 64 KiB was parsed, not once per
    // frame.
    if (m_nInputStart > 0 && m_nInputStart == m_strInput.size()) {
      m_strInput.clear();
      m_nInputStart = 0;
    } else if (m_nInputStart > kReadChunk) {
      m_strInput.erase(0, m_nInputStart);
      m_nInputStart = 0;
    }
    size_t nOld = m_strInput.size();
    // The string is grown to receive in place, then cut back to the bytes that came, or to the old
    // size on an error; otherwise filler bytes would be parsed as frames.
    m_strInput.resize(nOld + kReadChunk);
    iovec iov{m_strInput.data() + nOld, kReadChunk};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPendingFds)];
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = recvmsg(m_socket.Get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) {
      m_strInput.resize(nOld);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return EIo::kOk;
      if (errno == ECONNRESET) return EIo::kClosed;
      Fail(std::string("read failed: ") + std::strerror(errno));
      return EIo::kError;
    }
    m_strInput.resize(nOld + static_cast<size_t>(n));
    for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader != nullptr; pHeader = CMSG_NXTHDR(&message, pHeader)) {
      if (pHeader->cmsg_level != SOL_SOCKET || pHeader->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len includes the control header. With a 16-byte header and three 4-byte descriptors
      // it is 28, and (28 - 16) / 4 gives 3.
      size_t nFds = (pHeader->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < nFds; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(pHeader) + i * sizeof(int), sizeof fd);
        // Each descriptor gets its owner before the checks below, so a message that fails them
        // does not leak the ones already received.
        m_receivedFds.emplace_back(fd);
      }
    }
    if (message.msg_flags & MSG_CTRUNC) {
      Fail("too many file descriptors in one message");
      return EIo::kError;
    }
    if (m_receivedFds.size() > kMaxPendingFds) {
      Fail("too many file descriptors waiting for their message");
      return EIo::kError;
    }
    if (n == 0) return EIo::kClosed;
  }
}

// A false result with HasFailed() still false means that more input is needed; nothing is consumed
// then, and the header is parsed again on the next call.
bool CConnection::NextFrame(CFrame& frame) {
  if (m_bFailed) return false;
  size_t nAvailable = m_strInput.size() - m_nInputStart;
  if (nAvailable < kFrameHeaderSize) return false;
  const unsigned char* pHeader = reinterpret_cast<const unsigned char*>(m_strInput.data() + m_nInputStart);
  uint32_t nBodyLength = 0;
  EMessageKind eKind;
  uint16_t nFdCount = 0;
  std::string strError;
  if (!ParseFrameHeader(pHeader, nBodyLength, eKind, nFdCount, strError)) return Fail(strError);
  if (nAvailable < kFrameHeaderSize + nBodyLength) return false;
  // The descriptors travel with the first bytes of their frame, so by the
  // time the whole frame is here they have all arrived.
  if (m_receivedFds.size() < nFdCount)
    return Fail("message announces " + std::to_string(nFdCount) + " file descriptors but " +
                std::to_string(m_receivedFds.size()) + " arrived");
  frame.eKind = eKind;
  frame.strBody.assign(m_strInput, m_nInputStart + kFrameHeaderSize, nBodyLength);
  frame.fds.clear();
  for (uint16_t i = 0; i < nFdCount; ++i) {
    frame.fds.push_back(std::move(m_receivedFds.front()));
    m_receivedFds.pop_front();
  }
  m_nInputStart += kFrameHeaderSize + nBodyLength;
  return true;
}

void CConnection::Queue(COutFrame frame) {
  m_nOutputBytes += frame.strBytes.size();
  m_output.push_back(COutput{std::move(frame), 0});
}

CConnection::EIo CConnection::Write() {
  while (!m_output.empty()) {
    COutput& output = m_output.front();
    iovec iov{output.frame.strBytes.data() + output.nSent, output.frame.strBytes.size() - output.nSent};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerMessage)];
    // Descriptors go only with a frame's first bytes. After a partial send nSent is above 0, and
    // attaching them again would deliver duplicates that shift onto later frames.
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
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as kClosed, where a SIGPIPE
    // would by default end the process.
    ssize_t n = sendmsg(m_socket.Get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return EIo::kOk;
      if (errno == EPIPE || errno == ECONNRESET) return EIo::kClosed;
      Fail(std::string("write failed: ") + std::strerror(errno));
      return EIo::kError;
    }
    output.nSent += static_cast<size_t>(n);
    m_nOutputBytes -= static_cast<size_t>(n);
    // Once the first bytes are out the descriptors have gone with them.
    output.frame.fds.clear();
    if (output.nSent == output.frame.strBytes.size()) m_output.pop_front();
  }
  return EIo::kOk;
}

}  // namespace faxservice
