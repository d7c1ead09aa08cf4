/*
 * Runs whole fax calls in memory, the sending and the receiving end in one process, and checks
 * what each end reports and which pages land on disk. The fixture writes a source image and a
 * setup into a temporary directory, a test steps the session by line time, and a log turns the
 * observer's calls into short strings that are compared in order. The calls are also broken on
 * purpose: by cutting the audio, by hanging up, or by putting a silent far end in place of the
 * receiver. Line time advances only with Step, so no test waits on a real clock. A last test
 * repeats sessions and compares the heap before and after.
 */
#include "faxsvc/line/t30_session.h"

#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The sanitizer runtime's count; GCC installs no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/images/sample_tiff.h"
#include "hand_made_tiff.h"
#include "tiff_pages.h"
#include "process_runner.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// Heap in use as the allocator counts it, so that what a session keeps shows.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // Large blocks that glibc maps on their own are counted in hblkhd and not in uordblks, so both
  // are added; with one alone, a big buffer kept by a session could go unseen.
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Writes down what the session tells, one line per phase.
class CPhaseLog : public IT30SessionObserver {
 public:
  void OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) override {
    // The ID belongs to the other end: with the fixture's setup "sender B 102" means that the
    // sender learnt the receiver's 102.
    m_lines.push_back(Side(eSide) + " B " + strRemoteId);
  }
  void OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) override {
    m_lines.push_back(Side(eSide) + " D " + std::to_string(nPagesDone) + (bMore ? " more" : " last"));
  }
  void OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) override {
    m_lines.push_back(Side(eSide) + " E");
    (eSide == ETransferSide::kSender ? m_sender : m_receiver) = end;
  }
  static std::string Side(ETransferSide eSide) { return eSide == ETransferSide::kSender ? "sender" : "receiver"; }

  std::vector<std::string> m_lines;
  // Both keep their default values until phase E of their side, so an outcome or page count read
  // here before the session is done says nothing about the call.
  CTransferSideEnd m_sender, m_receiver;
};

// The log is a fixture member and so outlives the sessions, which are locals of the test bodies
// and keep a reference to their observer.
class T30SessionTest : public ::testing::Test {
 protected:
  // Short pages keep the sessions short.
  std::string Image(const std::string& strName, int nPages, double dYDpi = 98.0, int nWidth = 1728,
                    double dXDpi = 204.0) {
    CSampleShape shape;
    shape.m_nPages = nPages;
    shape.m_nWidth = nWidth;
    // Two inches of page whatever the resolution: 196 rows at 98 dpi, 392 at 196 dpi, 600 at 300
    // dpi.
    shape.m_nHeight = static_cast<int>(dYDpi * 2);
    shape.m_dXDpi = dXDpi;
    shape.m_dYDpi = dYDpi;
    std::string strPath = m_strDir + "/" + strName;
    std::string strError;
    // EXPECT and not ASSERT, since a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(WriteSampleTiff(strPath, shape, strError)) << strError;
    return strPath;
  }
  // Pages of the sender's own kind that a receiver cannot make a row of.
  std::string HandMade(const std::string& strName, const std::vector<CHandMadePage>& pages) {
    std::string strPath = m_strDir + "/" + strName;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a session.
    std::ofstream(strPath, std::ios::binary) << HandMadeTiff(pages);
    return strPath;
  }
  // The received image has the same path in each session of a test, so a test that loops has to
  // read it before the next session starts. Tests that need a far end or another ID change the
  // returned setup.
  CT30SessionSetup Setup(const std::string& strSource, int nPages) {
    CT30SessionSetup setup;
    setup.m_strSenderTSID = "101";
    setup.m_strReceiverCSID = "102";
    setup.m_strSourceImage = strSource;
    setup.m_nPages = nPages;
    setup.m_strReceivedImage = m_strDir + "/received.tif";
    return setup;
  }
  // Two minutes of line time end any of these sessions.
  static void RunOut(CT30Session& session) {
    while (!session.IsDone() && session.LineMs() < 120000) session.Step(50);
  }
  static std::vector<CTiffPage> Pages(const std::string& strPath) {
    std::vector<CTiffPage> pages;
    std::string strError;
    EXPECT_TRUE(ReadTiffPages(strPath, pages, strError)) << strError;
    return pages;
  }

  CTempDir m_dir;
  // Initialised from m_dir, so it must stay declared after it; members are built in the order of
  // their declaration.
  const std::string m_strDir = m_dir.Path();
  CPhaseLog m_log;
};

TEST_F(T30SessionTest, PagesArrivePixelForPixelWithTheStationIdsOfBothEnds) {
  for (double dYDpi : {98.0, 196.0}) {
    // Assigning a fresh log empties the same object, so the lines of the first resolution do not
    // run into the comparison for the second.
    m_log = CPhaseLog();
    std::string strSource = Image("sent.tif", 3, dYDpi);
    CT30Session session(Setup(strSource, 3), m_log);
    RunOut(session);
    ASSERT_TRUE(session.IsDone()) << dYDpi;
    // The order is part of the check. The receiver ends a page before the sender does, because the
    // sender's phase D waits for the confirmation to come back over the line. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"sender B 102", "receiver B 101", "receiver D 1 more", "sender D 1 more",
                                        "receiver D 2 more", "sender D 2 more", "receiver D 3 last", "sender D 3 last",
                                        "receiver E", "sender E"}),
              m_log.m_lines)
        << dYDpi;
    EXPECT_EQ(ETransferOutcome::kCompleted, m_log.m_sender.m_eOutcome) << m_log.m_sender.m_strCompletion;
    EXPECT_EQ(ETransferOutcome::kCompleted, m_log.m_receiver.m_eOutcome) << m_log.m_receiver.m_strCompletion;
    EXPECT_EQ(3, m_log.m_sender.m_nPages);
    EXPECT_EQ(3, m_log.m_receiver.m_nPages);
    EXPECT_EQ("102", m_log.m_sender.m_strRemoteId);
    EXPECT_EQ("101", m_log.m_receiver.m_strRemoteId);
    EXPECT_GT(m_log.m_sender.m_nEndLineMs, 5000) << "a handshake alone takes seconds of line time";
    std::vector<CTiffPage> sent = Pages(strSource);
    ASSERT_EQ(3u, sent.size());
    EXPECT_NE(sent[0], sent[1]) << "the pages differ, so a mix-up shows";
    EXPECT_TRUE(sent == Pages(m_strDir + "/received.tif")) << dYDpi;
  }
}

TEST_F(T30SessionTest, AResolutionTheReceiverCannotTakeEndsTheCallBeforeAnyPage) {
  // 2592 pixels at 300 dpi are 8.64 inches, close to the 8.47 of 1728 pixels at 204 dpi, so the
  // page is about as wide as the others and differs in resolution.
  CT30Session session(Setup(Image("300dpi.tif", 1, 300.0, 2592, 300.0), 1), m_log);
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  EXPECT_EQ(ETransferOutcome::kFatal, m_log.m_sender.m_eOutcome) << m_log.m_sender.m_strCompletion;
  EXPECT_EQ("Far end cannot receive at the resolution of the image", m_log.m_sender.m_strCompletion);
  EXPECT_EQ(kExtFatalError, ExtendedStatusOf(ETransferSide::kSender, m_log.m_sender));
  EXPECT_EQ("102", m_log.m_sender.m_strRemoteId) << "the receiver's capabilities came with its CSID";
  EXPECT_EQ(0, m_log.m_receiver.m_nPages);
  EXPECT_EQ(kExtDisconnected, ExtendedStatusOf(ETransferSide::kReceiver, m_log.m_receiver))
      << "for the receiver the caller just hung up";
}

TEST_F(T30SessionTest, ALineThatDiesDuringAPageLeavesOnlyTheWholePagesBefore) {
  std::string strSource = Image("sent.tif", 3);
  CT30Session session(Setup(strSource, 3), m_log);
  while (!session.IsDone() && m_log.m_sender.m_nPages == 0 && m_log.m_lines.size() < 4) session.Step(1);
  // The loop stops at the fourth log line: two phase B lines, then phase D of page 1 from the
  // receiver and from the sender. It moves one block at a time so that it stops within 20 ms of
  // that event.
  ASSERT_EQ("sender D 1 more", m_log.m_lines.back());
  // One more second of live line, 50 blocks, takes the call into page 2 before both ends go deaf.
  session.CutAudioAt(session.LineMs() + 1000);
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  EXPECT_EQ(ETransferOutcome::kDisconnected, m_log.m_sender.m_eOutcome) << m_log.m_sender.m_strCompletion;
  EXPECT_EQ(1, m_log.m_sender.m_nPages);
  EXPECT_EQ(kExtDisconnected, ExtendedStatusOf(ETransferSide::kSender, m_log.m_sender));
  EXPECT_EQ(1, m_log.m_receiver.m_nPages) << m_log.m_receiver.m_strCompletion;
  EXPECT_EQ(kExtPartiallyReceived, ExtendedStatusOf(ETransferSide::kReceiver, m_log.m_receiver));
  std::vector<CTiffPage> received = Pages(m_strDir + "/received.tif");
  ASSERT_EQ(1u, received.size()) << "the page the line died in is not there, not even in part";
  EXPECT_TRUE(Pages(strSource)[0] == received[0]);
}

TEST_F(T30SessionTest, ALineThatDiesAfterTheLastPageFailsTheSenderOnly) {
  std::string strSource = Image("sent.tif", 2);
  CT30Session session(Setup(strSource, 2), m_log);
  while (!session.IsDone() && (m_log.m_lines.empty() || m_log.m_lines.back() != "receiver D 2 last")) session.Step(1);
  // The cut is at the current line time, so it works from the next block on. A later cut could let
  // the confirmation of page 2 through, and the sender would then count 2 pages.
  session.CutAudioAt(session.LineMs());
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  EXPECT_EQ(ETransferOutcome::kDisconnected, m_log.m_sender.m_eOutcome) << m_log.m_sender.m_strCompletion;
  EXPECT_EQ(1, m_log.m_sender.m_nPages) << "the last page was never confirmed";
  // The receiver had the whole document and lost only the goodbye.
  EXPECT_EQ(ETransferOutcome::kCompleted, m_log.m_receiver.m_eOutcome) << m_log.m_receiver.m_strCompletion;
  EXPECT_EQ(2, m_log.m_receiver.m_nPages);
  EXPECT_TRUE(Pages(strSource) == Pages(m_strDir + "/received.tif"));
}

TEST_F(T30SessionTest, ADeadLineFromTheStartIsNoFaxOnEitherEnd) {
  CT30Session session(Setup(Image("sent.tif", 1), 1), m_log);
  // Set before the first Step, so neither end hears a single sample of the other and no phase B
  // can come.
  session.CutAudioAt(0);
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  EXPECT_EQ((std::vector<std::string>{"receiver E", "sender E"}), m_log.m_lines);
  EXPECT_EQ(ETransferOutcome::kNoFax, m_log.m_sender.m_eOutcome) << m_log.m_sender.m_strCompletion;
  // Both ends have the same outcome, yet the extended status differs by side: no answer for the
  // caller, not a fax call for the one that answered.
  EXPECT_EQ(kExtNoAnswer, ExtendedStatusOf(ETransferSide::kSender, m_log.m_sender));
  EXPECT_EQ(kExtNotFaxCall, ExtendedStatusOf(ETransferSide::kReceiver, m_log.m_receiver));
  EXPECT_EQ("", m_log.m_sender.m_strRemoteId);
  EXPECT_EQ("", m_log.m_receiver.m_strRemoteId);
}

TEST_F(T30SessionTest, HangingUpEndsBothEndsAtOnceAsDropped) {
  CT30Session session(Setup(Image("sent.tif", 2), 2), m_log);
  while (!session.IsDone() && m_log.m_lines.size() < 2) session.Step(1);
  session.Step(25);  // half a second into the first page
  // Read before the hang-up to show that HangUp ends both sides at the present line time without
  // moving audio.
  int64_t nLineMs = session.LineMs();
  session.HangUp();
  EXPECT_TRUE(session.IsDone());
  EXPECT_EQ("The call dropped prematurely", m_log.m_sender.m_strCompletion);
  EXPECT_EQ(ETransferOutcome::kDisconnected, m_log.m_receiver.m_eOutcome);
  EXPECT_EQ(nLineMs, m_log.m_sender.m_nEndLineMs);
  EXPECT_EQ(0, session.Step(10)) << "a finished session moves no audio";
}

// A far end that says nothing and hangs up after a given line time.
class CSilentFarEnd : public IFarEnd {
 public:
  CSilentFarEnd(int64_t nHangUpAtMs, int64_t nGraceMs) : m_nHangUpAtMs(nHangUpAtMs), m_nGraceMs(nGraceMs) {}
  void ExchangeAudio(const int16_t*, int16_t* pHeard, int nSamples) override {
    // The buffer is the far end's to fill: what is left in it is what the other end hears, so
    // silence has to be written out.
    std::fill(pHeard, pHeard + nSamples, int16_t{0});
    // Counts line time from the samples, 160 * 1000 / 8000 = 20 ms for a block, so the hang-up at
    // 1000 ms comes after exactly 50 blocks.
    m_nMs += nSamples * 1000 / CT30Session::kSampleRate;
  }
  bool HasHungUp() const override { return m_nMs >= m_nHangUpAtMs; }
  // A count and not a flag, so that a drop told twice shows as well as one never told.
  void OnLineDropped() override { ++m_nDropped; }
  int64_t HangUpGraceMs() const override { return m_nGraceMs; }

  int m_nDropped = 0;

 private:
  int64_t m_nHangUpAtMs;
  int64_t m_nGraceMs;
  int64_t m_nMs = 0;
};

TEST_F(T30SessionTest, AFarEndThatHangsUpLeavesTheOwnEndItsGraceThenHangsItUp) {
  const struct {
    const char* szName;
    int64_t nGraceMs;
  } cases[] = {{"a network call's far end", 0}, {"a modem a program drives", 2000}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.szName);
    m_log = CPhaseLog();
    CSilentFarEnd far(1000, test.nGraceMs);
    CT30SessionSetup setup = Setup(Image("sent.tif", 1), 1);
    // The setup takes a plain pointer, so the far end is declared before the session and is
    // destroyed after it.
    setup.m_pFarReceiver = &far;
    CT30Session session(setup, m_log);
    RunOut(session);
    ASSERT_TRUE(session.IsDone());
    EXPECT_EQ((std::vector<std::string>{"receiver E", "sender E"}), m_log.m_lines);
    EXPECT_EQ("the far end hung up", m_log.m_receiver.m_strCompletion);
    EXPECT_EQ(ETransferOutcome::kDisconnected, m_log.m_receiver.m_eOutcome);
    // The log has no phase B, so this ID was not learnt in a dialogue; it is the sender's TSID
    // from the setup.
    EXPECT_EQ("101", m_log.m_receiver.m_strRemoteId) << "what the far end heard of the other";
    EXPECT_EQ(1000, m_log.m_receiver.m_nEndLineMs);
    // The sender, still waiting for a fax to answer, is hung up once the grace is over.
    EXPECT_EQ("The call dropped prematurely", m_log.m_sender.m_strCompletion);
    // With no grace the sender ends at 1000 ms, in the same line time as the far end; with 2000 ms
    // of grace it ends at 3000.
    EXPECT_EQ(1000 + test.nGraceMs, m_log.m_sender.m_nEndLineMs);
    EXPECT_EQ(0, far.m_nDropped) << "an end that hung up hears no drop";
  }
}

TEST_F(T30SessionTest, AnOwnEndThatIsDoneLeavesAFarEndItsGraceThenDropsIt) {
  // The 600000 ms lie far beyond the 120000 at which RunOut gives up, so this far end never hangs
  // up by itself and only a drop can end it.
  CSilentFarEnd far(600000, 2000);
  CT30SessionSetup setup = Setup(Image("sent.tif", 1), 1);
  setup.m_pFarReceiver = &far;
  CT30Session session(setup, m_log);
  session.Step(10);
  // After 10 blocks the line stands at 200 ms, so a cut at 0 has already passed and takes effect
  // at once.
  session.CutAudioAt(0);
  // The sender gives up on its own; the far end is then dropped after its grace.
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  ASSERT_EQ(2u, m_log.m_lines.size());
  EXPECT_EQ("sender E", m_log.m_lines[0]);
  EXPECT_EQ(1, far.m_nDropped);
  // The grace counts from the end of the block the sender ended in.
  EXPECT_NEAR(m_log.m_sender.m_nEndLineMs + 2000, m_log.m_receiver.m_nEndLineMs, CT30Session::kBlockMs);
  EXPECT_EQ(m_log.m_sender.m_eOutcome, m_log.m_receiver.m_eOutcome) << "the far end's part went as the sender's";
}

TEST_F(T30SessionTest, AReceiverWithoutAnImageWritesToAScratchFileItRemoves) {
  CT30SessionSetup setup = Setup(Image("sent.tif", 1), 1);
  setup.m_strReceivedImage.clear();
  std::string strTmp = m_strDir + "/tmp";
  std::filesystem::create_directory(strTmp);
  const char* szOldTmp = getenv("TMPDIR");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  std::string strOldTmp = szOldTmp != nullptr ? szOldTmp : "";
  setenv("TMPDIR", strTmp.c_str(), 1);
  {
    CT30Session session(setup, m_log);
    // Restored as soon as the session is built, so the scratch file's directory has to be chosen
    // in the constructor. A variable that was not set is removed again, not left as an empty one.
    if (szOldTmp != nullptr) setenv("TMPDIR", strOldTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    RunOut(session);
    EXPECT_EQ(1, m_log.m_receiver.m_nPages);
    EXPECT_FALSE(std::filesystem::is_empty(strTmp));
  }
  // The inner block has destroyed the session by now; the check inside it showed that the file was
  // there while the session lived.
  EXPECT_TRUE(std::filesystem::is_empty(strTmp));
}

TEST_F(T30SessionTest, AStationIdTooLongForTheProtocolTravelsCutToItsLength) {
  CT30SessionSetup setup = Setup(Image("sent.tif", 1), 1);
  setup.m_strSenderTSID = "+49 30 1234 5678 9012 345";
  CT30Session session(setup, m_log);
  RunOut(session);
  // The 25 characters given are cut to the 20 that a T.30 station ID can hold: 17 up to and
  // including the space after 5678, then 901.
  EXPECT_EQ("+49 30 1234 5678 901", m_log.m_receiver.m_strRemoteId);
}

TEST_F(T30SessionTest, PagesTheReceiverRefusesAreNoFaxDeliveredThoughTheCallEndsOk) {
  CHandMadePage refused;
  refused.bDecodable = false;
  CT30Session session(Setup(HandMade("refused.tif", {refused, refused}), 2), m_log);
  RunOut(session);
  ASSERT_TRUE(session.IsDone());
  EXPECT_EQ("OK", m_log.m_sender.m_strCompletion) << "the protocol itself saw nothing wrong";
  EXPECT_EQ(0, m_log.m_sender.m_nPages);
  // The completion text alone would pass for success, so the outcome has to take the confirmed
  // pages into account: none of 2 went through.
  EXPECT_EQ(ETransferOutcome::kDisconnected, m_log.m_sender.m_eOutcome);
  EXPECT_EQ(kExtDisconnected, ExtendedStatusOf(ETransferSide::kSender, m_log.m_sender))
      << "as a call that dropped before its pages went through";
}

TEST_F(T30SessionTest, SessionsLeaveNoMemoryBehindHoweverTheyEnd) {
  CHandMadePage refused;
  refused.bDecodable = false;
  const std::string strGood = Image("good.tif", 3);
  // Hand-made pages carry no resolution, so each is a new format: the sender
  // goes back to phase B (EOM) after every page, the case spandsp leaks in.
  const std::string strFormats = HandMade("formats.tif", {{1728, 300, 2}, {1728, 300, 2}, {1728, 300, 2}});
  const std::string strRefused = HandMade("refused.tif", {refused, refused, refused});
  auto Whole = [](CT30Session& session) { RunOut(session); };
  auto DeadInPhaseB = [](CT30Session& session) {
    session.CutAudioAt(9000);
    RunOut(session);
  };
  // Waits for the stage to leave the handshake and not for a log line, then moves 25 blocks, 500
  // ms, so that the hang-up finds page data under way.
  auto HungUpInAPage = [](CT30Session& session) {
    while (!session.IsDone() && session.Progress().m_eStage == CTransferProgress::EStage::kHandshake) session.Step(1);
    session.Step(25);
    session.HangUp();
  };
  const struct {
    const char* szName;
    std::string strImage;
    std::function<void(CT30Session&)> end;
    /// Pages the sender had confirmed: closing the document must not cost the pages after a new format.
    int nPagesSent;
  } kCases[] = {
      {"good pages", strGood, Whole, 3},
      {"a new format each page", strFormats, Whole, 3},
      {"pages the receiver refuses", strRefused, Whole, 0},
      {"a line dead in phase B", strGood, DeadInPhaseB, 0},
      {"a hang-up in a page", strGood, HungUpInAPage, 0},
      {"a hang-up in a refused page", strRefused, HungUpInAPage, 0},
  };
  for (const auto& test : kCases) {
    // The session is a local of the lambda and is destroyed on return, so the heap is measured
    // with no session alive. A failed ASSERT leaves only the lambda, not the test.
    auto RunSession = [&] {
      m_log = CPhaseLog();
      CT30Session session(Setup(test.strImage, 3), m_log);
      test.end(session);
      ASSERT_TRUE(session.IsDone()) << test.szName;
      EXPECT_EQ(test.nPagesSent, m_log.m_sender.m_nPages) << test.szName << ": " << m_log.m_sender.m_strCompletion;
    };
    // The first sessions make what libtiff and spandsp keep for good.
    for (int i = 0; i < 2; ++i) RunSession();
    const size_t nBefore = HeapInUse();
    // Five sessions multiply a small loss: at 40 KB a page, 3 pages lost in each would add about
    // 600 KB against the 16 KB allowed. The allowance leaves some 3 KB a session for noise.
    for (int i = 0; i < 5; ++i) RunSession();
    const size_t nAfter = HeapInUse();
    // A page of the hand-made images costs spandsp about 40 KB.
    EXPECT_LT(nAfter, nBefore + 16 * 1024) << test.szName << ": " << nAfter - nBefore << " bytes more after 5 sessions";
  }
#if defined(__SANITIZE_ADDRESS__)
  // Finds blocks that nothing points to any more, while the heap count above also notices memory
  // that is still reachable but grows. The recoverable check returns non-zero on a leak and lets
  // the process go on, so gtest can report it.
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}

}  // namespace
}  // namespace faxsvc
