// The T.38 half of a dialog's media, in libre's terms: the image stream of
// the SDP ("m=image PORT udptl t38" with the attributes the line offers and
// answers), the UDPTL socket, and what a response to a re-INVITE says.
// Only the SIP agent's thread uses these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sa;
struct sdp_media;
struct sdp_session;
struct udp_sock;
struct mbuf;

namespace faxsvc {

/// Adds the image stream (enabled) with the T.38 attributes:
/// version 0, 14400 bit/s, transferred TCF, redundancy, the largest datagram.
bool AddT38Media(sdp_session* pSdp, uint16_t nPort, sdp_media** ppImage);
/// Of a decoded description: the far end's image stream takes T.38 (a port
/// and the t38 format), with where its UDPTL goes.
bool RemoteTakesT38(const sdp_media* pImage, sa* pRemote);
/// A decoded offer has an image stream with a port, whatever this side has.
bool OffersImage(const sdp_session* pSdp);
/// Listens for UDPTL on a free port of the media range at the address.
using UdptlHandler = void (*)(const sa* pSource, mbuf* pBuffer, void* pArg);
bool ListenUdptl(udp_sock** ppSocket, const sa& local, uint16_t nFirstPort, uint16_t nLastPort, UdptlHandler handler,
                 void* pArg);
/// A message the stack received is a final response to an INVITE: its
/// Call-ID and status (libre's parser reads it).
bool InviteFinalResponse(const uint8_t* pMessage, size_t nSize, std::string& strCallId, int& nStatus);

}  // namespace faxsvc
