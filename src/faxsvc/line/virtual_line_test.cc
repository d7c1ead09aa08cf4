#include "faxsvc/line/virtual_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxproto/fax_codes.h"

namespace faxservice {
namespace {

// Records what both ends of the line hear, each with the virtual time.
class CRecorder : public ILineListener, public ICallObserver {
 public:
  explicit CRecorder(CClock& clock) : m_clock(clock) {}
  std::string OnReceptionStarted(const CReception& reception) override {
    Log("reception device " + std::to_string(reception.m_nDeviceId) + " tsid " + reception.m_strTSID + " csid " +
        reception.m_strCSID + " caller " + reception.m_strCallerId + " pages " + std::to_string(reception.m_nPages));
    m_nReceptionCall = reception.m_nCallId;
    return "";
  }
  void OnReceptionPage(uint64_t, int nPage) override { Log("received page " + std::to_string(nPage)); }
  void OnReceptionEnded(uint64_t, bool bComplete, int nPages) override {
    Log(std::string("reception ") + (bComplete ? "complete " : "failed ") + std::to_string(nPages));
  }
  void OnDeviceFree() override { ++m_nFree; }
  void OnCallConnected(uint64_t, const std::string& strCSID) override { Log("connected csid " + strCSID); }
  void OnCallPage(uint64_t, int nPage) override { Log("sent page " + std::to_string(nPage)); }
  void OnCallEnded(uint64_t, const CCallResult& result) override {
    static const char* const kNames[] = {"completed", "busy", "no answer", "dropped", "failed"};
    std::string str = std::string("ended ") + kNames[static_cast<int>(result.m_eOutcome)] + " code " +
                      std::to_string(result.m_nExtendedStatusCode) + " pages " + std::to_string(result.m_nPagesDone);
    if (!result.m_strExtendedStatus.empty()) str += " \"" + result.m_strExtendedStatus + "\"";
    Log(str);
  }

  void Log(const std::string& str) { m_log.push_back(std::to_string(m_clock.NowMs() - m_nStart) + " " + str); }
  std::vector<std::string> m_log;
  int64_t m_nStart = 0;
  int m_nFree = 0;
  uint64_t m_nReceptionCall = 0;

 private:
  CClock& m_clock;
};

class VirtualLineTest : public ::testing::Test {
 protected:
  VirtualLineTest() : m_recorder(m_clock), m_line(m_clock, m_devices, m_timing, m_recorder) {
    m_devices.Assign(CDeviceList::Defaults());
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_timing.m_nPageMs = 1000;
    m_timing.m_nNoAnswerMs = 5000;
    m_recorder.m_nStart = m_clock.NowMs();
  }
  CFaxDevice& Modem(int n) { return m_devices.All()[static_cast<size_t>(n - 1)]; }
  uint64_t CallFromModem1(const std::string& strNumber, int nPages = 3) {
    CCallRequest request;
    request.m_nCallerDeviceId = Modem(1).m_nId;
    request.m_strCallerTSID = Modem(1).m_strTSID;
    request.m_strCallerId = Modem(1).m_strLine;
    request.m_strNumber = strNumber;
    request.m_nPages = nPages;
    return m_line.PlaceCall(request, &m_recorder);
  }
  void RunOut() { m_clock.Advance(60000); }

  CManualClock m_clock;
  CDeviceList m_devices;
  CServiceTiming m_timing;
  CRecorder m_recorder;
  CVirtualLine m_line;
};

TEST_F(VirtualLineTest, ALocalDeviceAnswersAfterItsRingsAndReceivesEveryPage) {
  CallFromModem1("102");
  EXPECT_EQ(EDevicePhase::kSending, Modem(1).m_ePhase);
  m_clock.Advance(100);
  EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase);
  m_clock.Advance(100);  // two rings of 50 ms
  EXPECT_EQ(EDevicePhase::kReceiving, Modem(2).m_ePhase);
  RunOut();
  EXPECT_EQ((std::vector<std::string>{
                "200 reception device 65538 tsid 101 csid 102 caller 101 pages 3",
                "200 connected csid 102",
                "200 received page 1",
                "200 sent page 1",
                "1200 received page 2",
                "1200 sent page 2",
                "2200 received page 3",
                "2200 sent page 3",
                "3200 ended completed code 18 pages 3",
                "3200 reception complete 3",
            }),
            m_recorder.m_log);
  EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase);
  EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase);
  EXPECT_EQ(0u, m_line.ActiveCalls());
  EXPECT_GE(m_recorder.m_nFree, 1);
}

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
      {"remote no answer", "555", true, {ELineRule::kNoAnswer, 0, 0, "", ""}, kReceiveAuto,
       "5100 ended no answer code 9 pages 0"},
      {"local device not answering", "102", false, {}, kReceiveNoAnswer, "5100 ended no answer code 9 pages 0"},
      {"fail with the service's own text", "555", true, {ELineRule::kFail, 0, 0x01000007, "out of paper", ""}, kReceiveAuto,
       "100 ended failed code 16777223 pages 0 \"out of paper\""},
      {"drop after page 2", "555", true, {ELineRule::kDropAfter, 2, 0, "", ""}, kReceiveAuto,
       "2150 ended dropped code 1 pages 2"},
      {"remote answers with its number as CSID", "555", false, {}, kReceiveAuto, "3150 ended completed code 18 pages 3"},
  };
  for (const auto& test : kCases) {
    m_recorder.m_log.clear();
    m_recorder.m_nStart = m_clock.NowMs();
    m_line.ClearRules();
    if (test.bRule) m_line.SetRule(test.strNumber, test.rule);
    Modem(2).m_nReceiveMode = test.nReceiveMode;
    CallFromModem1(test.strNumber);
    if (test.strNumber == "102" && test.nReceiveMode == kReceiveNoAnswer) {
      m_clock.Advance(2000);
      EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase) << test.szName << ": rings on";
    }
    RunOut();
    ASSERT_FALSE(m_recorder.m_log.empty()) << test.szName;
    EXPECT_EQ(test.strEnd, m_recorder.m_log.back()) << test.szName;
    EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase) << test.szName;
    EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase) << test.szName;
  }
}

TEST_F(VirtualLineTest, ACsidRuleAndTheRemoteDefault) {
  m_line.SetRule("555", CLineRule{ELineRule::kAnswer, 0, 0, "", "REMOTE 1"});
  CallFromModem1("555", 1);
  CallFromModem1("556", 1);  // modem 1 is busy, but the line does not care who calls twice
  RunOut();
  std::vector<std::string> connected;
  for (const std::string& str : m_recorder.m_log)
    if (str.find("connected") != std::string::npos) connected.push_back(str.substr(str.find(' ') + 1));
  EXPECT_EQ((std::vector<std::string>{"connected csid REMOTE 1", "connected csid 556"}), connected);
}

TEST_F(VirtualLineTest, ADeviceInACallGivesBusy) {
  CallFromModem1("102");
  m_clock.Advance(300);
  ASSERT_EQ(EDevicePhase::kReceiving, Modem(2).m_ePhase);
  CCallRequest request;
  request.m_strCallerTSID = "777";
  request.m_strNumber = "102";
  m_recorder.m_log.clear();
  m_recorder.m_nStart = m_clock.NowMs();
  m_line.PlaceCall(request, &m_recorder);
  m_clock.Advance(100);
  ASSERT_FALSE(m_recorder.m_log.empty());
  EXPECT_EQ("100 ended busy code 8 pages 0", m_recorder.m_log.back());
}

TEST_F(VirtualLineTest, ManualAnswer) {
  Modem(2).m_nReceiveMode = kReceiveManual;
  CallFromModem1("102", 1);
  EXPECT_FALSE(m_line.Answer(Modem(2).m_nId)) << "nothing rings yet";
  m_clock.Advance(3000);
  EXPECT_EQ(EDevicePhase::kRinging, Modem(2).m_ePhase);
  EXPECT_FALSE(m_line.Answer(Modem(1).m_nId));
  EXPECT_TRUE(m_line.Answer(Modem(2).m_nId));
  EXPECT_EQ(EDevicePhase::kReceiving, Modem(2).m_ePhase);
  RunOut();
  EXPECT_EQ("4000 reception complete 1", m_recorder.m_log.back());
}

TEST_F(VirtualLineTest, HangingUpEndsTheOtherSide) {
  // The caller hangs up: the reception fails, the caller hears nothing more.
  uint64_t nCall = CallFromModem1("102");
  m_clock.Advance(1500);
  m_line.Abort(nCall, CVirtualLine::EAbortedBy::kCaller);
  EXPECT_EQ("1500 reception failed 0", m_recorder.m_log.back());
  size_t nEntries = m_recorder.m_log.size();
  RunOut();
  EXPECT_EQ(nEntries, m_recorder.m_log.size());
  EXPECT_EQ(EDevicePhase::kIdle, Modem(2).m_ePhase);
  // The callee hangs up: the caller's call drops.
  m_recorder.m_log.clear();
  m_recorder.m_nStart = m_clock.NowMs();
  CallFromModem1("102");
  m_clock.Advance(1500);
  m_line.Abort(m_recorder.m_nReceptionCall, CVirtualLine::EAbortedBy::kCallee);
  EXPECT_EQ("1500 ended dropped code 1 pages 0", m_recorder.m_log.back());
  EXPECT_EQ(EDevicePhase::kIdle, Modem(1).m_ePhase);
  // Removing a device hangs up its calls.
  m_recorder.m_log.clear();
  m_recorder.m_nStart = m_clock.NowMs();
  CallFromModem1("102");
  m_clock.Advance(1500);
  m_line.AbortCallsOf(Modem(2).m_nId);
  EXPECT_EQ("1500 ended dropped code 1 pages 0", m_recorder.m_log.back());
  EXPECT_EQ(0u, m_line.ActiveCalls());
}

TEST_F(VirtualLineTest, TimingChangesApplyToTheNextStep) {
  CallFromModem1("555", 2);
  m_clock.Advance(150);  // dialed and answered
  m_timing.m_nPageMs = 10;
  RunOut();
  EXPECT_EQ("1160 ended completed code 18 pages 2", m_recorder.m_log.back()) << "page 1 keeps its 1000 ms";
}

}  // namespace
}  // namespace faxservice
