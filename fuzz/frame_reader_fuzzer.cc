// The frame reader: bytes and descriptors as a peer sends them, in chunks
// of its choosing, through a socket into a connection, each complete frame
// decoded as the service would. Input: chunks of [descriptor count (low 3
// bits), length (2 bytes, little-endian), bytes]. When the connection is
// gone, every descriptor that came with the input is closed again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service_protocol/connection.h"
#include "service_protocol/protocol.h"

using namespace service_protocol;

namespace {

size_t OpenDescriptors() {
  size_t nCount = 0;
  DIR* pDir = opendir("/proc/self/fd");
  if (pDir == nullptr) std::abort();
  while (readdir(pDir) != nullptr) ++nCount;
  closedir(pDir);
  return nCount;
}

// Sends one chunk with nFds descriptors; false when the socket is full.
bool SendChunk(int fd, const char* p, size_t n, size_t nFds) {
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  char one = 0;
  iovec iov{n > 0 ? const_cast<char*>(p) : &one, n > 0 ? n : 1};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
  if (nFds > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * nFds);
    cmsghdr* pHeader = CMSG_FIRSTHDR(&message);
    pHeader->cmsg_level = SOL_SOCKET;
    pHeader->cmsg_type = SCM_RIGHTS;
    pHeader->cmsg_len = CMSG_LEN(sizeof(int) * nFds);
    for (size_t i = 0; i < nFds; ++i) std::memcpy(CMSG_DATA(pHeader) + i * sizeof(int), &devNull, sizeof devNull);
  }
  bool bSent = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
  close(devNull);
  return bSent;
}

void Decode(CFrame& frame) {
  std::string strError;
  switch (frame.eKind) {
    case EMessageKind::kHello: {
      CHello hello;
      DecodeHello(frame, hello, strError);
      break;
    }
    case EMessageKind::kRequest: {
      CRequest request;
      DecodeRequest(frame, request, strError);
      break;
    }
    case EMessageKind::kRelease: {
      CRelease release;
      DecodeRelease(frame, release, strError);
      break;
    }
    default: {
      CErrorMessage error;
      DecodeError(frame, error, strError);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  size_t nBefore = OpenDescriptors();
  {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    CUniqueFd peer(pair[1]);
    CConnection connection{CUniqueFd(pair[0])};
    bool bGone = false;
    for (size_t nAt = 0; nAt + 3 <= nSize && !bGone;) {
      size_t nFds = pData[nAt] & 7;
      size_t nLength = pData[nAt + 1] | (static_cast<size_t>(pData[nAt + 2]) << 8);
      nAt += 3;
      if (nLength > nSize - nAt) nLength = nSize - nAt;
      if (!SendChunk(peer.Get(), reinterpret_cast<const char*>(pData) + nAt, nLength, nFds)) break;
      nAt += nLength;
      // Read as the loop does: whatever has come, then every complete frame.
      CConnection::EIo io = connection.Read();
      CFrame frame;
      while (connection.NextFrame(frame)) Decode(frame);
      bGone = io != CConnection::EIo::kOk || connection.HasFailed();
    }
    peer.Reset();
    while (!bGone) {
      CConnection::EIo io = connection.Read();
      CFrame frame;
      while (connection.NextFrame(frame)) Decode(frame);
      bGone = io != CConnection::EIo::kOk || connection.HasFailed();
    }
  }
  if (OpenDescriptors() != nBefore) std::abort();
  return 0;
}
