// The connection layer: frames over a Unix stream socket, with file
// descriptors passed as SCM_RIGHTS. It knows nothing of what the frames mean;
// the service and the client each dispatch them on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/protocol.h"
#include "service_protocol/unique_fd.h"

namespace service_protocol {

/// One end of a connection. The socket is non-blocking; callers poll Fd()
/// and call Read/Write when it is ready.
class CConnection {
 public:
  explicit CConnection(CUniqueFd socket);
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  int Fd() const { return m_socket.Get(); }

  enum class EIo {
    kOk,      ///< progress, or nothing to do right now
    kClosed,  ///< the peer closed the connection
    kError,   ///< a socket error or malformed input; see Error()
  };

  /// Reads from the socket without blocking until a whole frame is in or the
  /// socket has nothing more now. A frame's descriptors come with its first
  /// bytes; descriptors that arrive with no frame to take them are closed at once.
  /// With bWait on a blocking connection the first read waits for input (at
  /// most the receive time-out), which saves a poll before it.
  EIo Read(bool bWait = false);
  /// Makes the socket blocking for reads that wait, each at most nTimeoutMs
  /// (-1: without limit); writes and other reads still never block.
  bool SetBlocking(int nTimeoutMs);
  /// Takes the next complete frame from the input. False when none is complete
  /// yet or the input is malformed (then HasFailed() is true and Error() says why).
  bool NextFrame(CFrame& frame);
  /// Whether the input broke the framing rules; such a peer is dropped.
  bool HasFailed() const { return m_bFailed; }
  /// Bytes received and not yet taken as frames.
  size_t InputSize() const { return m_nEnd - m_nStart; }
  const std::string& Error() const { return m_strError; }

  /// Queues a frame for sending.
  void Queue(COutFrame frame);
  /// Writes as much queued output as the socket takes now.
  EIo Write();
  bool HasOutput() const { return !m_output.empty(); }
  /// Bytes queued and not yet written.
  size_t OutputSize() const { return m_nOutputBytes; }

 private:
  bool Fail(const std::string& strError);
  /// Whether the input holds a whole frame (or a header that breaks the rules).
  bool HasWholeFrame() const;
  /// Room for the next read: the frame being read fits, and the unread part
  /// starts at the beginning of the buffer when little room is left.
  void MakeRoom();
  /// Gives descriptors that arrived with the input bytes from nFrom on to the
  /// last frame that starts among them, at most as many as it announces.
  void TakeDescriptors(uint64_t nFrom, std::vector<CUniqueFd> fds);

  CUniqueFd m_socket;
  // The input: bytes [m_nStart, m_nEnd) of m_pInput are received and not yet
  // taken; m_nBase counts the bytes before m_pInput[0], so positions in the
  // stream stay valid when the buffer moves. The buffer is reused and never
  // cleared: only received bytes are ever read from it.
  std::unique_ptr<char[]> m_pInput;
  size_t m_nCapacity = 0;
  size_t m_nStart = 0;
  size_t m_nEnd = 0;
  uint64_t m_nBase = 0;
  /// The descriptors of frames not yet taken, by the stream position of their frame.
  struct CFrameFds {
    uint64_t nFrameStart = 0;
    std::vector<CUniqueFd> fds;
  };
  std::deque<CFrameFds> m_frameFds;
  struct COutput {
    COutFrame frame;
    size_t nSent = 0;
  };
  std::deque<COutput> m_output;
  size_t m_nOutputBytes = 0;
  bool m_bFailed = false;
  std::string m_strError;
};

/// Sets O_NONBLOCK on a descriptor.
bool SetNonBlocking(int fd);

}  // namespace service_protocol
