// What the SIP agent's thread tells the service's loop, one event at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxsvc {

struct CSipEvent {
  enum class EKind {
    kIncoming,  ///< an INVITE from an allowed peer, with an offer the line can take
    kRinging,   ///< the far end of an outgoing call rings (a provisional response)
    kAnswered,  ///< the far end answered (200 with its SDP); the media can flow
    kEnded,     ///< the dialog is over (BYE, CANCEL, a failure response, a time-out)
    kAudio,     ///< an RTP packet of the dialog's media
    kT38,       ///< both ends agreed on T.38 by re-INVITE: the media is UDPTL from now on
    kT38Refused,  ///< the far end refused this side's T.38 offer (m_nStatus); the audio stays
    kUdptl,     ///< a UDPTL datagram of the dialog's T.38 media
  };
  EKind m_eKind = EKind::kEnded;
  uint64_t m_nDialog = 0;
  /// kIncoming: the number called (the request URI's user), the caller (From's user) and its address.
  std::string m_strNumber;
  std::string m_strCaller;
  std::string m_strPeer;
  /// kIncoming, kAnswered: the payload type both ends agreed on.
  int m_nPayloadType = -1;
  /// kEnded: the final status of a call that was never answered (0 for a
  /// hang-up, a CANCEL or a failure without a response), and its reason.
  int m_nStatus = 0;
  std::string m_strReason;
  /// kAudio: the packet's header fields and payload; kUdptl: the datagram.
  uint16_t m_nSequence = 0;
  uint32_t m_nTimestamp = 0;
  std::vector<uint8_t> m_payload;
};

/// Where the thread's events go; called in the thread.
class ISipEvents {
 public:
  virtual void PostEvent(CSipEvent event) = 0;

 protected:
  ~ISipEvents() = default;
};

}  // namespace faxsvc
