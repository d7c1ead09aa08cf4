// Services on hosts of their own: network namespaces on a bridge the test
// makes (198.18.0.0/15 inside them only), a faxsvc on each, called directly
// and through Kamailio as registrar and proxy. Real time: each fax takes
// about as long as on a real line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "faxsvc_process.h"
#include "kamailio_process.h"
#include "network_hosts.h"
#include "process_runner.h"
#include "running_process.h"
#include "sip_lab.h"
#include "zentar_output.h"

namespace {

// Host 0 holds the proxy (when there is one), 1 is A, 2 is B.
constexpr int kProxy = 0;
constexpr int kHostA = 1;
constexpr int kHostB = 2;
const char kAlphaPassword[] = "alpha-4f1c-secret";
const char kBravoPassword[] = "bravo-9d27-secret";

class SipHostsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string strWhyNot = CNetworkHosts::Unavailable();
    ASSERT_EQ("", strWhyNot) << "the hosts of this test cannot be made";
    std::string strError;
    ASSERT_TRUE(m_hosts.Create(3, strError)) << strError;
    ASSERT_TRUE(WriteOnePageImage(m_strImage, strError)) << strError;
  }

  /// A service on the host listening on its address's port 5060, with the extra arguments.
  void StartService(CFaxsvcProcess& service, int nHost, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--sip", m_hosts.Address(nHost) + ":5060", "--no-answer", "20000"};
    args.insert(args.end(), extra.begin(), extra.end());
    service.SetArgs(args);
    service.SetLauncher(m_hosts.Exec(nHost));
    ASSERT_TRUE(service.Start()) << service.StartError();
  }

  void StartAAndB(std::vector<std::string> extraA, std::vector<std::string> extraB) {
    ASSERT_NO_FATAL_FAILURE(StartService(m_a, kHostA, extraA));
    ASSERT_NO_FATAL_FAILURE(StartService(m_b, kHostB, extraB));
    Control(m_a, {"device", "set", "101", "--tsid", "ALPHA 101"});
    Control(m_b, {"device", "add", "--name", "Bravo", "--line", "201", "--csid", "BRAVO 201", "--rings", "1"});
  }

  static void Control(const CFaxsvcProcess& service, const std::vector<std::string>& words) {
    ProcessResult result = service.Control(words);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }

  /// A credentials file of mode 0600 with the password.
  std::string Credentials(const std::string& strName, const std::string& strPassword) {
    const std::string strPath = m_work.File(strName);
    WriteFileBytes(strPath, "# the lab's registrar\npassword=" + strPassword + "\n");
    chmod(strPath.c_str(), 0600);
    return strPath;
  }

  /// strMedia: what A's status says of the call's media while it runs.
  void ExpectTheFaxFromAToB(const std::string& strMedia) {
    ExpectFaxArrives(m_a, m_b, m_work.Path(), m_strImage, "201",
                     "   CSID               : BRAVO 201\n"
                     "   TSID               : ALPHA 101\n"
                     "   Caller Id          : 101\n",
                     ", dialog established, media " + strMedia + ", packets sent ", "");
  }

  /// B's link delayed (30 ms, give or take 10, each way) and dLossPercent of
  /// its media dropped each way; A's route to B keeps to strMediaWord.
  void StartImpairedAAndB(double dLossPercent, const std::string& strMediaWord) {
    std::string strError;
    ASSERT_TRUE(m_hosts.DelayLink(kHostB, 30, 10, strError)) << strError;
    ASSERT_TRUE(m_hosts.DropMedia(kHostB, dLossPercent, strError)) << strError;
    ASSERT_NO_FATAL_FAILURE(StartAAndB({}, {}));
    Control(m_a, {"route", "2", "sip:{number}@" + m_hosts.Address(kHostB), "--media", strMediaWord});
    Control(m_b, {"route", "1", "sip:{number}@" + m_hosts.Address(kHostA)});
  }

  /// Sends the 1-page fax from A to B; while it runs, B's status shows the
  /// impairment at work (strCounts, a pattern of its call's line). Returns
  /// the seconds from the send to the fax in B's Inbox.
  double SendThroughTheImpairedLink(const std::string& strCounts) {
    const auto start = std::chrono::steady_clock::now();
    ProcessResult send = RunZentar(m_a, m_work.Path(), {"-op", "send", "-file", m_strImage, "-number", "201"});
    EXPECT_EQ(0, send.nExitCode) << send.strStdout;
    const std::regex counts(strCounts);
    std::string strStatus;
    const auto deadline = start + std::chrono::seconds(60);
    while (!std::regex_search(strStatus = m_b.Control({"status"}).strStdout, counts) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(std::regex_search(strStatus, counts)) << strStatus << m_b.Log();
    ExpectFaxInInbox(m_a, m_b, m_work.Path(), m_strImage,
                     "   CSID               : BRAVO 201\n"
                     "   TSID               : ALPHA 101\n"
                     "   Caller Id          : 101\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Destroyed in reverse: the processes go before their hosts.
  CNetworkHosts m_hosts;
  CTempDir m_work;
  const std::string m_strImage = m_work.File("one.tif");
  CKamailioProcess m_kamailio;
  CFaxsvcProcess m_a;
  CFaxsvcProcess m_b;
};

TEST_F(SipHostsE2eTest, AFaxGoesDirectlyFromAHostToAnotherOverG711) {
  ASSERT_NO_FATAL_FAILURE(StartAAndB({}, {}));
  // A's route keeps to audio, so B's offer of T.38 is refused.
  Control(m_a, {"route", "2", "sip:{number}@" + m_hosts.Address(kHostB), "--media", "g711"});
  Control(m_b, {"route", "1", "sip:{number}@" + m_hosts.Address(kHostA)});
  EXPECT_TRUE(StatusShows(m_b, "SIP: listening on 198.18.0.3:5060\nRoutes:\n  1 -> sip:{number}@198.18.0.2, media both\n",
                          1000));
  ExpectTheFaxFromAToB("G.711 PCMA");
}

TEST_F(SipHostsE2eTest, BothRegisterWithKamailioAndAFaxGoesThroughItOverT38) {
  // Registrations of 5 s at most: each service registers again within the test.
  std::string strError;
  ASSERT_TRUE(m_kamailio.Start(m_hosts.Exec(kProxy), m_hosts.Address(kProxy),
                               {{"101", kAlphaPassword}, {"201", kBravoPassword}}, 5, strError))
      << strError;
  ASSERT_TRUE(m_hosts.WaitForUdpListener(kProxy, 5060, 10000)) << m_kamailio.Log();
  const std::string strRegistrar = m_hosts.Address(kProxy);
  ASSERT_NO_FATAL_FAILURE(
      StartAAndB({"--register", "sip:101@" + strRegistrar, "--credentials", Credentials("alpha.cred", kAlphaPassword)},
                 {"--register", "sip:201@" + strRegistrar, "--credentials", Credentials("bravo.cred", kBravoPassword)}));
  const std::string strRegistered = " at 198.18.0.1:5060, registered for 5 s, ";
  ASSERT_TRUE(StatusShows(m_a, "Registration: sip:101@198.18.0.1" + strRegistered, 5000)) << m_kamailio.Log();
  ASSERT_TRUE(StatusShows(m_b, "Registration: sip:201@198.18.0.1" + strRegistered, 5000)) << m_kamailio.Log();
  // A reaches B's number by the proxy, which knows where B is by B's registration.
  Control(m_a, {"route", "2", "sip:{number}@" + strRegistrar});
  // Through the proxy the call goes over to T.38 by B's re-INVITE.
  ExpectTheFaxFromAToB("T.38");
  // The fax took longer than a registration lasts: B registered again before it lapsed.
  const std::string strStatus = m_b.Control({"status"}).strStdout;
  EXPECT_NE(std::string::npos, strStatus.find(strRegistered)) << strStatus;
  EXPECT_EQ(std::string::npos, strStatus.find(strRegistered + "1 registration\n")) << strStatus;
  // The passwords went into digests only.
  for (const CFaxsvcProcess* pService : {&m_a, &m_b}) {
    const std::string strSeen = pService->Control({"status"}).strStdout + pService->Log();
    EXPECT_EQ(std::string::npos, strSeen.find(kAlphaPassword)) << strSeen;
    EXPECT_EQ(std::string::npos, strSeen.find(kBravoPassword)) << strSeen;
  }
}

TEST_F(SipHostsE2eTest, ARegistrationWithTheWrongPasswordShowsAsFailed) {
  std::string strError;
  ASSERT_TRUE(m_kamailio.Start(m_hosts.Exec(kProxy), m_hosts.Address(kProxy), {{"201", kBravoPassword}}, 60, strError))
      << strError;
  ASSERT_TRUE(m_hosts.WaitForUdpListener(kProxy, 5060, 10000)) << m_kamailio.Log();
  ASSERT_NO_FATAL_FAILURE(StartService(
      m_b, kHostB,
      {"--register", "sip:201@" + m_hosts.Address(kProxy), "--credentials", Credentials("bravo.cred", kAlphaPassword)}));
  EXPECT_TRUE(StatusShows(m_b,
                          "SIP: listening on 198.18.0.3:5060\n"
                          "Registration: sip:201@198.18.0.1 at 198.18.0.1:5060, failed (401 Unauthorized; trying again)\n"
                          "Routes: none\n",
                          5000))
      << m_b.Control({"status"}).strStdout << m_kamailio.Log();
}

TEST_F(SipHostsE2eTest, T38WithRedundancyCarriesAFaxThroughFivePercentLossAndJitter) {
  ASSERT_NO_FATAL_FAILURE(StartImpairedAAndB(5, "t38"));
  // Redundancy brings back what the path dropped.
  const double dSeconds = SendThroughTheImpairedLink(", media T\\.38, packets sent [0-9]+, received [0-9]+, lost [0-9]+, "
                                                     "late [0-9]+, recovered [1-9][0-9]*\n");
  if (!HasFailure()) std::cout << "1-page fax over T.38, 5% loss, 30+-10 ms delay: " << dSeconds << " s\n";
}

// The loss of G.711 media a fax survives whole here: none. The audio has no
// error correction, and a lost packet costs the page lines that the receiver
// takes all the same; bench/sip_loss_sweep runs this test at other losses
// (ZENTAR_G711_LOSS_PERCENT) to see how often a fax still arrives whole.
double G711LossPercent() {
  const char* szLoss = std::getenv("ZENTAR_G711_LOSS_PERCENT");
  return szLoss != nullptr ? std::atof(szLoss) : 0;
}

TEST_F(SipHostsE2eTest, G711CarriesAFaxThroughJitter) {
  const double dLoss = G711LossPercent();
  ASSERT_NO_FATAL_FAILURE(StartImpairedAAndB(dLoss, "g711"));
  // The jitter buffer counts what never came (with loss) and takes what came late or out of order.
  const double dSeconds =
      SendThroughTheImpairedLink(std::string(", media G\\.711 PCMA [^\n]*, lost ") + (dLoss > 0 ? "[1-9]" : "0"));
  if (!HasFailure()) std::cout << "1-page fax over G.711, " << dLoss << "% loss, 30+-10 ms delay: " << dSeconds << " s\n";
}

// The pong lines of a ping-pong run: "Pong N of "TEMPFILE" to NUMBER", N from 1.
int PongsTo(const std::string& strOutput, const std::string& strNumber) {
  const std::regex pong("Pong ([0-9]+) of \"[^\"\n]*/Fax[0-9A-F]{1,4}\\.tmp\" to " + strNumber + "\n");
  int nPongs = 0;
  for (auto it = std::sregex_iterator(strOutput.begin(), strOutput.end(), pong); it != std::sregex_iterator(); ++it)
    if ((*it)[1] == std::to_string(++nPongs)) continue;
    else return -1;
  return nPongs;
}

TEST_F(SipHostsE2eTest, PingPongBetweenTwoHostsEndsAfterThreePongsEachWay) {
  ASSERT_NO_FATAL_FAILURE(StartAAndB({}, {}));
  // One modem a host, each answering to the number in its TSID: a pong can only go across.
  Control(m_a, {"device", "remove", "102"});
  Control(m_b, {"device", "remove", "101"});
  Control(m_b, {"device", "remove", "102"});
  Control(m_a, {"device", "set", "101", "--tsid", "101"});
  Control(m_a, {"route", "2", "sip:{number}@" + m_hosts.Address(kHostB)});
  Control(m_b, {"route", "1", "sip:{number}@" + m_hosts.Address(kHostA)});
  const std::vector<std::string> wait = {BuiltBinary("zentar"), "-op", "wait", "-times", "3"};
  std::unique_ptr<CRunningProcess> pWaits[2];
  const CFaxsvcProcess* pServices[2] = {&m_a, &m_b};
  for (int n = 0; n < 2; ++n) {
    const std::string strDir = m_work.File(n == 0 ? "a" : "b");
    std::filesystem::create_directories(strDir + "/tmp");
    pWaits[n] = std::make_unique<CRunningProcess>(
        wait, strDir, "",
        std::vector<std::string>{"ZENTAR_FAX_SERVICE=" + pServices[n]->SocketPath(), "ZENTAR_SIMULATED_WINDOWS=",
                                 "TMPDIR=" + strDir + "/tmp", "LC_ALL=C"});
    ASSERT_TRUE(pWaits[n]->WaitForOutput("Time-out value: 60 seconds.\n")) << pWaits[n]->Output();
  }
  ProcessResult send = RunZentar(m_a, m_work.Path(), {"-op", "send", "-file", m_strImage, "-number", "201"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  // Seven faxes at real time; each run goes on printing events while they go.
  ProcessResult b = pWaits[1]->Finish(60000);
  ProcessResult a = pWaits[0]->Finish(60000);
  EXPECT_EQ(0, b.nExitCode) << b.strStdout << m_b.Log();
  EXPECT_EQ(0, a.nExitCode) << a.strStdout << m_a.Log();
  EXPECT_EQ(3, PongsTo(b.strStdout, "101")) << b.strStdout;
  EXPECT_EQ(3, PongsTo(a.strStdout, "201")) << a.strStdout;
  const std::string strEnd = "Stop ping pong after 3 times.\n" + kZentarClosing;
  EXPECT_EQ(strEnd, b.strStdout.substr(b.strStdout.size() - std::min(b.strStdout.size(), strEnd.size())));
  EXPECT_EQ(strEnd, a.strStdout.substr(a.strStdout.size() - std::min(a.strStdout.size(), strEnd.size())));
  // A's last pong, sent as its run ended, arrives all the same; no copy was left.
  EXPECT_TRUE(StatusShows(m_b, "Inbox: 4 messages", 30000)) << m_b.Control({"status"}).strStdout;
  EXPECT_TRUE(StatusShows(m_a, "Sent Items: 4 messages", 10000)) << m_a.Control({"status"}).strStdout;
  EXPECT_TRUE(StatusShows(m_a, "Inbox: 3 messages", 1000)) << m_a.Control({"status"}).strStdout;
  EXPECT_TRUE(std::filesystem::is_empty(m_work.File("a/tmp")));
  EXPECT_TRUE(std::filesystem::is_empty(m_work.File("b/tmp")));
}

TEST(KamailioConfigurationTest, TheManualShowsTheConfigurationTheTestsRun) {
  const std::string strConfig = ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/kamailio/kamailio.cfg");
  ASSERT_FALSE(strConfig.empty());
  // In the manual each line is indented by four spaces, empty lines left empty.
  std::string strIndented;
  for (size_t nAt = 0; nAt < strConfig.size();) {
    size_t nEnd = strConfig.find('\n', nAt);
    const std::string strLine = strConfig.substr(nAt, nEnd - nAt);
    strIndented += (strLine.empty() ? "" : "    " + strLine) + "\n";
    nAt = nEnd + 1;
  }
  const std::string strManual = ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/docs/faxsvc.md");
  EXPECT_NE(std::string::npos, strManual.find("\n\n" + strIndented + "\n")) << "docs/faxsvc.md, \"A lab of several hosts\"";
}

}  // namespace
