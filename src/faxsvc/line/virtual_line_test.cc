#include "faxsvc/line/virtual_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/images/sample_tiff.h"
#include "tiff_pages.h"
#include "process_runner.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// Records what both ends of the line hear, each with the virtual time.
class CRecorder : public ILineListener, public ICallObserver {
 public:
  explicit CRecorder(CClock& clock) : m_clock(clock) {}
  std::string OnReceptionStarted(const CReception& reception) override {
    Log("reception device " + std::to_string(reception.m_nDeviceId) + " csid " + reception.m_strCSID + " caller " +
        reception.m_strCallerId);
    m_nReceptionCall = reception.m_nCallId;
    return m_strReceivedImage;
  }
  void OnReceptionIdentified(uint64_t, const std::string& strTSID) override { Log("received from tsid " + strTSID); }
  void OnReceptionPage(uint64_t, int nPage, int nPagesDone) override {
    Log("received page " + std::to_string(nPage) + " after " + std::to_string(nPagesDone));
  }
  void OnReceptionEnded(uint64_t, const CReceptionResult& result) override {
    Log("reception code " + std::to_string(result.m_nExtendedStatusCode) + " pages " + std::to_string(result.m_nPages) +
        " tsid " + result.m_strTSID);
    m_reception = result;
  }
  void OnDeviceFree() override { ++m_nFree; }
  void OnCallIdentified(uint64_t, const std::string& strCSID) override { Log("sent to csid " + strCSID); }
  void OnCallPage(uint64_t, int nPage) override { Log("sent page " + std::to_string(nPage)); }
  void OnCallEnded(uint64_t, const CCallResult& result) override {
    std::string str = std::string("ended ") + CallOutcomeName(result.m_eOutcome) + " code " +
                      std::to_string(result.m_nExtendedStatusCode) + " pages " + std::to_string(result.m_nPagesDone);
    if (!result.m_strExtendedStatus.empty()) str += " \"" + result.m_strExtendedStatus + "\"";
    Log(str);
    m_call = result;
  }

  // Times count from the last Restart: an event 200 ms after it reads "200 sent page 1".
  void Log(const std::string& str) { m_log.push_back(std::to_string(m_clock.NowMs() - m_nStart) + " " + str); }
  // Starts a new case within a test. The count of OnDeviceFree calls, the last reception's call ID
  // and the image path are kept.
  void Restart() {
    m_log.clear();
    m_nStart = m_clock.NowMs();
    m_call = CCallResult();
    m_reception = CReceptionResult();
  }
  std::vector<std::string> m_log;
  int64_t m_nStart = 0;
  int m_nFree = 0;
  uint64_t m_nReceptionCall = 0;
  std::string m_strReceivedImage;
  CCallResult m_call;
  CReceptionResult m_reception;

 private:
  CClock& m_clock;
};

class VirtualLineTest : public ::testing::Test {
 protected:
  VirtualLineTest() : m_recorder(m_clock), m_line(m_clock, m_devices, m_timing, m_recorder) {
    m_devices.Assign(CDeviceList::Defaults());
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_timing.m_nPace = 0;
    m_timing.m_nNoAnswerMs = 5000;
    m_recorder.m_nStart = m_clock.NowMs();
  }
  void SetUp() override {
    // Short pages keep the sessions short.
    CSampleShape shape;
    shape.m_nHeight = 150;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(m_strDir + "/sent.tif", shape, strError)) << strError;
    m_recorder.m_strReceivedImage = m_strDir + "/received.tif";
  }

  // Counts from 1, like the modems' names: Modem(1) is the first entry of the list.
  CFaxDevice& Modem(int n) { return m_devices.All()[static_cast<size_t>(n - 1)]; }
  uint64_t CallFromModem1(const std::string& strNumber) {
    CCallRequest request;
    request.m_nCallerDeviceId = Modem(1).m_nId;
    request.m_strCallerTSID = Modem(1).m_strTSID;
    request.m_strCallerId = Modem(1).m_strLine;
    request.m_strNumber = strNumber;
    // Has to agree with sent.tif, which SetUp writes with the sample's default page count.
    request.m_nPages = 3;
    request.m_strImage = m_strDir + "/sent.tif";
    return m_line.PlaceCall(request, &m_recorder);
  }
  // Ten minutes of clock time, far more than the no-answer time and the paced sessions here need.
  void RunOut() { m_clock.Advance(600000); }
  // Compares just the end of each entry, so the time in front does not matter: "sent page 2"
  // matches "200 sent page 2".
  bool Logged(const std::string& strEnd) {
    for (const std::string& str : m_recorder.m_log)
      if (str.size() >= strEnd.size() && str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) == 0) return true;
    return false;
  }

  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  CManualClock m_clock;
  CDeviceList m_devices;
  CServiceTiming m_timing;
  CRecorder m_recorder;
  CVirtualLine m_line;
};

TEST_F(VirtualLineTest, ALocalDeviceAnswersAfterItsRingsAndReceivesEveryPage) {
  CallFromModem1("102");
  // The caller counts as sending from PlaceCall on, before the number is even dialed.
  EXPECT_EQ(EDevicePhase::kSending, Modem(1).m_ePhase);
  m_clock.Advance(100);
  EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase);
  RunOut();
  // At full speed the whole session takes no time on the clock; the order is the protocol's.
  EXPECT_EQ((std::vector<std::string>{
                "200 reception device 65538 csid 102 caller 101",
                "200 sent to csid 102",
                "200 sent page 1",
                "200 received from tsid 101",
                "200 received page 1 after 0",
                "200 received page 2 after 1",
                "200 sent page 2",
                "200 received page 3 after 2",
                "200 sent page 3",
                "200 ended completed code 18 pages 3",
                "200 reception code 18 pages 3 tsid 101",
            }),
            m_recorder.m_log);
  EXPECT_EQ("102", m_recorder.m_call.m_strCSID);
  // The 200 ms are 100 of dialing and two rings of 50.
  EXPECT_EQ(m_recorder.m_nStart + 200, m_recorder.m_call.m_nTransmissionStartMs);
  // Line time goes into the end stamp although the clock has not moved since the call was
  // answered.
  EXPECT_GT(m_recorder.m_call.m_nTransmissionEndMs, m_recorder.m_call.m_nTransmissionStartMs + 5000)
      << "the transmission lasts the session's line time";
  EXPECT_EQ(m_recorder.m_call.m_nTransmissionStartMs, m_recorder.m_reception.m_nTransmissionStartMs);
  EXPECT_GT(m_recorder.m_reception.m_nTransmissionEndMs, m_recorder.m_reception.m_nTransmissionStartMs);
  std::vector<CTiffPage> sent, received;
  std::string strError;
  ASSERT_TRUE(ReadTiffPages(m_strDir + "/sent.tif", sent, strError)) << strError;
  ASSERT_TRUE(ReadTiffPages(m_recorder.m_strReceivedImage, received, strError)) << strError;
  EXPECT_TRUE(sent == received);
  EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase);
  EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase);
  EXPECT_EQ(0u, m_line.ActiveCalls());
  EXPECT_GE(m_recorder.m_nFree, 1);
}

// Each row ends with the last log entry expected. Dropping after page 3 of 3 still gives 2 pages,
// since the last page is not confirmed before the line drops. The code 0x01000007 shows in decimal
// as 16777223 and brings its own text along.
TEST_F(VirtualLineTest, OutcomesOfACallByNumberAndRule) {
  const struct {
    const char* szName;
    std::string strNumber;
    bool bRule;
    CLineRule rule;
    int32_t nReceiveMode;
    std::string strEnd;
  } kCases[] = {
      {"busy rule", "555", true, {ELineRule::kBusy, 0, 0, "", ""}, kReceiveAuto, "100 ended busy code 8 pages 0"},
      {"busy rule on a local line", "102", true, {ELineRule::kBusy, 0, 0, "", ""}, kReceiveAuto,
       "100 ended busy code 8 pages 0"},
      {"remote no answer", "555", true, {ELineRule::kNoAnswer, 0, 0, "", ""}, kReceiveAuto,
       "5100 ended no answer code 9 pages 0"},
      {"local device not answering", "102", false, {}, kReceiveNoAnswer, "5100 ended no answer code 9 pages 0"},
      {"fail with the service's own text", "555", true, {ELineRule::kFail, 0, 0x01000007, "out of paper", ""},
       kReceiveAuto, "100 ended failed code 16777223 pages 0 \"out of paper\""},
      {"drop after page 2", "555", true, {ELineRule::kDropAfter, 2, 0, "", ""}, kReceiveAuto,
       "150 ended dropped code 1 pages 2"},
      {"drop after the last page", "555", true, {ELineRule::kDropAfter, 3, 0, "", ""}, kReceiveAuto,
       "150 ended dropped code 1 pages 2"},
      {"remote answers", "555", false, {}, kReceiveAuto, "150 ended completed code 18 pages 3"},
  };
  for (const auto& test : kCases) {
    m_recorder.Restart();
    // The rows share one line, so the rules and the receive mode are set anew for each.
    m_line.ClearRules();
    if (test.bRule) m_line.SetRule(test.strNumber, test.rule);
    Modem(2).m_nReceiveMode = test.nReceiveMode;
    CallFromModem1(test.strNumber);
    if (test.strNumber == "102" && test.nReceiveMode == kReceiveNoAnswer) {
      // Automatic answering would have connected at 200 ms, so a phone that still rings at 2000 ms
      // shows that the mode holds it back.
      m_clock.Advance(2000);
      EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase) << test.szName << ": rings on";
    }
    RunOut();
    ASSERT_FALSE(m_recorder.m_log.empty()) << test.szName;
    EXPECT_EQ(test.strEnd, m_recorder.m_log.back()) << test.szName;
    // These calls ended before Connect, so no page went out and the transmission times kept their
    // default of 0.
    if (test.strEnd.find("pages 0") != std::string::npos) {
      EXPECT_FALSE(Logged("sent page 1")) << test.szName << ": no session started";
      EXPECT_EQ(0, m_recorder.m_call.m_nTransmissionEndMs) << test.szName;
    }
    EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase) << test.szName;
    EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase) << test.szName;
  }
}

TEST_F(VirtualLineTest, ALocalLineThatDropsAfterAPageLeavesAPartialReception) {
  m_line.SetRule("102", CLineRule{ELineRule::kDropAfter, 1, 0, "", ""});
  CallFromModem1("102");
  RunOut();
  EXPECT_TRUE(Logged("ended dropped code 1 pages 1"));
  // The receiver has one whole page of three, hence code 16 for a partial fax; its end is told
  // after the caller's.
  EXPECT_EQ("200 reception code 16 pages 1 tsid 101", m_recorder.m_log.back());
  // One page together with code 16 meets both conditions of HasImage().
  EXPECT_TRUE(m_recorder.m_reception.HasImage());
  std::vector<CTiffPage> received;
  std::string strError;
  ASSERT_TRUE(ReadTiffPages(m_recorder.m_strReceivedImage, received, strError)) << strError;
  EXPECT_EQ(1u, received.size());
  EXPECT_NE(std::string::npos, m_recorder.m_call.m_strProtocolEnd.find("No response after sending a page"))
      << m_recorder.m_call.m_strProtocolEnd;
}

TEST_F(VirtualLineTest, TheStationIdsAreWhatTheSessionCarried) {
  // "REMOTE 1" comes from the rule; 556 has no rule, so that machine answers with the number
  // dialed.
  m_line.SetRule("555", CLineRule{ELineRule::kAnswer, 0, 0, "", "REMOTE 1"});
  Modem(2).m_strCSID = "+1 555 0102";
  // The string is 20 characters long, and it must come out at the other end uncut.
  Modem(1).m_strTSID = "+49 30 1234 5678 901";  // as long as the protocol carries
  CallFromModem1("555");
  CallFromModem1("556");  // modem 1 is busy, but the line does not care who calls twice
  CallFromModem1("102");
  RunOut();
  // Keeps the entries that name a station ID and cuts off their times. The remote calls connect at
  // 150 ms and the local one at 200 ms, which explains their order.
  std::vector<std::string> seen;
  for (const std::string& str : m_recorder.m_log)
    if (str.find("csid") != std::string::npos || str.find("tsid") != std::string::npos)
      seen.push_back(str.substr(str.find(' ') + 1));
  EXPECT_EQ((std::vector<std::string>{"sent to csid REMOTE 1", "sent to csid 556",
                                      "reception device 65538 csid +1 555 0102 caller 101",
                                      "sent to csid +1 555 0102", "received from tsid +49 30 1234 5678 901",
                                      "reception code 18 pages 3 tsid +49 30 1234 5678 901"}),
            seen);
}

TEST_F(VirtualLineTest, ADeviceInACallGivesBusyAndTheStatusShowsTheSession) {
  m_timing.m_nPace = 1;
  CallFromModem1("102");
  // The call connected at 200 ms, so the session is 100 ms old and still in its handshake.
  m_clock.Advance(300);
  ASSERT_EQ(EDevicePhase::kReceiving, Modem(2).m_ePhase);
  EXPECT_EQ("  call 1: Virtual Fax Modem 1 -> 102, connected, T.30 handshake\n", m_line.DescribeCalls());
  // The caller device ID stays 0, which makes this a call from a remote machine.
  CCallRequest request;
  request.m_strCallerTSID = "777";
  request.m_strNumber = "102";
  m_recorder.Restart();
  m_line.PlaceCall(request, &m_recorder);
  m_clock.Advance(100);
  ASSERT_FALSE(m_recorder.m_log.empty());
  // The busy answer comes right after dialing, and the first call goes on undisturbed, as the wait
  // for its page 2 shows.
  EXPECT_EQ("100 ended busy code 8 pages 0", m_recorder.m_log.back());
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return Logged("sent page 2"); }));
  EXPECT_EQ("  call 1: Virtual Fax Modem 1 -> 102, connected, T.30 page 2 of 3 at 14400 bit/s, TSID \"101\", "
            "CSID \"102\"\n",
            m_line.DescribeCalls());
}

TEST_F(VirtualLineTest, ManualAnswer) {
  Modem(2).m_nReceiveMode = kReceiveManual;
  CallFromModem1("102");
  // The call is still dialing and has no callee device yet, so there is nothing to answer.
  EXPECT_FALSE(m_line.Answer(Modem(2).m_nId)) << "nothing rings yet";
  // Past the 200 ms at which an automatic answer would come, and before the caller gives up at
  // 5100 ms.
  m_clock.Advance(3000);
  EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase);
  // Modem 1 is the caller in this call, and Answer looks for the device that rings.
  EXPECT_FALSE(m_line.Answer(Modem(1).m_nId));
  EXPECT_TRUE(m_line.Answer(Modem(2).m_nId));
  // Answer connects the call before it returns, so the phase has changed without a turn of the
  // clock.
  EXPECT_EQ(EDevicePhase::kReceiving, Modem(2).m_ePhase);
  RunOut();
  EXPECT_EQ("3000 reception code 18 pages 3 tsid 101", m_recorder.m_log.back());
}

TEST_F(VirtualLineTest, HangingUpEndsTheOtherSide) {
  // Paced, so that the calls are still under way when they are hung up.
  m_timing.m_nPace = 1;
  // The caller hangs up: the reception fails, the caller hears nothing more.
  uint64_t nCall = CallFromModem1("102");
  m_clock.Advance(8000);
  ASSERT_TRUE(Logged("received page 1 after 0"));
  m_line.Abort(nCall, CVirtualLine::EAbortedBy::kCaller);
  EXPECT_EQ("8000 reception code 1 pages 0 tsid ", m_recorder.m_log.back());
  size_t nEntries = m_recorder.m_log.size();
  RunOut();
  EXPECT_EQ(nEntries, m_recorder.m_log.size());
  EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase);
  // The callee hangs up: the caller's call drops.
  m_recorder.Restart();
  CallFromModem1("102");
  m_clock.Advance(1500);
  m_line.Abort(m_recorder.m_nReceptionCall, CVirtualLine::EAbortedBy::kCallee);
  EXPECT_EQ("1500 ended dropped code 1 pages 0", m_recorder.m_log.back());
  EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase);
}

TEST_F(VirtualLineTest, RemovingADeviceEndsItsCallsOnBothSides) {
  m_timing.m_nPace = 1;
  struct {
    int nRemoved;
    const char* szCaller;
  } cases[] = {
      // The caller learns that its device went away, not that the far end dropped.
      {1, "8000 ended cut off code 1 pages 0"},
      {2, "8000 ended dropped code 1 pages 0"},
  };
  for (const auto& c : cases) {
    m_devices.Assign(CDeviceList::Defaults());
    m_recorder.Restart();
    CallFromModem1("102");
    m_clock.Advance(8000);
    ASSERT_TRUE(Logged("received page 1 after 0")) << c.nRemoved;
    int nFree = m_recorder.m_nFree;
    m_line.AbortCallsOf(Modem(c.nRemoved).m_nId);
    ASSERT_LE(2u, m_recorder.m_log.size());
    EXPECT_EQ((std::vector<std::string>{c.szCaller, "8000 reception code 1 pages 0 tsid "}),
              std::vector<std::string>(m_recorder.m_log.end() - 2, m_recorder.m_log.end()))
        << c.nRemoved;
    EXPECT_EQ(0u, m_line.ActiveCalls());
    EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase);
    EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase);
    EXPECT_EQ(nFree + 1, m_recorder.m_nFree) << "the devices left are free for the next call";
    size_t nEntries = m_recorder.m_log.size();
    RunOut();
    EXPECT_EQ(nEntries, m_recorder.m_log.size()) << "nothing of the call is heard after its end";
  }
}

TEST_F(VirtualLineTest, ThePaceSetsHowFastLineTimePassesOnTheClock) {
  for (int64_t nPace : {1, 4}) {
    m_timing.m_nPace = nPace;
    m_recorder.Restart();
    CallFromModem1("555");
    RunOut();
    ASSERT_EQ(ECallOutcome::kCompleted, m_recorder.m_call.m_eOutcome) << nPace;
    // Line time as the session counted it, whatever the pace.
    int64_t nLineMs = m_recorder.m_call.m_nTransmissionEndMs - m_recorder.m_call.m_nTransmissionStartMs;
    // The call ended in the slice after the sender's end, up to a block late.
    int64_t nClockMs = std::stoll(m_recorder.m_log.back()) - 150;
    // At pace 4 a session of 40000 ms of line time should take about 10000 ms on the clock. The
    // 150 ms of dialing and ringing were taken off above, since they do not follow the pace.
    EXPECT_NEAR(static_cast<double>(nLineMs) / static_cast<double>(nPace), static_cast<double>(nClockMs), 25.0)
        << nPace;
  }
  // A new pace applies from the next slice of a call under way.
  m_timing.m_nPace = 1;
  m_recorder.Restart();
  CallFromModem1("555");
  // Of these 3150 ms, 150 go to dialing and the ring, so the session is 3000 ms old when the pace
  // changes.
  m_clock.Advance(3150);
  m_timing.m_nPace = 0;
  // 20 ms are enough to reach the next slice; at pace 0 the rest of the session then runs without
  // clock time.
  m_clock.Advance(20);
  EXPECT_EQ(ECallOutcome::kCompleted, m_recorder.m_call.m_eOutcome);
  EXPECT_EQ(0u, m_line.ActiveCalls());
}

}  // namespace
}  // namespace faxsvc
