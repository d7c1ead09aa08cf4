// UDPTL, the datagram framing of T.38: each datagram carries one IFP packet
// of a T.38 terminal with its sequence number, and the packets before it as
// redundancy, so that a datagram lost on the way is recovered from the next
// one. The encoding is ASN.1 PER (aligned): the sequence number in two
// octets, then each packet as a length determinant and its octets.
//
// This side sends redundancy (the error-recovery mode every T.38 peer
// takes) and never FEC; a peer's FEC datagram is checked and its primary
// packet taken, its FEC data left unused. Nothing here knows sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace faxsvc {

/// One UDPTL datagram, decoded.
struct CUdptlPacket {
  uint16_t m_nSequence = 0;
  std::vector<uint8_t> m_primary;
  /// The packets before the primary one, newest first (m_secondary[0] is m_nSequence - 1).
  std::vector<std::vector<uint8_t>> m_secondary;
  /// The datagram's error recovery is FEC (its data is not kept).
  bool m_bFec = false;
};

/// An IFP packet as the receiving end takes it, in the sender's order.
struct CIfpPacket {
  uint16_t m_nSequence = 0;
  std::vector<uint8_t> m_packet;
};

/// The longest IFP packet taken or sent; a T.38 terminal's are far shorter
/// (an HDLC frame of 260 octets at most), so a longer one is no peer's.
inline constexpr size_t kMaxIfpSize = 1024;
/// The longest datagram this side sends (the T38FaxMaxDatagram it offers).
inline constexpr size_t kMaxUdptlDatagram = 400;

/// Decodes a datagram; false for one that is not UDPTL (truncated, a length
/// beyond its end, octets after its end, an empty or oversized packet).
bool DecodeUdptl(const uint8_t* pData, size_t nSize, CUdptlPacket& packet);

class CUdptlEncoder {
 public:
  /// Packets each datagram repeats after its own, when they fit in nMaxDatagram.
  explicit CUdptlEncoder(int nRedundancy, size_t nMaxDatagram = kMaxUdptlDatagram)
      : m_nRedundancy(nRedundancy), m_nMaxDatagram(nMaxDatagram) {}

  /// The datagram of the next IFP packet (at most kMaxIfpSize octets: a longer
  /// one gives an empty datagram, not sent); the sequence number moves on.
  std::vector<uint8_t> Encode(const uint8_t* pIfp, size_t nSize);
  uint16_t NextSequence() const { return m_nSequence; }

 private:
  int m_nRedundancy;
  size_t m_nMaxDatagram;
  uint16_t m_nSequence = 0;
  /// The last packets sent, newest first.
  std::deque<std::vector<uint8_t>> m_recent;
};

/// Puts the far end's datagrams back into the order they were sent. No
/// datagram is held for one that is late: a gap is filled at once from the
/// redundancy of the datagram that shows it, and what redundancy does not
/// cover is lost (the T.38 terminal learns it from the sequence numbers).
/// A datagram that comes after its place was passed is dropped.
class CUdptlReceiver {
 public:
  /// How far a sequence number may jump, either way, and still belong to the
  /// stream; further is out of window. Two datagrams in a row out of window
  /// but in step with each other start the stream again from there (the far
  /// end lost a long run, or numbers anew), a single stray one cannot.
  static constexpr int kWindow = 64;

  struct CCounts {
    uint64_t m_nReceived = 0;
    /// Packets taken from the redundancy of a later datagram.
    uint64_t m_nRecovered = 0;
    /// Packets neither their datagram nor a later one's redundancy brought.
    uint64_t m_nLost = 0;
    /// Datagrams that came after their place was passed: late, or twice.
    uint64_t m_nLate = 0;
    uint64_t m_nOutOfWindow = 0;
    /// Datagrams that were not UDPTL.
    uint64_t m_nBad = 0;
  };

  /// Takes one datagram; appends the IFP packets it brings to ready, oldest first.
  void Receive(const uint8_t* pData, size_t nSize, std::vector<CIfpPacket>& ready);
  const CCounts& Counts() const { return m_counts; }

 private:
  void Take(const CUdptlPacket& packet, int nAhead, std::vector<CIfpPacket>& ready);

  bool m_bStarted = false;
  /// The sequence number expected next.
  uint16_t m_nNext = 0;
  /// The last datagram out of window, which the next may confirm.
  bool m_bStray = false;
  uint16_t m_nStray = 0;
  CCounts m_counts;
};

}  // namespace faxsvc
