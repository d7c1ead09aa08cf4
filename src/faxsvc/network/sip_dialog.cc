/*
 * Holds the libre objects of one call and sends its media to the far end. SetUpAudio comes first
 * and makes the SDP session; once a description is decoded into that, TakeRemoteAudio learns where
 * RTP goes, and until then SendRtp sends nothing. T.38 needs PrepareImage before UseImage, and
 * Describe writes the streams as they were last enabled.
 */
#include "faxsvc/network/sip_dialog.h"

#include <netinet/in.h>

namespace faxsvc {

namespace {

// The RTP and UDPTL ports a dialog's media may take.
constexpr uint16_t kFirstMediaPort = 16384;
constexpr uint16_t kLastMediaPort = 32767;

}  // namespace

CSipDialog::CSipDialog(uint64_t nId, bool bIncoming, CSipCalls& calls, CSipT38Switch& t38Switch)
    : m_calls(calls), m_t38Switch(t38Switch), m_nId(nId), m_bIncoming(bIncoming) {
  tmr_init(&m_closeTimer);
  tmr_init(&m_offerTimer);
}

CSipDialog::~CSipDialog() {
  // Timers go first, as their handlers would get a freed dialog. The image and audio streams
  // belong to the SDP session, so they are only cleared here.
  tmr_cancel(&m_closeTimer);
  tmr_cancel(&m_offerTimer);
  m_pUdptl = static_cast<udp_sock*>(mem_deref(m_pUdptl));
  m_pImage = nullptr;
  // Freeing the session sends the BYE, or the CANCEL of a call not answered.
  m_pSession = static_cast<sipsess*>(mem_deref(m_pSession));
  m_pInvite = static_cast<sip_msg*>(mem_deref(m_pInvite));
  m_pRtp = static_cast<struct rtp_sock*>(mem_deref(m_pRtp));
  m_pMedia = nullptr;
  m_pSdp = static_cast<sdp_session*>(mem_deref(m_pSdp));
}

bool CSipDialog::SetUpAudio(const sa& local, rtp_recv_h* pHandler) {
  sa address = local;
  sa_set_port(&address, 0);
  if (rtp_listen(&m_pRtp, IPPROTO_UDP, &address, kFirstMediaPort, kLastMediaPort, false, pHandler, nullptr, this) != 0)
    return false;
  if (sdp_session_alloc(&m_pSdp, &address) != 0 ||
      sdp_media_add(&m_pMedia, m_pSdp, "audio", sa_port(rtp_local(m_pRtp)), "RTP/AVP") != 0)
    return false;
  // 20 ms at 8000 samples per second makes 160 bytes of G.711 a packet.
  sdp_media_set_lattr(m_pMedia, true, "ptime", "20");
  return sdp_format_add(nullptr, m_pMedia, false, "8", "PCMA", 8000, 1, nullptr, nullptr, nullptr, false, nullptr) ==
             0 &&
         sdp_format_add(nullptr, m_pMedia, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false, nullptr) == 0;
}

bool CSipDialog::TakeRemoteAudio() {
  const sdp_format* pFormat = sdp_media_rformat(m_pMedia, nullptr);
  if (pFormat == nullptr) return false;
  m_nPayloadType = pFormat->pt;
  m_remoteRtp = *sdp_media_raddr(m_pMedia);
  m_bRemoteKnown = sa_isset(&m_remoteRtp, SA_ALL);
  return m_bRemoteKnown;
}

bool CSipDialog::PrepareImage(const sa& local, UdptlHandler handler) {
  if (m_pImage != nullptr) return true;
  sa bound;
  if (m_pUdptl == nullptr && !ListenUdptl(&m_pUdptl, local, kFirstMediaPort, kLastMediaPort, handler, this))
    return false;
  // The port was picked from the range, so it is read back for the SDP. If this fails, the socket
  // stays and a later try uses it again.
  return udp_local_get(m_pUdptl, &bound) == 0 && AddT38Media(m_pSdp, sa_port(&bound), &m_pImage);
}

void CSipDialog::UseImage() {
  sdp_media_set_disabled(m_pImage, false);
  sdp_media_set_disabled(m_pMedia, true);
}

void CSipDialog::UseAudio() {
  if (m_pImage != nullptr) sdp_media_set_disabled(m_pImage, true);
  sdp_media_set_disabled(m_pMedia, false);
}

int CSipDialog::Describe(mbuf** ppDescription, bool bOffer) const { return sdp_encode(ppDescription, m_pSdp, bOffer); }

void CSipDialog::SendRtp(const CSipCommand& command) {
  if (m_pRtp == nullptr || !m_bRemoteKnown) return;
  mbuf* pBuffer = mbuf_alloc(RTP_HEADER_SIZE + command.m_payload.size());
  if (pBuffer == nullptr) return;
  // Leaves room in front for the header that rtp_send writes: 160 bytes of payload go to bytes 12
  // to 171, and the position returns to 12 after the write.
  pBuffer->pos = RTP_HEADER_SIZE;
  mbuf_write_mem(pBuffer, command.m_payload.data(), command.m_payload.size());
  pBuffer->pos = RTP_HEADER_SIZE;
  rtp_send(m_pRtp, &m_remoteRtp, false, command.m_bMarker, static_cast<uint8_t>(command.m_nPayloadType),
           command.m_nTimestamp, pBuffer);
  mem_deref(pBuffer);
}

void CSipDialog::SendUdptl(const std::vector<uint8_t>& datagram) {
  if (m_eT38 != ET38::kActive || m_pUdptl == nullptr) return;
  mbuf* pBuffer = mbuf_alloc(datagram.size());
  if (pBuffer == nullptr) return;
  mbuf_write_mem(pBuffer, datagram.data(), datagram.size());
  // Writing leaves the position at the end, and udp_send sends from the position on.
  pBuffer->pos = 0;
  udp_send(m_pUdptl, &m_remoteUdptl, pBuffer);
  mem_deref(pBuffer);
}

}  // namespace faxsvc
