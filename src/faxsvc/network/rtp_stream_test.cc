#include "faxsvc/network/rtp_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxsvc/network/sip_agent.h"
#include "faxsvc/network/sip_line.h"

namespace faxsvc {
namespace {

constexpr int kSamples = CRtpStream::kFrameSamples;

struct CSent {
  uint32_t nTimestamp;
  bool bMarker;
  std::vector<uint8_t> payload;
};

// A payload whose every byte names its packet, so that what is heard tells
// which packet it came from.
std::vector<uint8_t> Payload(uint8_t nByte) { return std::vector<uint8_t>(kSamples, nByte); }

class RtpStreamTest : public ::testing::Test {
 protected:
  // One exchange; what was heard, decoded back to the A-law byte that made it.
  int HeardByte() {
    int16_t said[kSamples] = {};
    int16_t heard[kSamples];
    m_stream.ExchangeAudio(said, heard, kSamples);
    for (int n = 1; n < kSamples; ++n)
      if (heard[n] != heard[0]) return -1;
    return heard[0];
  }
  void Put(uint16_t nSequence, uint8_t nByte) {
    auto payload = Payload(nByte);
    m_stream.Receive(kPayloadPcma, nSequence, nSequence * 160u, payload.data(), payload.size());
  }
  static int Level(uint8_t nByte) {
    CRtpStream other(kPayloadPcma, [](uint32_t, bool, std::vector<uint8_t>) {});
    auto payload = Payload(nByte);
    for (uint16_t n = 0; n < CRtpStream::kJitterMinFrames + 1; ++n)
      other.Receive(kPayloadPcma, n, n * 160u, payload.data(), payload.size());
    int16_t said[kSamples] = {};
    int16_t heard[kSamples];
    other.ExchangeAudio(said, heard, kSamples);
    return heard[0];
  }

  std::vector<CSent> m_sent;
  CRtpStream m_stream{kPayloadPcma, [this](uint32_t nTimestamp, bool bMarker, std::vector<uint8_t> payload) {
                        m_sent.push_back(CSent{nTimestamp, bMarker, std::move(payload)});
                      }};
};

TEST_F(RtpStreamTest, EachExchangeSendsOnePacketOf20MsWithTheMarkerOnTheFirst) {
  for (int i = 0; i < 3; ++i) HeardByte();
  ASSERT_EQ(3u, m_sent.size());
  EXPECT_TRUE(m_sent[0].bMarker);
  EXPECT_FALSE(m_sent[1].bMarker);
  EXPECT_EQ(m_sent[0].nTimestamp + 160u, m_sent[1].nTimestamp);
  EXPECT_EQ(m_sent[1].nTimestamp + 160u, m_sent[2].nTimestamp);
  // Silence in A-law.
  EXPECT_EQ(Payload(0xd5), m_sent[2].payload);
  EXPECT_EQ(3u, m_stream.Counts().m_nSent);
}

TEST_F(RtpStreamTest, PacketsOutOfOrderArePlayedInOrderAndAGapCountsAsLost) {
  const int nFirst = Level(0x10), nSecond = Level(0x20), nThird = Level(0x30), nFifth = Level(0x50);
  ASSERT_NE(nFirst, nSecond);
  Put(2, 0x20);
  Put(1, 0x10);
  Put(5, 0x50);
  Put(3, 0x30);
  Put(6, 0x60);
  Put(7, 0x70);
  // The buffer keeps its depth of frames back; these let packet 5 out.
  Put(8, 0x80);
  EXPECT_EQ(nFirst, HeardByte());
  EXPECT_EQ(nSecond, HeardByte());
  EXPECT_EQ(nThird, HeardByte());
  EXPECT_EQ(nFifth, HeardByte());
  EXPECT_EQ(1u, m_stream.Counts().m_nLost);
  // Packet 4 comes after its place was played: late, and never heard.
  Put(4, 0x40);
  EXPECT_EQ(1u, m_stream.Counts().m_nLate);
  EXPECT_EQ(7u + 1u, m_stream.Counts().m_nReceived);
}

TEST_F(RtpStreamTest, PacketsOfAnotherKindOrSizeAreNotTaken) {
  auto payload = Payload(0x10);
  EXPECT_FALSE(m_stream.Receive(kPayloadPcmu, 1, 160, payload.data(), payload.size()));
  EXPECT_FALSE(m_stream.Receive(kPayloadPcma, 1, 160, payload.data(), 0));
  std::vector<uint8_t> huge(CRtpStream::kMaxPayload + 1, 0x10);
  EXPECT_FALSE(m_stream.Receive(kPayloadPcma, 1, 160, huge.data(), huge.size()));
  EXPECT_EQ(0u, m_stream.Counts().m_nReceived);
  // Nothing came: the far end is silent.
  EXPECT_EQ(0, HeardByte());
}

TEST(SipAddressesTest, ListenAddressesAndRouteTargetsAreCheckedByTheirForm) {
  struct CCase {
    const char* szText;
    bool bOk;
    const char* szAddress;
    uint16_t nPort;
  };
  const CCase cases[] = {
      {"5060", true, "127.0.0.1", 5060},           {"127.0.0.2:5062", true, "127.0.0.2", 5062},
      {"[::1]:5070", true, "::1", 5070},           {"localhost:5060", false, "", 0},
      {"127.0.0.1:0", false, "", 0},               {"127.0.0.1:70000", false, "", 0},
      {"", false, "", 0},                          {"127.0.0.1:", false, "", 0},
  };
  for (const CCase& test : cases) {
    std::string strAddress, strError;
    uint16_t nPort = 0;
    ASSERT_EQ(test.bOk, ParseSipListen(test.szText, strAddress, nPort, strError)) << test.szText;
    if (!test.bOk) {
      EXPECT_EQ("bad --sip \"" + std::string(test.szText) +
                    "\" (ADDRESS:PORT with a numeric address, or PORT for 127.0.0.1)",
                strError);
      continue;
    }
    EXPECT_EQ(test.szAddress, strAddress) << test.szText;
    EXPECT_EQ(test.nPort, nPort) << test.szText;
  }
  std::string strPeer, strError;
  ASSERT_TRUE(ParseSipTarget("sip:201@127.0.0.1:5062", strPeer, strError)) << strError;
  EXPECT_EQ("127.0.0.1:5062", strPeer);
  ASSERT_TRUE(ParseSipTarget("sip:201@127.0.0.3", strPeer, strError)) << strError;
  EXPECT_EQ("127.0.0.3:5060", strPeer);
  EXPECT_FALSE(ParseSipTarget("sip:201@fax.example:5060", strPeer, strError));
  EXPECT_EQ("the host of \"sip:201@fax.example:5060\" is no numeric address", strError);
  EXPECT_FALSE(ParseSipTarget("http://127.0.0.1/", strPeer, strError));
  EXPECT_EQ("bad SIP URI \"http://127.0.0.1/\" (sip:{number}@HOST[:PORT])", strError);
}

}  // namespace
}  // namespace faxsvc
