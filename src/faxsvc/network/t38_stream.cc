#include "faxsvc/network/t38_stream.h"

#include <algorithm>

namespace faxsvc {

void CT38Stream::Receive(const uint8_t* pData, size_t nSize) {
  std::vector<CIfpPacket> ready;
  m_receiver.Receive(pData, nSize, ready);
  for (CIfpPacket& packet : ready) {
    // A terminal that stopped taking them (its call is over) cannot make the line hoard.
    if (m_waiting.size() >= kMaxWaiting) {
      ++m_nDropped;
      continue;
    }
    m_waiting.push_back(std::move(packet));
  }
}

CT38Stream::CCounts CT38Stream::Counts() const {
  const CUdptlReceiver::CCounts& udptl = m_receiver.Counts();
  CCounts counts;
  counts.m_nSent = m_nSent;
  counts.m_nReceived = udptl.m_nReceived;
  counts.m_nRecovered = udptl.m_nRecovered;
  counts.m_nLost = udptl.m_nLost + m_nDropped;
  counts.m_nLate = udptl.m_nLate + udptl.m_nOutOfWindow;
  return counts;
}

void CT38Stream::ExchangeAudio(const int16_t*, int16_t* pHeard, int nSamples) {
  std::fill(pHeard, pHeard + nSamples, int16_t{0});
}

void CT38Stream::SendIfp(const uint8_t* pPacket, size_t nSize, int nCount) {
  std::vector<uint8_t> datagram = m_encoder.Encode(pPacket, nSize);
  if (datagram.empty()) return;
  // The terminal's repeats go as copies of one datagram: the far end takes
  // the first that arrives and drops the others as duplicates.
  for (int i = 0; i < std::max(1, nCount); ++i) {
    m_send(datagram);
    ++m_nSent;
  }
}

bool CT38Stream::TakeIfp(std::vector<uint8_t>& packet, uint16_t& nSequence) {
  if (m_waiting.empty()) return false;
  packet = std::move(m_waiting.front().m_packet);
  nSequence = m_waiting.front().m_nSequence;
  m_waiting.pop_front();
  return true;
}

}  // namespace faxsvc
