/*
 * Runs fax calls through CT30Transfer on a manual clock and checks what the observer is told, in
 * what order and at what time. The fixture writes a two-page TIFF and fills an order; a test
 * starts its transfers on the fixture's clock and pump, then moves the clock so that the pump's
 * timer serves their slices. CTransferLog keeps each call as a line of text and can run a hook
 * from inside it, which lets a test read the disk, abort or destroy the transfer at that very
 * point.
 */
#include "faxsvc/line/t30_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/images/sample_tiff.h"
#include "tiff_pages.h"
#include "process_runner.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// Each method records first and runs its hook last, so the line or report is already kept when a
// hook destroys the transfer. The log must outlive the transfers that report to it.
class CTransferLog : public ITransferObserver {
 public:
  void OnTransferIdentified(ETransferSide eSide, const std::string& strRemoteId) override {
    m_lines.push_back(Side(eSide) + " identified " + strRemoteId);
    if (m_onIdentified) m_onIdentified();
  }
  void OnTransferPage(ETransferSide eSide, int nPage, int nPagesDone) override {
    m_lines.push_back(Side(eSide) + " page " + std::to_string(nPage) + " after " + std::to_string(nPagesDone));
    if (m_onPage) m_onPage(nPage);
  }
  void OnTransferEnded(const CTransferReport& report) override {
    m_lines.push_back("ended");
    m_report = report;
    if (m_onEnded) m_onEnded();
  }
  static std::string Side(ETransferSide eSide) { return eSide == ETransferSide::kSender ? "sender" : "receiver"; }

  std::vector<std::string> m_lines;
  CTransferReport m_report;
  std::function<void()> m_onIdentified;
  std::function<void(int)> m_onPage;
  std::function<void()> m_onEnded;
};

class T30TransferTest : public ::testing::Test {
 protected:
  // At pace 0 a whole call runs without the clock moving, so Advance(0) is enough to finish one.
  T30TransferTest() { m_timing.m_nPace = 0; }
  void SetUp() override {
    CSampleShape shape;
    shape.m_nPages = 2;
    shape.m_nHeight = 150;
    std::string strError;
    // A fatal failure in SetUp keeps the test body from running without its source image.
    ASSERT_TRUE(WriteSampleTiff(m_strDir + "/sent.tif", shape, strError)) << strError;
    m_order.m_nPages = 2;
    m_order.m_strSenderTSID = "101";
    m_order.m_strReceiverCSID = "102";
    m_order.m_strSourceImage = m_strDir + "/sent.tif";
    m_order.m_strReceivedImage = m_strDir + "/received.tif";
  }
  // Declaration order matters: m_strDir is initialised from m_dir, and m_pump holds a reference to
  // m_clock.
  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  CManualClock m_clock;
  CServiceTiming m_timing;
  CAudioPump m_pump{m_clock};
  CTransferOrder m_order;
  CTransferLog m_log;
};

TEST_F(T30TransferTest, TheEndIsToldWithTheReceivedImageClosedOnDisk) {
  CT30Transfer transfer(m_clock, m_timing, m_pump);
  size_t nPagesOnDisk = 0;
  // Reading the image inside the end call, not after Advance, shows that the file is complete by
  // the time the observer hears of it.
  m_log.m_onEnded = [&] {
    std::vector<CTiffPage> pages;
    std::string strError;
    EXPECT_TRUE(ReadTiffPages(m_order.m_strReceivedImage, pages, strError)) << strError;
    nPagesOnDisk = pages.size();
  };
  transfer.Start(m_order, m_log);
  EXPECT_TRUE(m_log.m_lines.empty()) << "nothing is told before the loop turns";
  m_clock.Advance(0);
  // Each side names the other's id: the sender sees CSID 102, the receiver TSID 101.
  EXPECT_EQ((std::vector<std::string>{"sender identified 102", "sender page 1 after 0", "receiver identified 101",
                                      "receiver page 1 after 0", "receiver page 2 after 1", "sender page 2 after 1",
                                      "ended"}),
            m_log.m_lines);
  EXPECT_EQ(2u, nPagesOnDisk);
  EXPECT_EQ(m_clock.NowMs(), m_log.m_report.m_nStartMs);
  EXPECT_EQ(0u, m_clock.PendingTimers());
  EXPECT_EQ("", transfer.Describe());
}

TEST_F(T30TransferTest, ACallThatOutlivesItsTimeLimitIsHungUp) {
  // Before the handshake is over.
  m_order.m_nTimeLimitMs = 3000;
  CT30Transfer transfer(m_clock, m_timing, m_pump);
  transfer.Start(m_order, m_log);
  m_clock.Advance(0);
  EXPECT_EQ((std::vector<std::string>{"ended"}), m_log.m_lines);
  for (const CTransferSideEnd* pEnd : {&m_log.m_report.m_sender, &m_log.m_report.m_receiver}) {
    EXPECT_EQ(ETransferOutcome::kDisconnected, pEnd->m_eOutcome);
    EXPECT_EQ("The call dropped prematurely", pEnd->m_strCompletion);
    // The clock stands still at pace 0, so the 3000 ms limit must be measured in line time.
    EXPECT_NEAR(3000.0, static_cast<double>(pEnd->m_nEndLineMs), 40.0);
  }
}

TEST_F(T30TransferTest, AnObserverMayAbortOrDestroyTheTransferFromAnyCall) {
  {
    CT30Transfer transfer(m_clock, m_timing, m_pump);
    m_log.m_onIdentified = [&] { transfer.Abort(); };
    transfer.Start(m_order, m_log);
    // Ten more minutes would bring out any call or timer that survived the abort.
    m_clock.Advance(600000);
    EXPECT_EQ((std::vector<std::string>{"sender identified 102"}), m_log.m_lines);
    EXPECT_EQ(0u, m_clock.PendingTimers());
  }
  // A fresh log also drops the hook that refers to the transfer just destroyed.
  m_log = CTransferLog();
  auto pTransfer = std::make_unique<CT30Transfer>(m_clock, m_timing, m_pump);
  m_log.m_onPage = [&](int nPage) {
    // The receiver reaches page 2 first, so its line must be the last: the sender's page 2 and the
    // end may not follow.
    if (nPage == 2) pTransfer.reset();
  };
  pTransfer->Start(m_order, m_log);
  m_clock.Advance(600000);
  EXPECT_EQ("receiver page 2 after 1", m_log.m_lines.back());
  EXPECT_EQ(nullptr, pTransfer);
  EXPECT_EQ(0u, m_clock.PendingTimers());
}

TEST_F(T30TransferTest, APacedTransferIsUnderWayUntilItsLineTimeHasPassed) {
  m_timing.m_nPace = 2;
  CT30Transfer transfer(m_clock, m_timing, m_pump);
  transfer.Start(m_order, m_log);
  m_clock.Advance(1000);
  EXPECT_EQ("T.30 handshake", transfer.Describe()) << "two seconds of line time in";
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return !m_log.m_lines.empty() && m_log.m_lines.back() == "ended"; }));
  int64_t nLineMs = m_log.m_report.m_sender.m_nEndLineMs;
  // At pace 2, a call of 60000 ms line time would take about 30000 ms on the clock.
  EXPECT_NEAR(static_cast<double>(nLineMs) / 2, static_cast<double>(m_clock.NowMs() - m_log.m_report.m_nStartMs), 25.0);
  // Abort is also allowed after the end.
  transfer.Abort();
  EXPECT_EQ(0u, m_clock.PendingTimers());
}

TEST_F(T30TransferTest, CallsThatReachTheirPagesTogetherGetTurnsOfTheirOwn) {
  // Four identical calls started at once would cross every page end in the same turn.
  constexpr int kCalls = 4;
  std::vector<std::unique_ptr<CT30Transfer>> transfers;
  // Sized up front, because the transfers keep reporting to these elements and a growing vector
  // would move them.
  std::vector<CTransferLog> logs(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    transfers.push_back(std::make_unique<CT30Transfer>(m_clock, m_timing, m_pump));
    m_order.m_strReceivedImage = m_strDir + "/received" + std::to_string(i) + ".tif";
    transfers.back()->Start(m_order, logs[static_cast<size_t>(i)]);
  }
  auto Told = [&] {
    size_t n = 0;
    for (const CTransferLog& log : logs) n += log.m_lines.size();
    return n;
  };
  size_t nMostInOneTurn = 0;
  int nTurns = 0;
  // The cap on turns makes a call that never ends fail the checks below instead of hanging the
  // test.
  for (; nTurns < 100000 && m_clock.PendingTimers() > 0; ++nTurns) {
    std::vector<size_t> before;
    for (const CTransferLog& log : logs) before.push_back(log.m_lines.size());
    m_clock.RunDueTimers();
    size_t nTold = 0;
    // Counts calls that were told something, not lines: sizes going from 1,1,1,1 to 3,1,1,1 count
    // as 1.
    for (size_t i = 0; i < logs.size(); ++i) nTold += logs[i].m_lines.size() > before[i] ? 1 : 0;
    nMostInOneTurn = std::max(nMostInOneTurn, nTold);
  }
  EXPECT_EQ(1u, nMostInOneTurn) << "one call's page end per turn of the loop";
  for (const CTransferLog& log : logs) {
    ASSERT_FALSE(log.m_lines.empty());
    EXPECT_EQ("ended", log.m_lines.back());
    EXPECT_EQ(ETransferOutcome::kCompleted, log.m_report.m_receiver.m_eOutcome);
  }
  EXPECT_EQ(7u * kCalls, Told());
}

}  // namespace
}  // namespace faxsvc
