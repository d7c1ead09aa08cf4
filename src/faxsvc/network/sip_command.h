// What the service's loop asks of the SIP agent's thread, one command at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxsvc {

struct CSipCommand {
  enum class EKind { kInvite, kRing, kAnswer, kReject, kHangUp, kAudio, kStop, kT38, kUdptl };
  EKind m_eKind = EKind::kStop;
  uint64_t m_nDialog = 0;
  /// kInvite: whom to call, and as which user.
  std::string m_strUri;
  std::string m_strUser;
  /// kReject: the final response.
  uint16_t m_nStatus = 0;
  std::string m_strReason;
  /// kAudio: the RTP packet; kUdptl: the datagram.
  int m_nPayloadType = 0;
  uint32_t m_nTimestamp = 0;
  bool m_bMarker = false;
  std::vector<uint8_t> m_payload;
  /// kT38: the dialog takes an offer, and makes one.
  bool m_bTake = false;
  bool m_bOffer = false;
};

}  // namespace faxsvc
