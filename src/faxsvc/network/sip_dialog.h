// One dialog in the SIP agent's thread: its SIP session (or the INVITE it
// waits to answer), its SDP with the audio stream and, once T.38 comes up,
// the image stream, and the sockets of its media. Only that thread uses it;
// it lets go of libre's objects when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include <re.h>

#include "faxsvc/network/sip_command.h"
#include "faxsvc/network/t38_media.h"

namespace faxsvc {

class CSipCalls;
class CSipT38Switch;

class CSipDialog {
 public:
  CSipDialog(uint64_t nId, bool bIncoming, CSipCalls& calls, CSipT38Switch& t38Switch);
  ~CSipDialog();
  CSipDialog(const CSipDialog&) = delete;
  CSipDialog& operator=(const CSipDialog&) = delete;

  /// The RTP socket at the address, on a free port of the media range, and
  /// the SDP session that offers PCMA and PCMU on it; false on failure.
  bool SetUpAudio(const sa& local, rtp_recv_h* pHandler);
  /// Of a decoded description: the first format both ends take, with where
  /// the far end's RTP goes; false when there is none.
  bool TakeRemoteAudio();
  /// The UDPTL socket and the image stream, made once; false on failure.
  bool PrepareImage(const sa& local, UdptlHandler handler);
  /// Which stream the next description enables: the image or the audio.
  void UseImage();
  void UseAudio();
  /// This side's description, as an offer or an answer; 0 or libre's error.
  int Describe(mbuf** ppDescription, bool bOffer) const;
  /// One packet of the media to the far end (nothing before it is known).
  void SendRtp(const CSipCommand& command);
  void SendUdptl(const std::vector<uint8_t>& datagram);

  CSipCalls& m_calls;
  CSipT38Switch& m_t38Switch;
  const uint64_t m_nId;
  const bool m_bIncoming;
  bool m_bAnswered = false;
  sipsess* m_pSession = nullptr;
  /// The INVITE of an incoming dialog until it is answered or refused.
  sip_msg* m_pInvite = nullptr;
  sdp_session* m_pSdp = nullptr;
  sdp_media* m_pMedia = nullptr;
  struct rtp_sock* m_pRtp = nullptr;
  sa m_remoteRtp{};
  bool m_bRemoteKnown = false;
  int m_nPayloadType = -1;
  tmr m_closeTimer{};
  /// T.38: what the loop allows, where the offer stands, the image stream,
  /// its UDPTL socket and where the far end's datagrams go.
  bool m_bTakeT38 = false;
  bool m_bOfferT38 = false;
  enum class ET38 { kNone, kOffered, kActive } m_eT38 = ET38::kNone;
  sdp_media* m_pImage = nullptr;
  udp_sock* m_pUdptl = nullptr;
  sa m_remoteUdptl{};
  tmr m_offerTimer{};
};

}  // namespace faxsvc
