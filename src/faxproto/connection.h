// The connection layer: frames over a Unix stream socket, with file
// descriptors passed as SCM_RIGHTS. It knows nothing of what the frames mean;
// the service and the client each dispatch them on their own.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "faxproto/protocol.h"
#include "faxproto/unique_fd.h"

namespace faxservice {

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

  /// Reads whatever the socket holds now (without blocking) into the input buffer.
  EIo Read();
  /// Takes the next complete frame from the input. False when none is complete
  /// yet or the input is malformed (then HasFailed() is true and Error() says why).
  bool NextFrame(CFrame& frame);
  /// Whether the input broke the framing rules; such a peer is dropped.
  bool HasFailed() const { return m_bFailed; }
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

  CUniqueFd m_socket;
  std::string m_strInput;
  size_t m_nInputStart = 0;
  std::deque<CUniqueFd> m_receivedFds;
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

}  // namespace faxservice
