// What a flood of connections does to the real faxsvc: connections that
// never say hello, one process holding many, the service at its descriptor
// limit. Each time the service turns the excess away with a reason, keeps
// serving the others and keeps its log short.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"
#include "service_protocol/service_paths.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/daemon/fax_daemon.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc_process.h"
#include "process_runner.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

size_t CountLines(const std::string& strText, const std::string& strPart) {
  size_t nCount = 0;
  for (size_t nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1)) ++nCount;
  return nCount;
}

// A connection made by hand that says nothing.
CUniqueFd SilentConnection(const std::string& strPath) {
  CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, strPath.data(), strPath.size());
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return CUniqueFd();
  return fd;
}

// What arrives until the service closes the connection; bClosed tells
// whether it did before the bound (a bound that only a failure reaches).
std::string ReadUntilClosed(int fd, bool& bClosed) {
  timeval timeout{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string str;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) str.append(buffer, static_cast<size_t>(n));
  bClosed = n == 0;
  return str;
}

CServiceLinkOptions Options() {
  CServiceLinkOptions options;
  options.bStartOnDemand = false;
  options.strClientName = "flood";
  return options;
}

TEST(ConnectionLimitsTest, AConnectionThatNeverSaysHelloIsDroppedWithTheReason) {
  CFaxsvcProcess service({"--hello-timeout", "200"});
  ASSERT_TRUE(service.Start()) << service.StartError();
  CUniqueFd silent = SilentConnection(service.SocketPath());
  ASSERT_TRUE(silent.IsValid());
  bool bClosed = false;
  std::string strBytes = ReadUntilClosed(silent.Get(), bClosed);
  EXPECT_TRUE(bClosed) << "the service kept a connection without hello";
  EXPECT_NE(std::string::npos, strBytes.find("no hello within 200 ms")) << strBytes;
  // A client that says hello in time is served, before and after the deadline.
  CServiceLink client;
  ASSERT_EQ(kHrOk, service.Connect(client)) << client.Error();
  EXPECT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
  EXPECT_NE(std::string::npos, service.Log().find("no hello within 200 ms"));
}

TEST(ConnectionLimitsTest, OneProcessHoldsAtMost64ConnectionsAndOthersStillGetIn) {
  CFaxsvcProcess service;
  ASSERT_TRUE(service.Start()) << service.StartError();
  std::vector<std::unique_ptr<CServiceLink>> links;
  for (int i = 0; i < 64; ++i) {
    links.push_back(std::make_unique<CServiceLink>());
    ASSERT_EQ(kHrOk, links.back()->Connect(service.SocketPath(), Options())) << i << ": " << links.back()->Error();
  }
  CServiceLink oneTooMany;
  EXPECT_EQ(kHrServerUnavailable, oneTooMany.Connect(service.SocketPath(), Options()));
  EXPECT_EQ("the fax service refused the connection: the fax service refuses more connections: process " +
                std::to_string(getpid()) + " has 64 connections open, the most one process may have",
            oneTooMany.Error());
  // Another process is served all the same.
  ProcessResult status = service.Control({"status"});
  EXPECT_EQ(0, status.nExitCode) << status.strStderr;
  // A connection that goes makes room.
  links.pop_back();
  CServiceLink again;
  EXPECT_EQ(kHrOk, again.Connect(service.SocketPath(), Options())) << again.Error();
}

TEST(ConnectionLimitsTest, AtItsDescriptorLimitTheServiceTurnsNewConnectionsAwayAndRecovers) {
  CFaxsvcProcess service;
  service.SetDescriptorLimit(40);
  ASSERT_TRUE(service.Start()) << service.StartError();
  CServiceLinkOptions options = Options();
  // A connection the service neither serves nor turns away waits for a
  // hello reply that never comes; this bounds that wait.
  options.nStartTimeoutMs = 3000;
  std::vector<std::unique_ptr<CServiceLink>> links;
  size_t nServed = 0, nTurnedAway = 0;
  for (int i = 0; i < 60; ++i) {
    links.push_back(std::make_unique<CServiceLink>());
    if (links.back()->Connect(service.SocketPath(), options) == kHrOk) {
      ++nServed;
      continue;
    }
    ASSERT_EQ(0u, links.back()->Error().find("the fax service refused the connection: the fax service has no file "
                                             "descriptors left ("))
        << i << ": " << links.back()->Error();
    ++nTurnedAway;
  }
  EXPECT_GT(nServed, 0u);
  EXPECT_GT(nTurnedAway, 10u);
  // The clients served go on being served.
  for (auto& pLink : links) {
    if (pLink->IsConnected()) {
      CReply reply = pLink->Get(kServerHandle, "Connect", {CValue::String("")});
      EXPECT_EQ(kHrOk, reply.hr) << reply.strDescription << "\n" << service.Log();
    }
  }
  links.clear();
  CServiceLink after;
  ASSERT_EQ(kHrOk, after.Connect(service.SocketPath(), options)) << after.Error() << "\n" << service.Log();
  EXPECT_EQ(kHrOk, after.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
  // Each refusal is not a log line of its own.
  size_t nLogged = CountLines(service.Log(), "out of file descriptors");
  EXPECT_GE(nLogged, 1u);
  EXPECT_LE(nLogged, 10u) << service.Log();
  std::printf("descriptor limit 40: %zu connections served, %zu turned away, %zu log lines about it\n", nServed,
              nTurnedAway, nLogged);
}

// The service's own descriptors, once every connection is turned away at the
// reserve, can still run out (a store that opens more, held descriptors);
// then the spare one turns the connections away. The daemon runs in a child
// of the test that fills its descriptor table to the limit itself.
TEST(ConnectionLimitsTest, WithNoDescriptorLeftTheSpareTurnsConnectionsAwayWithoutSpinning) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan checks a dynamic type by reading memory through a pipe, which a
  // process without a free descriptor cannot make: the check would fail
  // where nothing is wrong.
  GTEST_SKIP() << "a process with no descriptor left cannot run under the sanitizers";
#endif
  CTempDir dir;
  std::string strSocket = dir.File("run/faxsvc.sock");
  std::string strLog = dir.File("daemon.log");
  int ready[2];
  ASSERT_EQ(0, pipe2(ready, O_CLOEXEC));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int nLog = open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(nLog, 2);
    CFaxStore store;
    CSystemClock clock;
    CServiceTiming timing;
    CFaxService faxService(store, clock, timing);
    CFaxDaemon daemon(faxService, clock);
    std::string strError;
    if (!EnsureDirectory(dir.File("state"), strError) || !store.Open(dir.File("state")) ||
        !faxService.Start(strError) || !daemon.Listen(strSocket, strError))
      _exit(3);
    // Every descriptor number up to the limit is taken.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    int nHighest = 0;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) nHighest = fd;
    limit.rlim_cur = static_cast<rlim_t>(nHighest) + 1;
    setrlimit(RLIMIT_NOFILE, &limit);
    char ch = 1;
    if (write(ready[1], &ch, 1) != 1) _exit(4);
    daemon.Run();
    _exit(0);
  }
  close(ready[1]);
  char ch = 0;
  ASSERT_EQ(1, read(ready[0], &ch, 1)) << ReadFileBytes(strLog);
  close(ready[0]);
  CServiceLinkOptions options = Options();
  options.nStartTimeoutMs = 3000;
  for (int i = 0; i < 30; ++i) {
    CServiceLink client;
    EXPECT_EQ(kHrServerUnavailable, client.Connect(strSocket, options)) << i;
    EXPECT_EQ(0u, client.Error().find("the fax service refused the connection: the fax service has no file "
                                      "descriptors left (0 connections are open)"))
        << i << ": " << client.Error();
  }
  // Turned away, not left waiting: nothing is in the backlog for the loop
  // to spin on, and the log has a line for the first few only.
  std::string strDaemonLog = ReadFileBytes(strLog);
  kill(pid, SIGKILL);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  EXPECT_EQ(10u, CountLines(strDaemonLog, "a new connection was turned away")) << strDaemonLog;
}

}  // namespace
