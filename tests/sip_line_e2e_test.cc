// The network line against real peers on loopback: two faxsvc processes that
// fax each other over SIP with G.711 audio at real time, and SIPp, a SIP
// peer that is none of ours, with its standard caller and scenarios of ours.
// Each test starts its services with ports of its own, found free.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"
#include "sip_lab.h"

namespace {

// A UDP port on 127.0.0.1 that nothing holds now; the kernel hands out each
// at most once in a while, so tests running at once get different ones.
uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t nLength = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength);
  close(fd);
  return ntohs(address.sin_port);
}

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

  /// sipp against B from the port, one call, bounded by its own global time-out.
  ProcessResult Sipp(uint16_t nLocalPort, const std::vector<std::string>& scenario, const std::string& strNumber) {
    const std::string strSipp = SippBinary();
    EXPECT_FALSE(strSipp.empty()) << "sipp is not installed (Debian's sip-tester: scripts/install-deps test)";
    if (strSipp.empty()) return ProcessResult();
    std::vector<std::string> args = {strSipp, Peer(m_nPortB)};
    args.insert(args.end(), scenario.begin(), scenario.end());
    args.insert(args.end(), {"-s", strNumber, "-i", "127.0.0.1", "-p", std::to_string(nLocalPort), "-m", "1", "-l",
                             "1", "-nostdin", "-timeout", "20s", "-timeout_error", "-trace_err", "-error_file",
                             m_work.File("sipp_errors.log")});
    return RunProcess(args, m_work.Path());
  }

  uint16_t m_nPortA = FreeUdpPort();
  uint16_t m_nPortB = FreeUdpPort();
  CFaxsvcProcess m_a{ServiceArgs(m_nPortA)};
  CFaxsvcProcess m_b{ServiceArgs(m_nPortB)};
  CTempDir m_work;
};

TEST_F(SipLineE2eTest, AOnePageFaxFromAToBArrivesPixelForPixelWithBothStationIds) {
  ASSERT_TRUE(m_a.Start()) << m_a.StartError();
  StartB();
  Control(m_a, {"device", "set", "101", "--tsid", "ALPHA 101"});
  Control(m_a, {"route", "2", "sip:{number}@" + Peer(m_nPortB)});
  Control(m_b, {"route", "1", "sip:{number}@" + Peer(m_nPortA)});
  const std::string strImage = m_work.File("one.tif");
  std::string strError;
  ASSERT_TRUE(WriteOnePageImage(strImage, strError)) << strError;
  ExpectFaxArrives(m_a, m_b, m_work.Path(), strImage, "201",
                   "   CSID               : BRAVO 201\n"
                   "   TSID               : ALPHA 101\n"
                   "   Caller Id          : 101\n");
}

TEST_F(SipLineE2eTest, SippsStandardCallerIsAnsweredAndHangsUp) {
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
