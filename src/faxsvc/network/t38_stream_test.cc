#include "faxsvc/network/t38_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxsvc/images/sample_tiff.h"
#include "faxsvc/line/t30_session.h"
#include "process_runner.h"
#include "tiff_pages.h"

namespace faxsvc {
namespace {

// The end of the session's own side; the far end's, which the session
// tells as well, is not this side's to report.
class CEndLog : public IT30SessionObserver {
 public:
  explicit CEndLog(ETransferSide eSide) : m_eSide(eSide) {}
  void OnPhaseB(ETransferSide, const std::string&) override {}
  void OnPhaseD(ETransferSide, int, bool) override {}
  void OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) override {
    if (eSide == m_eSide) m_end = end;
  }
  ETransferSide m_eSide;
  CTransferSideEnd m_end;
};

// Two T.30 ends in two sessions, each a T.38 terminal whose far end is the
// other's stream: the datagrams between them go through a network that drops
// every nDropEvery-th one each way (0: none).
class T38StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = m_dir.Path();
    CSampleShape shape;
    shape.m_nPages = 1;
    shape.m_nHeight = 400;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(m_strDir + "/sent.tif", shape, strError)) << strError;
  }

  void Run(int nDropEvery) {
    int nToReceiver = 0, nToSender = 0;
    CT38Stream toReceiver([&](std::vector<uint8_t> datagram) {
      if (nDropEvery == 0 || ++nToReceiver % nDropEvery != 0) m_pReceiverStream->Receive(datagram.data(), datagram.size());
    });
    CT38Stream toSender([&](std::vector<uint8_t> datagram) {
      if (nDropEvery == 0 || ++nToSender % nDropEvery != 0) m_pSenderStream->Receive(datagram.data(), datagram.size());
    });
    // Each stream is its end's far end: what one end sends, the other's stream receives.
    m_pSenderStream = &toReceiver;
    m_pReceiverStream = &toSender;
    CT30SessionSetup setup;
    setup.m_strSenderTSID = "+49 30 1234";
    setup.m_strReceiverCSID = "receiver 7";
    setup.m_strSourceImage = m_strDir + "/sent.tif";
    setup.m_strReceivedImage = m_strDir + "/received.tif";
    // The sender's session has the network as its receiver, and the other way round.
    setup.m_pFarReceiver = &toReceiver;
    CT30Session sender(setup, m_sender);
    setup.m_pFarReceiver = nullptr;
    setup.m_pFarSender = &toSender;
    CT30Session receiver(setup, m_receiver);
    while ((!sender.IsDone() || !receiver.IsDone()) && sender.LineMs() < 120000) {
      sender.Step(1);
      receiver.Step(1);
    }
    m_sent = toReceiver.Counts();
    m_received = toSender.Counts();
    m_nLineMs = sender.LineMs();
  }
  std::vector<CTiffPage> Pages(const std::string& strName) {
    std::vector<CTiffPage> pages;
    std::string strError;
    EXPECT_TRUE(ReadTiffPages(m_strDir + "/" + strName, pages, strError)) << strError;
    return pages;
  }

  CTempDir m_dir;
  std::string m_strDir;
  CT38Stream* m_pSenderStream = nullptr;
  CT38Stream* m_pReceiverStream = nullptr;
  CEndLog m_sender{ETransferSide::kSender}, m_receiver{ETransferSide::kReceiver};
  // The sender's stream (its datagrams out, the receiver's in) and the receiver's.
  CT38Stream::CCounts m_sent, m_received;
  int64_t m_nLineMs = 0;
};

TEST_F(T38StreamTest, APageArrivesPixelForPixelWithTheStationIdsOverT38) {
  Run(0);
  EXPECT_EQ(ETransferOutcome::kCompleted, m_sender.m_end.m_eOutcome) << m_sender.m_end.m_strCompletion;
  EXPECT_EQ(ETransferOutcome::kCompleted, m_receiver.m_end.m_eOutcome) << m_receiver.m_end.m_strCompletion;
  EXPECT_EQ(1, m_sender.m_end.m_nPages);
  EXPECT_EQ(1, m_receiver.m_end.m_nPages);
  EXPECT_EQ("receiver 7", m_sender.m_end.m_strRemoteId);
  EXPECT_EQ("+49 30 1234", m_receiver.m_end.m_strRemoteId);
  EXPECT_TRUE(Pages("sent.tif") == Pages("received.tif"));
  EXPECT_GT(m_sent.m_nSent, 0u);
  EXPECT_EQ(m_sent.m_nSent, m_received.m_nReceived) << "every datagram arrived";
  EXPECT_GT(m_received.m_nLate, 0u) << "the terminal's repeated indicators arrive as copies";
  EXPECT_EQ(0u, m_received.m_nLost);
  EXPECT_EQ(0u, m_received.m_nRecovered);
}

TEST_F(T38StreamTest, RedundancyCarriesThePageThroughANetworkThatLosesEveryTwentiethDatagram) {
  Run(20);
  EXPECT_EQ(ETransferOutcome::kCompleted, m_sender.m_end.m_eOutcome) << m_sender.m_end.m_strCompletion;
  EXPECT_EQ(ETransferOutcome::kCompleted, m_receiver.m_end.m_eOutcome) << m_receiver.m_end.m_strCompletion;
  EXPECT_TRUE(Pages("sent.tif") == Pages("received.tif"));
  EXPECT_GT(m_received.m_nRecovered + m_sent.m_nRecovered, 0u) << "datagrams were lost, and made good";
  EXPECT_EQ(0u, m_received.m_nLost + m_sent.m_nLost);
}

TEST_F(T38StreamTest, APacketTooLongForUdptlIsNotSentAndTheTerminalsPacketsWaitBounded) {
  size_t nDatagrams = 0;
  CT38Stream stream([&](std::vector<uint8_t>) { ++nDatagrams; });
  std::vector<uint8_t> tooLong(kMaxIfpSize + 1, 1);
  stream.SendIfp(tooLong.data(), tooLong.size(), 1);
  EXPECT_EQ(0u, nDatagrams);
  const uint8_t packet[] = {0x00};
  stream.SendIfp(packet, 1, 3);
  EXPECT_EQ(3u, nDatagrams) << "the terminal's repeats go out as copies";

  CUdptlEncoder far(0);
  for (size_t i = 0; i < CT38Stream::kMaxWaiting + 10; ++i) {
    std::vector<uint8_t> datagram = far.Encode(packet, 1);
    stream.Receive(datagram.data(), datagram.size());
  }
  std::vector<uint8_t> taken;
  uint16_t nSequence;
  size_t nTaken = 0;
  while (stream.TakeIfp(taken, nSequence)) ++nTaken;
  EXPECT_EQ(CT38Stream::kMaxWaiting, nTaken);
  EXPECT_EQ(10u, stream.Counts().m_nLost);
}

}  // namespace
}  // namespace faxsvc
