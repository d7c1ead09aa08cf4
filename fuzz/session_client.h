// A client of a service session inside the fuzzer's process: requests are
// encoded as a client would send them and handed to the session as the
// frames it would receive, and its replies are decoded again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faxsvc/objects/server_session.h"

/// The first byte of a session_fuzzer input whose rest is the frames a
/// client writes after its hello.
inline constexpr uint8_t kSessionOfFrames = 0xF5;

/// The frame a session receives for what a client encoded.
service_protocol::CFrame ReceivedFrame(const service_protocol::COutFrame& out);

/// One session of a service with a client that waits for each reply.
class CSessionClient : private faxsvc::ISessionOutput {
 public:
  /// Says hello; false when the session refuses it.
  CSessionClient(faxsvc::CFaxService& service, const std::string& strName);
  bool IsOpen() const { return m_bOpen; }

  /// A member call; an empty reply with kHrCallFailed when the session
  /// gives none or drops the client.
  service_protocol::CReply Call(uint32_t nHandle, const std::string& strMember, std::vector<service_protocol::CValue> args = {});
  /// The handle of the first value of a call, 0 when it gives none.
  uint32_t Object(uint32_t nHandle, const std::string& strMember, std::vector<service_protocol::CValue> args = {});

 private:
  void SendFrame(service_protocol::COutFrame frame) override;

  faxsvc::CServerSession m_session;
  bool m_bOpen = false;
  uint32_t m_nNextRequestId = 1;
  bool m_bReplied = false;
  service_protocol::CReply m_reply;
};
