// The network line against real peers on loopback: two faxsvc processes that
// fax each other over SIP, with T.38 or G.711 audio, at real time, and SIPp, a
// SIP peer that is none of ours, with its standard caller and scenarios of ours.
// Each test starts its services with ports of its own, found free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"
#include "running_process.h"
#include "sip_lab.h"
#include "udp_ports.h"

namespace {

std::string Peer(uint16_t nPort) { return "127.0.0.1:" + std::to_string(nPort); }

// sipp from the Debian package; a test that cannot find it fails.
std::string SippBinary() {
  for (const char* szPath : {"/usr/bin/sipp", "/usr/local/bin/sipp"})
    if (access(szPath, X_OK) == 0) return szPath;
  return "";
}

class SipLineE2eTest : public ::testing::Test {
 protected:
  // A network call runs at real time: the caller lets it ring for long.
  static std::vector<std::string> ServiceArgs(uint16_t nPort) {
    return {"--sip", Peer(nPort), "--no-answer", "20000"};
  }

  void StartB() {
    ASSERT_TRUE(m_b.Start()) << m_b.StartError();
    Control(m_b, {"device", "add", "--name", "Bravo", "--line", "201", "--csid", "BRAVO 201", "--rings", "1"});
  }

  static void Control(const CFaxsvcProcess& service, const std::vector<std::string>& words) {
    ProcessResult result = service.Control(words);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }

  /// The command line of sipp against B from the port, one call unless the
  /// pace says otherwise, bounded by its own global time-out; empty when
  /// sipp is not there.
  std::vector<std::string> SippArgs(uint16_t nLocalPort, const std::vector<std::string>& scenario,
                                    const std::string& strNumber,
                                    const std::vector<std::string>& pace = {"-m", "1", "-l", "1", "-timeout", "20s"}) {
    const std::string strSipp = SippBinary();
    EXPECT_FALSE(strSipp.empty()) << "sipp is not installed (Debian's sip-tester: scripts/install-deps test)";
    if (strSipp.empty()) return {};
    std::vector<std::string> args = {strSipp, Peer(m_nPortB)};
    args.insert(args.end(), scenario.begin(), scenario.end());
    args.insert(args.end(), {"-s", strNumber, "-i", "127.0.0.1", "-p", std::to_string(nLocalPort)});
    args.insert(args.end(), pace.begin(), pace.end());
    args.insert(args.end(), {"-nostdin", "-timeout_error", "-trace_err", "-error_file", m_work.File("sipp_errors.log")});
    return args;
  }
  ProcessResult Sipp(uint16_t nLocalPort, const std::vector<std::string>& scenario, const std::string& strNumber,
                     const std::vector<std::string>& pace = {"-m", "1", "-l", "1", "-timeout", "20s"}) {
    std::vector<std::string> args = SippArgs(nLocalPort, scenario, strNumber, pace);
    return args.empty() ? ProcessResult() : RunProcess(args, m_work.Path());
  }

  /// A one-page fax from A's modem to B's line 201, routed with the extra
  /// route words; while it runs each side's status shows its text, and B's
  /// Inbox then holds the fax with both station IDs, pixel for pixel.
  void FaxFromAToB(const std::vector<std::string>& routeExtra, const std::string& strDuringA,
                   const std::string& strDuringB) {
    ASSERT_TRUE(m_a.Start()) << m_a.StartError();
    StartB();
    Control(m_a, {"device", "set", "101", "--tsid", "ALPHA 101"});
    std::vector<std::string> route = {"route", "2", "sip:{number}@" + Peer(m_nPortB)};
    route.insert(route.end(), routeExtra.begin(), routeExtra.end());
    Control(m_a, route);
    Control(m_b, {"route", "1", "sip:{number}@" + Peer(m_nPortA)});
    const std::string strImage = m_work.File("one.tif");
    std::string strError;
    ASSERT_TRUE(WriteOnePageImage(strImage, strError)) << strError;
    ExpectFaxArrives(m_a, m_b, m_work.Path(), strImage, "201",
                     "   CSID               : BRAVO 201\n"
                     "   TSID               : ALPHA 101\n"
                     "   Caller Id          : 101\n",
                     strDuringA, strDuringB);
  }

  uint16_t m_nPortA = FreeUdpPort();
  uint16_t m_nPortB = FreeUdpPort();
  CFaxsvcProcess m_a{ServiceArgs(m_nPortA)};
  CFaxsvcProcess m_b{ServiceArgs(m_nPortB)};
  CTempDir m_work;
};

TEST_F(SipLineE2eTest, AOnePageFaxFromAToBArrivesOverT38WithBothStationIds) {
  // Both take T.38 (the default): B offers it once it answered, A takes it.
  FaxFromAToB({}, ", dialog established, media T.38, packets sent ", ", dialog established, media T.38, packets sent ");
}

TEST_F(SipLineE2eTest, ARouteForG711KeepsTheCallOnG711ThoughTheAnsweringServiceOffersT38) {
  FaxFromAToB({"--media", "g711"}, ", dialog established, media G.711 PCMA, packets sent ",
              ", dialog established, media G.711 PCMA (T.38 refused: 488), packets sent ");
}

TEST_F(SipLineE2eTest, TheStatusCountsTheT38PacketsOfACallEachWay) {
  ASSERT_TRUE(m_a.Start()) << m_a.StartError();
  StartB();
  Control(m_a, {"route", "2", "sip:{number}@" + Peer(m_nPortB), "--media", "t38"});
  Control(m_b, {"route", "1", "sip:{number}@" + Peer(m_nPortA)});
  EXPECT_EQ("route 2 -> sip:{number}@" + Peer(m_nPortB) + ", media t38\n",
            m_a.Control({"route", "2", "sip:{number}@" + Peer(m_nPortB), "--media", "t38"}).strStdout);
  ProcessResult send = RunZentar(m_a, m_work.Path(), {"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", "201"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  // Counts grow as the handshake goes: wait until both ways have carried some.
  const std::regex counts(", media T\\.38, packets sent ([0-9]+), received ([0-9]+), lost ([0-9]+), late ([0-9]+), "
                          "recovered ([0-9]+)\n");
  std::smatch match;
  std::string strStatus;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    strStatus = m_b.Control({"status"}).strStdout;
    if (std::regex_search(strStatus, match, counts) && std::stoul(match[1]) > 10 && std::stoul(match[2]) > 10) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << strStatus << m_b.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Loopback loses nothing.
  EXPECT_EQ("0", match[3].str()) << strStatus;
  EXPECT_NE(std::string::npos, strStatus.find("  1 -> sip:{number}@" + Peer(m_nPortA) + ", media both\n")) << strStatus;
  EXPECT_NE(std::string::npos, m_a.Control({"status"}).strStdout.find("  2 -> sip:{number}@" + Peer(m_nPortB) +
                                                                       ", media t38\n"));
}

TEST_F(SipLineE2eTest, SippsStandardCallerIsAnsweredAndHangsUp) {
  // SIPp's standard caller takes no re-INVITE: B keeps to G.711.
  m_b.SetArgs({"--sip", Peer(m_nPortB), "--no-answer", "20000", "--media", "g711"});
  StartB();
  const uint16_t nSippPort = FreeUdpPort();
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(nSippPort)});
  ProcessResult result = Sipp(nSippPort, {"-sn", "uac", "-d", "200"}, "201");
  EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr << ReadFileBytes(m_work.File("sipp_errors.log"));
  // The BYE ended the reception; the device is free again.
  EXPECT_TRUE(StatusShows(m_b, "Network calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
  EXPECT_TRUE(StatusShows(m_b, "Calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
}

TEST_F(SipLineE2eTest, ACancelWhileTheDeviceRingsEndsTheCallWith487) {
  StartB();
  // The device rings until the caller gives up.
  Control(m_b, {"device", "set", "201", "--receive-mode", "manual"});
  const uint16_t nSippPort = FreeUdpPort();
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(nSippPort)});
  ProcessResult result =
      Sipp(nSippPort, {"-sf", std::string(ZENTAR_SOURCE_DIR) + "/tests/sipp/cancel_while_ringing.xml"}, "201");
  EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr << ReadFileBytes(m_work.File("sipp_errors.log"));
  EXPECT_TRUE(StatusShows(m_b, "Network calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
  EXPECT_TRUE(StatusShows(m_b, "Calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
  EXPECT_NE(std::string::npos, m_b.Control({"status"}).strStdout.find("line 201, TSID \"201\", CSID \"BRAVO 201\", answer manual after 1 rings, send on, idle\n"));
}

TEST_F(SipLineE2eTest, APeerNoRouteNamesIsForbidden) {
  StartB();
  // A route to another port of the same host does not let this one in.
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(FreeUdpPort())});
  ProcessResult result = Sipp(FreeUdpPort(), {"-sf", std::string(ZENTAR_SOURCE_DIR) + "/tests/sipp/forbidden.xml"}, "201");
  EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr << ReadFileBytes(m_work.File("sipp_errors.log"));
  EXPECT_TRUE(StatusShows(m_b, "Calls: 0\n", 1000));
}

TEST_F(SipLineE2eTest, ACallerThatRefusesT38With488KeepsTheCallOnG711) {
  StartB();
  const uint16_t nSippPort = FreeUdpPort();
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(nSippPort)});
  std::vector<std::string> args =
      SippArgs(nSippPort, {"-sf", std::string(ZENTAR_SOURCE_DIR) + "/tests/sipp/reinvite_refused.xml"}, "201");
  ASSERT_FALSE(args.empty());
  CRunningProcess sipp(args, m_work.Path());
  // The scenario checked the offer and refused it; the call goes on as audio until SIPp hangs up.
  EXPECT_TRUE(StatusShows(m_b, ", dialog established, media G.711 PCMA (T.38 refused: 488), packets sent ", 10000))
      << m_b.Control({"status"}).strStdout;
  ProcessResult result = sipp.Finish();
  EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr << ReadFileBytes(m_work.File("sipp_errors.log"));
  EXPECT_TRUE(StatusShows(m_b, "Network calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
}

// What the service holds of the machine: resident memory (kB) and open descriptors.
struct CServiceFootprint {
  long m_nRssKb = -1;
  long m_nDescriptors = -1;
};

CServiceFootprint FootprintOf(pid_t pid) {
  CServiceFootprint footprint;
  const std::string strProc = "/proc/" + std::to_string(pid);
  const std::string strStatus = ReadFileBytes(strProc + "/status");
  const size_t nAt = strStatus.find("\nVmRSS:");
  if (nAt != std::string::npos) footprint.m_nRssKb = std::stol(strStatus.substr(nAt + 7));
  std::error_code error;
  footprint.m_nDescriptors = 0;
  for (auto it = std::filesystem::directory_iterator(strProc + "/fd", error); !error && it != std::filesystem::directory_iterator();
       it.increment(error))
    ++footprint.m_nDescriptors;
  return footprint;
}

TEST_F(SipLineE2eTest, TwentyCallsASecondForThirtySecondsLeaveMemoryAndDescriptorsFlat) {
  // SIPp takes no re-INVITE: B keeps to G.711.
  m_b.SetArgs({"--sip", Peer(m_nPortB), "--no-answer", "20000", "--media", "g711"});
  StartB();
  const uint16_t nSippPort = FreeUdpPort();
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(nSippPort)});
  const std::vector<std::string> scenario = {"-sf", std::string(ZENTAR_SOURCE_DIR) + "/tests/sipp/load.xml"};
  // Each call gets an answer within 10 s or fails; the run ends by itself.
  auto Load = [&](int nCalls) {
    ProcessResult result = Sipp(nSippPort, scenario, "201",
                                {"-m", std::to_string(nCalls), "-r", "20", "-rp", "1000", "-l", "100",
                                 "-recv_timeout", "10000", "-timeout", std::to_string(nCalls / 20 + 60) + "s"});
    EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr
                                   << ReadFileBytes(m_work.File("sipp_errors.log"));
    // None left hanging on this side either.
    EXPECT_TRUE(StatusShows(m_b, "Network calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
    EXPECT_TRUE(StatusShows(m_b, "Calls: 0\n", 10000)) << m_b.Control({"status"}).strStdout;
    return result;
  };
  // Five seconds of load first: what the first calls allocate for good (the
  // allocator's arenas, libre's tables) is in the reading before.
  Load(100);
  const CServiceFootprint before = FootprintOf(m_b.Pid());
  ProcessResult run = Load(600);
  const CServiceFootprint after = FootprintOf(m_b.Pid());
  // Every attempt was answered: 200 and BYE while the device was free, 486 while it was in a call.
  EXPECT_NE(std::string::npos, run.strStdout.find("  Successful call        |        0                  |      600  "))
      << run.strStdout;
  std::cout << "VmRSS " << before.m_nRssKb << " kB -> " << after.m_nRssKb << " kB, descriptors "
            << before.m_nDescriptors << " -> " << after.m_nDescriptors << "\n";
  ASSERT_GT(before.m_nRssKb, 0);
  // A dialog left behind keeps its RTP socket open.
  EXPECT_EQ(before.m_nDescriptors, after.m_nDescriptors);
#if !defined(__SANITIZE_ADDRESS__)
  // Within 2 MiB: it grows by about 1 MB in the first hundreds of calls and
  // then levels off (the store's page cache alone may take 1 MiB); a few kB
  // left by each of the 600 calls would be more.
  EXPECT_LE(after.m_nRssKb, before.m_nRssKb + 2048);
#else
  // AddressSanitizer holds freed blocks in its quarantine, so the resident
  // size grows without a leak; its leak check at the service's exit stands in.
  EXPECT_EQ(0, m_b.Stop()) << m_b.Log();
#endif
}

struct CSippExchange {
  const char* szScenario;
  const char* szNumber;
  /// A line rule on B first ("" for none).
  std::vector<std::string> rule;
};

TEST_F(SipLineE2eTest, SippsOptionsUnknownNumberAndBusyLineGetTheirAnswers) {
  StartB();
  const uint16_t nSippPort = FreeUdpPort();
  Control(m_b, {"route", "9", "sip:{number}@" + Peer(nSippPort)});
  const CSippExchange kExchanges[] = {
      // 200 with Allow and Accept; no call is placed.
      {"options.xml", "201", {}},
      // No local line has the number, and none is called from here.
      {"not_found.xml", "999", {}},
      // The line is busy: 486, and the device stays free.
      {"busy.xml", "201", {"line", "201", "busy"}},
  };
  for (const CSippExchange& exchange : kExchanges) {
    SCOPED_TRACE(exchange.szScenario);
    if (!exchange.rule.empty()) Control(m_b, exchange.rule);
    ProcessResult result =
        Sipp(nSippPort, {"-sf", std::string(ZENTAR_SOURCE_DIR) + "/tests/sipp/" + exchange.szScenario}, exchange.szNumber);
    EXPECT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr
                                   << ReadFileBytes(m_work.File("sipp_errors.log"));
    EXPECT_TRUE(StatusShows(m_b, "Network calls: 0\n", 5000)) << m_b.Control({"status"}).strStdout;
    EXPECT_TRUE(StatusShows(m_b, "Calls: 0\n", 5000)) << m_b.Control({"status"}).strStdout;
  }
  // None of them reached the Inbox or left the device in a call.
  const std::string strStatus = m_b.Control({"status"}).strStdout;
  EXPECT_NE(std::string::npos, strStatus.find("Inbox: 0 messages\n")) << strStatus;
  EXPECT_NE(std::string::npos,
            strStatus.find("line 201, TSID \"201\", CSID \"BRAVO 201\", answer auto after 1 rings, send on, idle\n"))
      << strStatus;
}

}  // namespace
