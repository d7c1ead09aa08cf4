/*
 * Wraps the libre calls that a T.38 call needs: describing the image stream in SDP, reading the
 * far end's description, opening a UDPTL socket and picking INVITE results out of raw messages.
 * The two SDP readers look at a session already decoded, so sdp_decode has to come first. Failure
 * shows as a plain false, without libre's error code.
 */
#include "faxsvc/network/t38_media.h"

#include <random>

#include <re.h>

#include "faxsvc/network/udptl.h"

namespace faxsvc {

// ppImage is set only when the stream, its format and all attributes are in place.
bool AddT38Media(sdp_session* pSdp, uint16_t nPort, sdp_media** ppImage) {
  sdp_media* pImage = nullptr;
  if (sdp_media_add(&pImage, pSdp, "image", nPort, "udptl") != 0 ||
      sdp_format_add(nullptr, pImage, false, "t38", nullptr, 0, 0, nullptr, nullptr, nullptr, false, nullptr) != 0)
    return false;
  const std::string strDatagram = std::to_string(kMaxUdptlDatagram);
  if (sdp_media_set_lattr(pImage, true, "T38FaxVersion", "0") != 0 ||
      sdp_media_set_lattr(pImage, true, "T38MaxBitRate", "14400") != 0 ||
      sdp_media_set_lattr(pImage, true, "T38FaxRateManagement", "transferredTCF") != 0 ||
      sdp_media_set_lattr(pImage, true, "T38FaxMaxDatagram", "%s", strDatagram.c_str()) != 0 ||
      sdp_media_set_lattr(pImage, true, "T38FaxUdpEC", "t38UDPRedundancy") != 0)
    return false;
  *ppImage = pImage;
  return true;
}

bool RemoteTakesT38(const sdp_media* pImage, sa* pRemote) {
  // In SDP, port 0 declines a stream, so "m=image 0 udptl t38" does not count as taking T.38.
  if (pImage == nullptr || sdp_media_rport(pImage) == 0 || sdp_media_rformat(pImage, nullptr) == nullptr) return false;
  *pRemote = *sdp_media_raddr(pImage);
  // Both address and port must be known. pRemote has been overwritten by now, even if the result
  // is false.
  return sa_isset(pRemote, SA_ALL);
}

bool OffersImage(const sdp_session* pSdp) {
  // Walks the media of the far end's description (false asks for the remote list), so an image
  // stream is found even if this side never added one.
  for (le* pEntry = sdp_session_medial(pSdp, false)->head; pEntry != nullptr; pEntry = pEntry->next) {
    const auto* pMedia = static_cast<const sdp_media*>(pEntry->data);
    const char* szName = sdp_media_name(pMedia);
    if (szName != nullptr && str_casecmp(szName, "image") == 0 && sdp_media_rport(pMedia) != 0) return true;
  }
  return false;
}

// Draws ports at random, possibly the same one twice, and gives up after 32 failures. With half
// the range taken, that happens about once in four billion calls. nFirstPort must not be above
// nLastPort.
bool ListenUdptl(udp_sock** ppSocket, const sa& local, uint16_t nFirstPort, uint16_t nLastPort, UdptlHandler handler,
                 void* pArg) {
  std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<int> port(nFirstPort, nLastPort);
  // A few tries: the range is large and mostly free.
  for (int nTry = 0; nTry < 32; ++nTry) {
    sa address = local;
    sa_set_port(&address, static_cast<uint16_t>(port(random)));
    if (udp_listen(ppSocket, &address, handler, pArg) == 0) return true;
  }
  return false;
}

// A response names its request's method only in CSeq, hence the check there: a 180 or the 200 to a
// BYE gives false, a 488 to an INVITE gives true. The outputs are written only on true.
bool InviteFinalResponse(const uint8_t* pMessage, size_t nSize, std::string& strCallId, int& nStatus) {
  mbuf* pBuffer = mbuf_alloc(nSize);
  if (pBuffer == nullptr) return false;
  mbuf_write_mem(pBuffer, pMessage, nSize);
  // Writing moved the position to the end; decoding starts from it, so it goes back to the first
  // byte.
  pBuffer->pos = 0;
  sip_msg* pMsg = nullptr;
  bool bResponse = sip_msg_decode(&pMsg, pBuffer) == 0 && !pMsg->req && pMsg->scode >= 200 &&
                   pl_strcmp(&pMsg->cseq.met, "INVITE") == 0;
  if (bResponse) {
    // Copied before the message is released, since callid only points into its buffer.
    strCallId.assign(pMsg->callid.p, pMsg->callid.l);
    nStatus = pMsg->scode;
  }
  mem_deref(pMsg);
  mem_deref(pBuffer);
  return bResponse;
}

}  // namespace faxsvc
