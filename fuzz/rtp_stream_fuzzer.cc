// The media path of a network call: RTP payloads from the far end, in any
// order, of any size and type, with duplicates and jumps in the sequence and
// timestamp, interleaved with the 20 ms exchanges of the T.30 end. Each
// record of the input: a byte of kind (even: a packet, odd: an exchange),
// then for a packet the payload type bit, a sequence number, a timestamp,
// a length and the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "faxsvc/network/rtp_stream.h"
#include "faxsvc/network/sip_agent.h"

using faxsvc::CRtpStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  size_t nSent = 0;
  CRtpStream stream(faxsvc::kPayloadPcma,
                    [&](uint32_t, bool, std::vector<uint8_t> payload) {
                      if (payload.size() != CRtpStream::kFrameSamples) std::abort();
                      ++nSent;
                    });
  size_t i = 0;
  int16_t said[CRtpStream::kFrameSamples] = {};
  int16_t heard[CRtpStream::kFrameSamples];
  while (i < nSize) {
    const uint8_t nKind = pData[i++];
    if (nKind % 2 == 1) {
      for (int n = 0; n < CRtpStream::kFrameSamples; ++n) said[n] = static_cast<int16_t>(n * nKind);
      stream.ExchangeAudio(said, heard, CRtpStream::kFrameSamples);
      continue;
    }
    if (nSize - i < 8) break;
    const int nType = (pData[i] & 1) ? faxsvc::kPayloadPcma : pData[i];
    const uint16_t nSequence = static_cast<uint16_t>(pData[i + 1] << 8 | pData[i + 2]);
    const uint32_t nTimestamp = static_cast<uint32_t>(pData[i + 3]) << 24 | static_cast<uint32_t>(pData[i + 4]) << 16 |
                                static_cast<uint32_t>(pData[i + 5]) << 8 | pData[i + 6];
    size_t nLength = static_cast<size_t>(pData[i + 7]) * 3;
    i += 8;
    if (nLength > nSize - i) nLength = nSize - i;
    stream.Receive(nType, nSequence, nTimestamp, pData + i, nLength);
    i += nLength;
  }
  const CRtpStream::CCounts& counts = stream.Counts();
  if (counts.m_nSent != nSent || counts.m_nLate > counts.m_nReceived) std::abort();
  return 0;
}
