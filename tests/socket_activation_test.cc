// faxsvc run started the way systemd starts a socket-activated service: the
// listening socket on descriptor 3, LISTEN_FDS=1 and LISTEN_PID set to the
// service's own pid. CI has no systemd, so the test plays the manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "service_protocol/connection.h"
#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "other_user.h"
#include "process_runner.h"

extern char** environ;

namespace {

using service_protocol::CUniqueFd;

// A listening Unix socket at the path, as a socket unit makes it (mode 0600).
CUniqueFd ListenAt(const std::string& strPath) {
  CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, strPath.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(0, bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address)) << std::strerror(errno);
  EXPECT_EQ(0, chmod(strPath.c_str(), 0600));
  EXPECT_EQ(0, listen(fd.Get(), 16));
  return fd;
}

CUniqueFd ConnectTo(const std::string& strPath) {
  CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, strPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.Reset();
  return fd;
}

// One faxsvc run with a passed socket, its log in a file, its readiness
// waited for through a pipe on descriptor 4.
class CActivatedService {
 public:
  struct COptions {
    /// The LISTEN_PID value; empty: the service's own pid, as systemd sets it.
    std::string strListenPid;
    std::string strListenFds = "1";
    std::vector<std::string> extraArgs;
    /// Run the service as this user (needs root); -1: as the test.
    uid_t nUid = static_cast<uid_t>(-1);
    /// The faxsvc to run; empty: the built one.
    std::string strFaxsvc;
  };

  explicit CActivatedService(const CTempDir& dir) : m_strLog(dir.File("faxsvc.log")), m_strState(dir.File("state")) {}
  ~CActivatedService() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      Wait();
    }
  }

  /// Starts the service with the listener on descriptor 3; true once it listens.
  bool Start(int nListener, const COptions& options) {
    std::vector<std::string> args = {options.strFaxsvc.empty() ? BuiltBinary("faxsvc") : options.strFaxsvc, "run",
                                     "--state", m_strState, "--ready-fd", "4"};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // LISTEN_PID names the pid only the child knows; its digits are written
    // after fork into room kept for them.
    std::vector<std::string> env;
    for (char** p = environ; *p != nullptr; ++p)
      if (std::strncmp(*p, "LISTEN_", 7) != 0) env.emplace_back(*p);
    env.push_back("LISTEN_FDS=" + options.strListenFds);
    env.push_back("LISTEN_PID=" + (options.strListenPid.empty() ? std::string(20, '\0') : options.strListenPid));
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* szPid = envp[envp.size() - 2] + std::strlen("LISTEN_PID=");
    const bool bOwnPid = options.strListenPid.empty();

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    // Above the descriptors the child sets, so that no dup2 overwrites another.
    int nListenerHigh = fcntl(nListener, F_DUPFD_CLOEXEC, 10);
    int nReadyHigh = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
    close(ready[1]);
    int nLog = open(m_strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(nLog, 2);
      dup2(nListenerHigh, 3);
      dup2(nReadyHigh, 4);
      if (options.nUid != static_cast<uid_t>(-1) && (setgid(options.nUid) != 0 || setuid(options.nUid) != 0)) _exit(126);
      if (bOwnPid) {
        char szDigits[20];
        int n = 0;
        for (pid_t nSelf = getpid(); nSelf > 0; nSelf /= 10) szDigits[n++] = static_cast<char>('0' + nSelf % 10);
        for (int i = 0; i < n; ++i) szPid[i] = szDigits[n - 1 - i];
        szPid[n] = '\0';
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(nLog);
    close(nListenerHigh);
    close(nReadyHigh);
    m_pid = pid;
    pollfd entry{ready[0], POLLIN, 0};
    char ch = 0;
    bool bReady = false;
    for (;;) {
      int n = poll(&entry, 1, 10000);
      if (n < 0 && errno == EINTR) continue;
      // What is not the ready byte is the line of a service that failed.
      if (n == 1) bReady = read(ready[0], &ch, 1) == 1 && ch == 1;
      break;
    }
    close(ready[0]);
    return bReady;
  }

  /// Waits for the service to end; its exit status.
  int Wait() {
    int nStatus = 0;
    while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  }

  std::string Log() const { return ReadFileBytes(m_strLog); }

 private:
  std::string m_strLog;
  std::string m_strState;
  pid_t m_pid = -1;
};

ProcessResult Control(const std::string& strSocket, const std::string& strCommand) {
  return RunProcess({BuiltBinary("faxsvc"), "--socket", strSocket, strCommand}, "/");
}

class ActivatedFaxsvcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, mkdir(m_dir.File("run").c_str(), 0700));
    m_listener = ListenAt(m_strSocket);
  }

  CTempDir m_dir;
  std::string m_strSocket = m_dir.File("run/faxsvc.sock");
  CUniqueFd m_listener;
  CActivatedService m_service{m_dir};
};

TEST_F(ActivatedFaxsvcTest, ServesThePassedSocketAndLeavesItToTheManager) {
  ASSERT_TRUE(m_service.Start(m_listener.Get(), {})) << m_service.Log();
  ProcessResult status = Control(m_strSocket, "status");
  EXPECT_EQ(0, status.nExitCode) << status.strStderr;
  EXPECT_NE(std::string::npos, status.strStdout.find("Virtual Fax Modem 1")) << status.strStdout;
  EXPECT_NE(std::string::npos, m_service.Log().find("listening on " + m_strSocket + " (passed by the service manager), "))
      << m_service.Log();

  EXPECT_EQ(0, Control(m_strSocket, "stop").nExitCode);
  EXPECT_EQ(0, m_service.Wait()) << m_service.Log();
  struct stat info;
  ASSERT_EQ(0, lstat(m_strSocket.c_str(), &info)) << "the socket file is the manager's";
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  // With no service running the manager's socket still takes a connection;
  // the next service started with it answers that client's hello.
  CUniqueFd early = ConnectTo(m_strSocket);
  ASSERT_TRUE(early.IsValid()) << std::strerror(errno);
  service_protocol::CConnection connection(std::move(early));
  service_protocol::CHello hello;
  hello.strClientName = "early client";
  service_protocol::COutFrame frame;
  std::string strError;
  ASSERT_TRUE(service_protocol::EncodeHello(hello, frame, strError)) << strError;
  connection.Queue(std::move(frame));
  ASSERT_EQ(service_protocol::CConnection::EIo::kOk, connection.Write());

  ASSERT_TRUE(m_service.Start(m_listener.Get(), {})) << m_service.Log();
  service_protocol::CFrame reply;
  while (!connection.NextFrame(reply)) {
    pollfd entry{connection.Fd(), POLLIN, 0};
    ASSERT_EQ(1, poll(&entry, 1, 10000)) << "no hello reply";
    ASSERT_EQ(service_protocol::CConnection::EIo::kOk, connection.Read()) << connection.Error();
  }
  service_protocol::CHelloReply helloReply;
  ASSERT_TRUE(service_protocol::DecodeHelloReply(reply, helloReply, strError)) << strError;
  EXPECT_EQ(service_protocol::kHrOk, helloReply.hr) << helloReply.strDescription;
  EXPECT_EQ(0, Control(m_strSocket, "stop").nExitCode);
  EXPECT_EQ(0, m_service.Wait()) << m_service.Log();
}

TEST_F(ActivatedFaxsvcTest, VariablesMeantForAnotherProcessLeaveTheServiceToListenItself) {
  std::string strOwn = m_dir.File("own/faxsvc.sock");
  CActivatedService::COptions options;
  options.strListenPid = "1";
  options.extraArgs = {"--socket", strOwn};
  ASSERT_TRUE(m_service.Start(m_listener.Get(), options)) << m_service.Log();
  EXPECT_EQ(0, Control(strOwn, "status").nExitCode);
  EXPECT_NE(std::string::npos, m_service.Log().find("listening on " + strOwn + ", ")) << m_service.Log();
  EXPECT_EQ(0, Control(strOwn, "stop").nExitCode);
  EXPECT_EQ(0, m_service.Wait());
  struct stat info;
  EXPECT_NE(0, lstat(strOwn.c_str(), &info)) << "the service removes the socket it made";
}

TEST_F(ActivatedFaxsvcTest, APassedSocketOthersCouldReachIsRefused) {
  ASSERT_EQ(0, chmod(m_dir.File("run").c_str(), 0755));
  EXPECT_FALSE(m_service.Start(m_listener.Get(), {}));
  EXPECT_EQ(1, m_service.Wait());
  EXPECT_EQ("faxsvc: cannot serve on the socket the service manager passed: socket directory: " + m_dir.File("run") +
                " has mode 0755; it must be accessible to its owner only (0700)\n",
            m_service.Log());
}

TEST_F(ActivatedFaxsvcTest, MoreThanOneSocketOrAnotherPathIsRefused) {
  CActivatedService::COptions options;
  options.strListenFds = "2";
  EXPECT_FALSE(m_service.Start(m_listener.Get(), options));
  EXPECT_EQ(1, m_service.Wait());
  EXPECT_EQ("faxsvc: the service manager passed 2 sockets; faxsvc serves on one\n", m_service.Log());

  CTempDir other;
  CActivatedService elsewhere(other);
  options = {};
  options.extraArgs = {"--socket", m_dir.File("run/other.sock")};
  EXPECT_FALSE(elsewhere.Start(m_listener.Get(), options));
  EXPECT_EQ(1, elsewhere.Wait());
  EXPECT_EQ("faxsvc: the service manager passed the socket " + m_strSocket + ", not " + m_dir.File("run/other.sock") + "\n",
            elsewhere.Log());
}

TEST(ActivatedFaxsvcUserTest, APassedSocketServesOnlyTheServicesUser) {
  if (getuid() != 0) GTEST_SKIP() << "running the service as another user needs root";
  const uid_t kNobody = 65534;
  CTempDir dir;
  // The service's user may pass through the test's directory, and owns what it uses.
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0711));
  for (const char* szDirectory : {"run", "state"}) {
    ASSERT_EQ(0, mkdir(dir.File(szDirectory).c_str(), 0700));
    ASSERT_EQ(0, chown(dir.File(szDirectory).c_str(), kNobody, kNobody));
  }
  std::string strSocket = dir.File("run/faxsvc.sock");
  CUniqueFd listener = ListenAt(strSocket);
  ASSERT_EQ(0, chown(strSocket.c_str(), kNobody, kNobody));
  CActivatedService service(dir);
  CActivatedService::COptions options;
  options.nUid = kNobody;
  options.strFaxsvc = CopyForOtherUsers("faxsvc", dir.Path());
  ASSERT_NE("", options.strFaxsvc);
  ASSERT_TRUE(service.Start(listener.Get(), options)) << service.Log();

  // Root reaches the socket file, but the service drops the connection unanswered.
  CUniqueFd client = ConnectTo(strSocket);
  ASSERT_TRUE(client.IsValid());
  char ch;
  pollfd entry{client.Get(), POLLIN, 0};
  ASSERT_EQ(1, poll(&entry, 1, 10000));
  EXPECT_EQ(0, read(client.Get(), &ch, 1)) << "closed without a byte";
  EXPECT_NE(std::string::npos, service.Log().find("refusing a connection of user 0 (pid " + std::to_string(getpid()) +
                                                  "): the service serves user 65534 only"))
      << service.Log();
}

}  // namespace
