#include "faxsvc/line/t31_modem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "faxsvc/line/t30_session.h"
#include "null_line_listener.h"

namespace faxsvc {
namespace {

class T31ModemTest : public ::testing::Test {
 protected:
  T31ModemTest() : m_line(m_clock, m_devices, m_timing, m_listener), m_modem(m_line, m_clock, "103") {
    m_devices.Assign(CDeviceList::Defaults());
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_timing.m_nNoAnswerMs = 1000;
    m_line.AttachTerminal("103", &m_modem);
    m_modem.SetProgramPresent(true);
  }
  ~T31ModemTest() override { m_line.AttachTerminal("103", nullptr); }

  // What the program reads after writing strCommand and nMs of line time.
  std::string Say(const std::string& strCommand, int64_t nMs = 0) {
    m_modem.Feed(strCommand.data(), strCommand.size());
    m_clock.Advance(nMs);
    std::string strOutput = m_modem.Output();
    m_modem.Output().clear();
    return strOutput;
  }

  CManualClock m_clock;
  CDeviceList m_devices;
  CServiceTiming m_timing;
  CNullLineListener m_listener;
  CVirtualLine m_line;
  CT31Modem m_modem;
};

TEST_F(T31ModemTest, AnswersCommandsAndOffersClassOneOnly) {
  // The interpreter echoes until E0 (no program here sets the pty to echo).
  EXPECT_EQ("ATE0\r\r\nOK\r\n", Say("ATE0\r"));
  // spandsp 0.0.6's interpreter knows data mode and Class 1; no Class 2 or 2.0.
  EXPECT_EQ("\r\n0,1,1.0\r\n\r\nOK\r\n", Say("AT+FCLASS=?\r"));
  EXPECT_EQ("\r\nERROR\r\n", Say("AT+FCLASS=2\r"));
  EXPECT_EQ("\r\nERROR\r\n", Say("AT+FCLASS=2.0\r"));
  EXPECT_EQ("\r\nOK\r\n", Say("AT+FCLASS=1\r"));
}

TEST_F(T31ModemTest, DialingTellsWhatTheLineSays) {
  struct CCase {
    const char* szRule;
    const char* szResult;
  };
  for (const CCase& c : {CCase{"busy", "\r\nBUSY\r\n"}, CCase{"no-answer", "\r\nNO CARRIER\r\n"}}) {
    SCOPED_TRACE(c.szRule);
    CLineRule rule;
    rule.m_eKind = std::string(c.szRule) == "busy" ? ELineRule::kBusy : ELineRule::kNoAnswer;
    m_line.SetRule("555", rule);
    Say("ATE0\r");
    EXPECT_EQ("", Say("ATD555\r", 50));
    EXPECT_EQ(CT31Modem::EState::kDialing, m_modem.State());
    EXPECT_EQ(c.szResult, Say("", 2000));
    EXPECT_EQ(CT31Modem::EState::kIdle, m_modem.State());
    EXPECT_EQ(0u, m_line.ActiveCalls());
  }
}

TEST_F(T31ModemTest, RingsAndAnswersAtTheRingsOfRegisterS0) {
  EXPECT_EQ("ATE0S0=2\r\r\nOK\r\n", Say("ATE0S0=2\r"));
  EXPECT_EQ("\r\nOK\r\n", Say("AT+FCLASS=1\r"));
  CCallRequest request;
  request.m_strNumber = "103";
  request.m_strCallerTSID = "REMOTE";
  m_line.PlaceCall(request, nullptr);
  EXPECT_EQ("\r\nRING\r\n", Say("", 100));
  EXPECT_EQ(CT31Modem::EState::kRinging, m_modem.State());
  // The second ring answers: the answer tone goes out, then the modem is
  // ready to send the first frames and says CONNECT.
  EXPECT_EQ("\r\nRING\r\n", Say("", 50));
  EXPECT_EQ(CT31Modem::EState::kInCall, m_modem.State());
  EXPECT_EQ(1u, m_line.ActiveCalls());
  EXPECT_EQ("\r\nCONNECT\r\n", Say("", 5000));
  // Out of the frames (DLE ETX), then ATH: the modem is on hook, and the
  // line's session hears it on its next block.
  Say("\x10\x03", 2000);
  EXPECT_EQ("\r\nOK\r\n", Say("ATH\r"));
  EXPECT_EQ(CT31Modem::EState::kIdle, m_modem.State());
  m_clock.Advance(5000);
  EXPECT_EQ(0u, m_line.ActiveCalls());
}

// Two pty modems call each other: the line carries their audio back to back,
// and when one program goes (its DTR drops), the other hears the line drop.
TEST_F(T31ModemTest, TwoModemsCallEachOtherAndOneHearsTheOtherGo) {
  CT31Modem other(m_line, m_clock, "104");
  m_line.AttachTerminal("104", &other);
  other.SetProgramPresent(true);
  auto SayOther = [&](const std::string& strCommand, int64_t nMs) {
    other.Feed(strCommand.data(), strCommand.size());
    m_clock.Advance(nMs);
    std::string strOutput = other.Output();
    other.Output().clear();
    return strOutput;
  };
  Say("ATE0\r");
  SayOther("ATE0S0=1\r", 0);
  EXPECT_EQ("\r\nOK\r\n", Say("AT+FCLASS=1\r"));
  EXPECT_EQ("\r\nOK\r\n", SayOther("AT+FCLASS=1\r", 0));
  EXPECT_EQ("", Say("ATD104\r", 200));
  EXPECT_EQ(CT31Modem::EState::kInCall, m_modem.State());
  EXPECT_EQ(CT31Modem::EState::kInCall, other.State());
  // The answering one is ready to send its frames once its answer tone is
  // out; the calling one hears its flags.
  EXPECT_EQ("\r\nRING\r\n\r\nCONNECT\r\n", SayOther("", 5000));
  EXPECT_EQ("\r\nCONNECT\r\n", Say("", 0));
  m_modem.SetProgramPresent(false);
  EXPECT_EQ("\r\nNO CARRIER\r\n", SayOther("", CT31Modem::kHangUpGraceMs + 100));
  EXPECT_EQ(CT31Modem::EState::kIdle, other.State());
  EXPECT_EQ(0u, m_line.ActiveCalls());
  m_line.AttachTerminal("104", nullptr);
}

TEST_F(T31ModemTest, AModemWithoutAProgramRingsWithoutAnswering) {
  m_modem.SetProgramPresent(false);
  CCallRequest request;
  request.m_strNumber = "103";
  m_line.PlaceCall(request, nullptr);
  m_clock.Advance(500);
  EXPECT_EQ(CT31Modem::EState::kIdle, m_modem.State());
  EXPECT_EQ(1u, m_line.ActiveCalls()) << "the caller waits for an answer";
  m_clock.Advance(1000);
  EXPECT_EQ(0u, m_line.ActiveCalls()) << "and gives up";
}

TEST_F(T31ModemTest, GarbageAndFloodsLeaveAModemThatAnswers) {
  std::mt19937 random(25);
  std::string strGarbage;
  for (int i = 0; i < 1 << 20; ++i) strGarbage += static_cast<char>(random());
  m_modem.Feed(strGarbage.data(), strGarbage.size());
  m_clock.Advance(100);
  EXPECT_LE(m_modem.Output().size(), CT31Modem::kMaxOutput) << "what nobody reads stays bounded";
  // Whatever state the garbage left, a hang-up and a reset bring it back.
  m_modem.SetProgramPresent(false);
  m_modem.SetProgramPresent(true);
  EXPECT_EQ("AT\r\r\nOK\r\n", Say("AT\r"));
}

}  // namespace
}  // namespace faxsvc
