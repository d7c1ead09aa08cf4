#include "faxsvc/network/udptl.h"

namespace faxsvc {

namespace {

// The octet that chooses the error recovery: the choice's one bit, padded.
constexpr uint8_t kRecoveryRedundancy = 0x00;
constexpr uint8_t kRecoveryFec = 0x80;

// Reads what one datagram holds, never past its end.
class CPerReader {
 public:
  CPerReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nLeft(nSize) {}

  bool Octet(uint8_t& n) {
    if (m_nLeft == 0) return false;
    n = *m_pData++;
    --m_nLeft;
    return true;
  }
  /// A length determinant of one or two octets; the fragmented form (16K and
  /// more) is longer than any datagram and is refused.
  bool Length(size_t& n) {
    uint8_t nFirst, nSecond;
    if (!Octet(nFirst)) return false;
    if ((nFirst & 0x80) == 0) {
      n = nFirst;
      return true;
    }
    if ((nFirst & 0xC0) != 0x80 || !Octet(nSecond)) return false;
    n = (static_cast<size_t>(nFirst & 0x3F) << 8) | nSecond;
    return true;
  }
  bool Octets(size_t n, std::vector<uint8_t>* pOut) {
    if (n > m_nLeft) return false;
    if (pOut != nullptr) pOut->assign(m_pData, m_pData + n);
    m_pData += n;
    m_nLeft -= n;
    return true;
  }
  /// An IFP packet: its length and octets, neither empty nor beyond the limit.
  bool Packet(std::vector<uint8_t>* pOut) {
    size_t n;
    return Length(n) && n > 0 && n <= kMaxIfpSize && Octets(n, pOut);
  }
  bool AtEnd() const { return m_nLeft == 0; }

 private:
  const uint8_t* m_pData;
  size_t m_nLeft;
};

void PutLength(std::vector<uint8_t>& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(static_cast<uint8_t>(0x80 | (n >> 8)));
    out.push_back(static_cast<uint8_t>(n & 0xFF));
  }
}

size_t LengthSize(size_t n) { return n < 0x80 ? 1 : 2; }

}  // namespace

bool DecodeUdptl(const uint8_t* pData, size_t nSize, CUdptlPacket& packet) {
  CPerReader reader(pData, nSize);
  uint8_t nHigh, nLow, nRecovery;
  if (!reader.Octet(nHigh) || !reader.Octet(nLow)) return false;
  packet = CUdptlPacket();
  packet.m_nSequence = static_cast<uint16_t>((nHigh << 8) | nLow);
  if (!reader.Packet(&packet.m_primary) || !reader.Octet(nRecovery)) return false;
  size_t nCount;
  if (nRecovery == kRecoveryRedundancy) {
    // More than a window's worth could never be used; a count that high is no peer's.
    if (!reader.Length(nCount) || nCount > static_cast<size_t>(CUdptlReceiver::kWindow)) return false;
    packet.m_secondary.resize(nCount);
    for (std::vector<uint8_t>& secondary : packet.m_secondary)
      if (!reader.Packet(&secondary)) return false;
  } else if (nRecovery == kRecoveryFec) {
    packet.m_bFec = true;
    // fec-npackets (an integer: its length and octets), then the FEC octet strings.
    size_t nIntegerSize;
    if (!reader.Length(nIntegerSize) || nIntegerSize == 0 || nIntegerSize > 4 || !reader.Octets(nIntegerSize, nullptr) ||
        !reader.Length(nCount))
      return false;
    for (size_t i = 0; i < nCount; ++i) {
      size_t nFecSize;
      if (!reader.Length(nFecSize) || !reader.Octets(nFecSize, nullptr)) return false;
    }
  } else {
    return false;
  }
  return reader.AtEnd();
}

std::vector<uint8_t> CUdptlEncoder::Encode(const uint8_t* pIfp, size_t nSize) {
  std::vector<uint8_t> out;
  if (nSize == 0 || nSize > kMaxIfpSize) return out;
  out.push_back(static_cast<uint8_t>(m_nSequence >> 8));
  out.push_back(static_cast<uint8_t>(m_nSequence & 0xFF));
  PutLength(out, nSize);
  out.insert(out.end(), pIfp, pIfp + nSize);
  out.push_back(kRecoveryRedundancy);
  // As many of the packets before as fit, newest first: the oldest matter least.
  size_t nCount = 0;
  size_t nBytes = out.size() + 1;
  for (const std::vector<uint8_t>& recent : m_recent) {
    const size_t nMore = LengthSize(recent.size()) + recent.size();
    if (nCount >= static_cast<size_t>(m_nRedundancy) || nBytes + nMore > m_nMaxDatagram) break;
    nBytes += nMore;
    ++nCount;
  }
  PutLength(out, nCount);
  for (size_t i = 0; i < nCount; ++i) {
    PutLength(out, m_recent[i].size());
    out.insert(out.end(), m_recent[i].begin(), m_recent[i].end());
  }
  m_recent.emplace_front(pIfp, pIfp + nSize);
  while (m_recent.size() > static_cast<size_t>(m_nRedundancy)) m_recent.pop_back();
  ++m_nSequence;
  return out;
}

void CUdptlReceiver::Receive(const uint8_t* pData, size_t nSize, std::vector<CIfpPacket>& ready) {
  CUdptlPacket packet;
  if (!DecodeUdptl(pData, nSize, packet)) {
    ++m_counts.m_nBad;
    return;
  }
  ++m_counts.m_nReceived;
  if (!m_bStarted) {
    m_bStarted = true;
    m_nNext = packet.m_nSequence;
  }
  // The distance from the number expected, with the numbers' wrap at 65536.
  const int nAhead = static_cast<int16_t>(static_cast<uint16_t>(packet.m_nSequence - m_nNext));
  if (nAhead >= 0 && nAhead <= kWindow) {
    m_bStray = false;
    Take(packet, nAhead, ready);
  } else if (nAhead < 0 && nAhead >= -kWindow) {
    ++m_counts.m_nLate;
  } else {
    ++m_counts.m_nOutOfWindow;
    const int nFromStray = static_cast<int16_t>(static_cast<uint16_t>(packet.m_nSequence - m_nStray));
    if (m_bStray && nFromStray > 0 && nFromStray <= kWindow) {
      // Two in step: the stream goes on from here; what lay between is not counted, it was never seen.
      m_bStray = false;
      m_nNext = packet.m_nSequence;
      Take(packet, 0, ready);
    } else {
      m_bStray = true;
      m_nStray = packet.m_nSequence;
    }
  }
}

void CUdptlReceiver::Take(const CUdptlPacket& packet, int nAhead, std::vector<CIfpPacket>& ready) {
  // The missing ones, oldest first: secondary i is the packet i + 1 before the primary.
  for (int nBack = nAhead; nBack >= 1; --nBack) {
    const size_t nIndex = static_cast<size_t>(nBack - 1);
    if (nIndex < packet.m_secondary.size()) {
      ready.push_back(
          CIfpPacket{static_cast<uint16_t>(packet.m_nSequence - nBack), packet.m_secondary[nIndex]});
      ++m_counts.m_nRecovered;
    } else {
      ++m_counts.m_nLost;
    }
  }
  ready.push_back(CIfpPacket{packet.m_nSequence, packet.m_primary});
  m_nNext = static_cast<uint16_t>(packet.m_nSequence + 1);
}

}  // namespace faxsvc
