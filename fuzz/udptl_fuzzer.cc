// The T.38 media path of a network call: UDPTL datagrams from the far end,
// of any length and content, with any sequence numbers, redundancy and FEC,
// interleaved with the terminal taking what arrived. Each record of the
// input: a byte of kind (even: a datagram, odd: the terminal takes the
// packets), then for a datagram its length (one byte) and its bytes. Every
// packet taken must go through the encoder and come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "faxsvc/network/t38_stream.h"
#include "faxsvc/network/udptl.h"

using faxsvc::CT38Stream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  size_t nSent = 0;
  CT38Stream stream([&](std::vector<uint8_t> datagram) {
    if (datagram.empty() || datagram.size() > faxsvc::kMaxUdptlDatagram) std::abort();
    ++nSent;
  });
  faxsvc::CUdptlEncoder encoder(CT38Stream::kRedundancy);
  size_t nTaken = 0;
  size_t i = 0;
  while (i < nSize) {
    const uint8_t nKind = pData[i++];
    if (nKind % 2 == 1) {
      std::vector<uint8_t> packet;
      uint16_t nSequence;
      while (stream.TakeIfp(packet, nSequence)) {
        if (packet.empty() || packet.size() > faxsvc::kMaxIfpSize) std::abort();
        ++nTaken;
        // What came in goes out again, as the terminal's answer would.
        stream.SendIfp(packet.data(), packet.size(), 1);
        std::vector<uint8_t> datagram = encoder.Encode(packet.data(), packet.size());
        faxsvc::CUdptlPacket decoded;
        if (!faxsvc::DecodeUdptl(datagram.data(), datagram.size(), decoded) || decoded.m_primary != packet)
          std::abort();
      }
      continue;
    }
    if (i >= nSize) break;
    size_t nLength = pData[i++];
    if (nLength > nSize - i) nLength = nSize - i;
    stream.Receive(pData + i, nLength);
    i += nLength;
  }
  const CT38Stream::CCounts counts = stream.Counts();
  if (counts.m_nSent != nSent || nTaken > counts.m_nReceived * (1 + faxsvc::CUdptlReceiver::kWindow)) std::abort();
  return 0;
}
