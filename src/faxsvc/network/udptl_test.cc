/*
 * Checks the UDPTL encoder, decoder and receiver, partly against datagrams built by hand and
 * partly against each other. The hand-built form is made without the encoder, so a mistake shared
 * by Encode and DecodeUdptl can still show. The decoder gets well-formed datagrams and a table of
 * broken ones. The receiver is run over short streams with losses, repeats and jumps, where both
 * the packets delivered and all six counters are compared, and last over the encoder's own output
 * with half of it dropped.
 */
#include "faxsvc/network/udptl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace faxsvc {
namespace {

using Bytes = std::vector<uint8_t>;

// A datagram by hand: sequence number, primary packet, then the secondaries newest first.
Bytes Datagram(uint16_t nSequence, const Bytes& primary, const std::vector<Bytes>& secondary = {}) {
  // Lengths go out as single octets, which is the right form only below 128, so packets and the
  // number of secondaries must stay under that. Datagram(1, P(2), {P(1)}) gives 00 01 01 02 00 01
  // 01 01.
  Bytes out = {static_cast<uint8_t>(nSequence >> 8), static_cast<uint8_t>(nSequence & 0xFF),
               static_cast<uint8_t>(primary.size())};
  out.insert(out.end(), primary.begin(), primary.end());
  // Zero chooses redundancy, so a count of packets has to follow.
  out.push_back(0x00);
  out.push_back(static_cast<uint8_t>(secondary.size()));
  for (const Bytes& packet : secondary) {
    out.push_back(static_cast<uint8_t>(packet.size()));
    out.insert(out.end(), packet.begin(), packet.end());
  }
  return out;
}

// A packet whose one octet names it.
Bytes P(uint8_t n) { return Bytes{n}; }

// With a redundancy of 2 the repeats grow from none to two and then slide: the fourth datagram
// carries 3 and 2, while 1 has dropped out. Numbers start at 0, so after four packets the next one
// is 4.
TEST(UdptlEncoderTest, CarriesTheLastPacketsAsRedundancyNewestFirst) {
  CUdptlEncoder encoder(2);
  EXPECT_EQ(encoder.Encode(P(1).data(), 1), Datagram(0, P(1)));
  EXPECT_EQ(encoder.Encode(P(2).data(), 1), Datagram(1, P(2), {P(1)}));
  EXPECT_EQ(encoder.Encode(P(3).data(), 1), Datagram(2, P(3), {P(2), P(1)}));
  EXPECT_EQ(encoder.Encode(P(4).data(), 1), Datagram(3, P(4), {P(3), P(2)}));
  EXPECT_EQ(encoder.NextSequence(), 4);
}

// The redundancy of 3 would allow the repeat, so only the size limit keeps it out: 105 + 1 + 100 =
// 206 is over 200. The datagram then goes out with a count of 0 and still decodes.
TEST(UdptlEncoderTest, LeavesOutTheOldestPacketsThatDoNotFitTheDatagram) {
  // 2 + 1 + 100 + 1 + 1 = 105 for the primary alone; one secondary of 100 more does not fit 200.
  CUdptlEncoder encoder(3, 200);
  Bytes big(100, 7);
  encoder.Encode(big.data(), big.size());
  Bytes second = encoder.Encode(big.data(), big.size());
  CUdptlPacket packet;
  ASSERT_TRUE(DecodeUdptl(second.data(), second.size(), packet));
  EXPECT_TRUE(packet.m_secondary.empty());
  EXPECT_LE(second.size(), 200u);
}

TEST(UdptlEncoderTest, UsesTheTwoOctetLengthForLongPacketsAndRefusesOversizedOnes) {
  CUdptlEncoder encoder(1, 2000);
  Bytes packet200(200, 9);
  Bytes datagram = encoder.Encode(packet200.data(), packet200.size());
  ASSERT_GE(datagram.size(), 4u);
  // 200 is past 127, the most one octet can state, so the length takes two: 0x80 | (200 >> 8) is
  // 0x80, and the low octet is 200.
  EXPECT_EQ(datagram[2], 0x80);
  EXPECT_EQ(datagram[3], 200);
  CUdptlPacket decoded;
  ASSERT_TRUE(DecodeUdptl(datagram.data(), datagram.size(), decoded));
  EXPECT_EQ(decoded.m_primary, packet200);

  // The refusal comes before anything is written or numbered. The sequence stays at 1, so a
  // refused packet leaves no gap that the far end would take for a loss.
  Bytes oversized(kMaxIfpSize + 1, 1);
  EXPECT_TRUE(encoder.Encode(oversized.data(), oversized.size()).empty());
  EXPECT_EQ(encoder.NextSequence(), 1);
}

// The FEC part is skipped but still walked to its end: the integer and both strings must finish
// exactly where the datagram does, or the decoder refuses it.
TEST(UdptlDecodeTest, TakesTheFecFormWithItsPrimaryPacket) {
  // seq 5, primary {0xAA}, FEC: npackets (length 1, value 3), two FEC strings.
  const Bytes fec = {0x00, 0x05, 0x01, 0xAA, 0x80, 0x01, 0x03, 0x02, 0x02, 0x11, 0x22, 0x01, 0x33};
  CUdptlPacket packet;
  ASSERT_TRUE(DecodeUdptl(fec.data(), fec.size(), packet));
  EXPECT_TRUE(packet.m_bFec);
  EXPECT_EQ(packet.m_nSequence, 5);
  EXPECT_EQ(packet.m_primary, P(0xAA));
}

// One datagram to be refused; the name goes into the failure message, since the cases share a
// single loop.
struct CBadCase {
  const char* szName;
  Bytes datagram;
};

TEST(UdptlDecodeTest, RefusesWhatIsNotUdptl) {
  // The octets are 00 01 03 01 02 03 00 01 01 04. One case drops the last, leaving a secondary of
  // length 1 with nothing behind it, and another adds one.
  Bytes good = Datagram(1, Bytes{1, 2, 3}, {P(4)});
  const std::vector<CBadCase> cases = {
      {"empty", {}},
      {"sequence only", {0x00, 0x01}},
      {"primary cut short", {0x00, 0x01, 0x05, 0x01, 0x02}},
      {"no error recovery", {0x00, 0x01, 0x01, 0x09}},
      {"empty primary", {0x00, 0x01, 0x00, 0x00, 0x00}},
      {"unknown error recovery", {0x00, 0x01, 0x01, 0x09, 0x40, 0x00}},
      {"secondary cut short", Bytes(good.begin(), good.end() - 1)},
      {"octets after the end", [&] { Bytes b = good; b.push_back(0); return b; }()},
      {"fragmented length", {0x00, 0x01, 0xC1, 0x09, 0x00, 0x00}},
      {"more secondaries than a window", [] {
         // The count is 65, one over the window of 64. The loop then really supplies 65
         // secondaries, so nothing but the count can cause the refusal.
         Bytes b = {0x00, 0x01, 0x01, 0x09, 0x00, CUdptlReceiver::kWindow + 1};
         for (int i = 0; i <= CUdptlReceiver::kWindow; ++i) b.insert(b.end(), {0x01, 0x01});
         return b;
       }()},
      {"FEC without its integer", {0x00, 0x01, 0x01, 0x09, 0x80, 0x00}},
      {"FEC string cut short", {0x00, 0x01, 0x01, 0x09, 0x80, 0x01, 0x01, 0x01, 0x05, 0x01}},
  };
  CUdptlPacket packet;
  // The unaltered datagram has to pass first, otherwise the cases made from it could be refused
  // for some other reason.
  ASSERT_TRUE(DecodeUdptl(good.data(), good.size(), packet));
  for (const CBadCase& c : cases) EXPECT_FALSE(DecodeUdptl(c.datagram.data(), c.datagram.size(), packet)) << c.szName;
}

// What the receiver makes of a run of datagrams.
struct CReceiveCase {
  const char* szName;
  std::vector<Bytes> datagrams;
  /// The packets delivered, as (sequence number, the packet's one octet).
  std::vector<std::pair<uint16_t, uint8_t>> delivered;
  // The counters as they stand after the whole run, not after each datagram.
  CUdptlReceiver::CCounts counts;
};

// The arguments follow the order of the fields in CCounts. They share one type, so two swapped by
// mistake would still compile.
CUdptlReceiver::CCounts Counts(uint64_t nReceived, uint64_t nRecovered, uint64_t nLost, uint64_t nLate,
                               uint64_t nOutOfWindow, uint64_t nBad) {
  CUdptlReceiver::CCounts counts;
  counts.m_nReceived = nReceived;
  counts.m_nRecovered = nRecovered;
  counts.m_nLost = nLost;
  counts.m_nLate = nLate;
  counts.m_nOutOfWindow = nOutOfWindow;
  counts.m_nBad = nBad;
  return counts;
}

// The first datagram of each case sets the number the stream starts from. kFar is 11 + 64 + 1 =
// 76, which is 65 ahead of the expected 11 and so the nearest number out of window.
TEST(UdptlReceiverTest, PutsTheStreamBackInOrder) {
  // Beyond the window of a stream that expects 11 next.
  const uint16_t kFar = 11 + CUdptlReceiver::kWindow + 1;
  // When 14 arrives with 11 expected, the distance is 3: 11 has no secondary and is lost, 12 and
  // 13 are recovered. In the restart case 76 is only noted and 77 confirms it; delivery begins at
  // 77, and 76 is not delivered although 77 carries it. At the wrap, 1 arrives with 0 expected, so
  // 0 is recovered from the first secondary.
  const std::vector<CReceiveCase> cases = {
      {"in order",
       {Datagram(10, P(10)), Datagram(11, P(11), {P(10)}), Datagram(12, P(12), {P(11), P(10)})},
       {{10, 10}, {11, 11}, {12, 12}},
       Counts(3, 0, 0, 0, 0, 0)},
      {"a lost datagram recovered from the next one's redundancy",
       {Datagram(10, P(10)), Datagram(12, P(12), {P(11), P(10)})},
       {{10, 10}, {11, 11}, {12, 12}},
       Counts(2, 1, 0, 0, 0, 0)},
      {"more lost than the redundancy covers",
       {Datagram(10, P(10)), Datagram(14, P(14), {P(13), P(12)})},
       {{10, 10}, {12, 12}, {13, 13}, {14, 14}},
       Counts(2, 2, 1, 0, 0, 0)},
      {"a duplicate",
       {Datagram(10, P(10)), Datagram(11, P(11), {P(10)}), Datagram(11, P(11), {P(10)}), Datagram(12, P(12), {P(11)})},
       {{10, 10}, {11, 11}, {12, 12}},
       Counts(4, 0, 0, 1, 0, 0)},
      {"overtaken: recovered first, late when it comes",
       {Datagram(10, P(10)), Datagram(12, P(12), {P(11)}), Datagram(11, P(11), {P(10)})},
       {{10, 10}, {11, 11}, {12, 12}},
       Counts(3, 1, 0, 1, 0, 0)},
      {"a stray datagram out of window is dropped, the stream goes on",
       {Datagram(10, P(10)), Datagram(kFar, P(99)), Datagram(11, P(11), {P(10)})},
       {{10, 10}, {11, 11}},
       Counts(3, 0, 0, 0, 1, 0)},
      {"two in step out of window start the stream again",
       {Datagram(10, P(10)), Datagram(kFar, P(1)), Datagram(kFar + 1, P(2), {P(1)}), Datagram(kFar + 2, P(3), {P(2)})},
       {{10, 10}, {kFar + 1, 2}, {kFar + 2, 3}},
       Counts(4, 0, 0, 0, 2, 0)},
      {"far behind is out of window too",
       {Datagram(1000, P(1)), Datagram(1000 - CUdptlReceiver::kWindow - 1, P(2)), Datagram(1001, P(3))},
       {{1000, 1}, {1001, 3}},
       Counts(3, 0, 0, 0, 1, 0)},
      {"the numbers wrap at 65536",
       {Datagram(65535, P(1)), Datagram(1, P(3), {P(2), P(1)})},
       {{65535, 1}, {0, 2}, {1, 3}},
       Counts(2, 1, 0, 0, 0, 0)},
      {"truncated and garbage datagrams are counted and ignored",
       {Datagram(10, P(10)), Bytes{0x00, 0x0B, 0x05, 0x01}, Bytes{0xFF, 0xFF, 0xFF}, Datagram(11, P(11))},
       {{10, 10}, {11, 11}},
       Counts(2, 0, 0, 0, 0, 2)},
  };
  for (const CReceiveCase& c : cases) {
    // A new receiver for each case, because the expected number, the stray mark and the counters
    // carry over from one datagram to the next.
    CUdptlReceiver receiver;
    std::vector<CIfpPacket> ready;
    for (const Bytes& datagram : c.datagrams) receiver.Receive(datagram.data(), datagram.size(), ready);
    std::vector<std::pair<uint16_t, uint8_t>> delivered;
    for (const CIfpPacket& packet : ready) {
      // Guards the read of the first octet below. Being an ASSERT, it ends the whole test and not
      // just this case.
      ASSERT_EQ(packet.m_packet.size(), 1u) << c.szName;
      delivered.emplace_back(packet.m_nSequence, packet.m_packet[0]);
    }
    EXPECT_EQ(delivered, c.delivered) << c.szName;
    const CUdptlReceiver::CCounts& counts = receiver.Counts();
    EXPECT_EQ(counts.m_nReceived, c.counts.m_nReceived) << c.szName;
    EXPECT_EQ(counts.m_nRecovered, c.counts.m_nRecovered) << c.szName;
    EXPECT_EQ(counts.m_nLost, c.counts.m_nLost) << c.szName;
    EXPECT_EQ(counts.m_nLate, c.counts.m_nLate) << c.szName;
    EXPECT_EQ(counts.m_nOutOfWindow, c.counts.m_nOutOfWindow) << c.szName;
    EXPECT_EQ(counts.m_nBad, c.counts.m_nBad) << c.szName;
  }
}

// A redundancy of 1 is just enough while no two datagrams in a row are lost: 2 arrives when 1 is
// expected and brings 1 as its only secondary.
TEST(UdptlReceiverTest, RecoversEveryPacketOfTheEncodersStreamWhenEveryOtherDatagramIsLost) {
  CUdptlEncoder encoder(1);
  CUdptlReceiver receiver;
  std::vector<CIfpPacket> ready;
  for (int n = 0; n < 300; ++n) {
    // Two octets, since 300 packets are more than one octet can tell apart.
    const Bytes packet = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    const Bytes datagram = encoder.Encode(packet.data(), packet.size());
    if (n % 2 == 0) receiver.Receive(datagram.data(), datagram.size(), ready);
  }
  // The last one lost has no datagram after it.
  ASSERT_EQ(ready.size(), 299u);
  // The encoder numbers from 0, so position and sequence number agree only if nothing is missing,
  // doubled or out of order.
  for (size_t i = 0; i < ready.size(); ++i) {
    EXPECT_EQ(ready[i].m_nSequence, i);
    EXPECT_EQ(ready[i].m_packet, (Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
  }
  // Packet 299 is not counted either: a loss is noticed only when a later datagram shows the gap.
  EXPECT_EQ(receiver.Counts().m_nLost, 0u);
}

}  // namespace
}  // namespace faxsvc
