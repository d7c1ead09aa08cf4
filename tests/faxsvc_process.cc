/*
 * Runs the fax service as a child process with its socket, state and log in a temporary directory,
 * and runs command-line programs against that socket. Start forks and execs the service with a
 * pipe end as descriptor 3, and succeeds only after it reads the byte 1 from that pipe. Stop and
 * Kill reap the child and set m_pid back to -1, so a second call of either does nothing. The paths
 * outlive the child, which is why a later Start finds the same state.
 */
#include "faxsvc_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "service_protocol/fax_codes.h"

CFaxsvcProcess::CFaxsvcProcess(std::vector<std::string> extraArgs)
    : m_strSocket(m_dir.File("faxsvc.sock")),
      m_strState(m_dir.File("state")),
      m_strLog(m_dir.File("faxsvc.log")),
      m_extraArgs(std::move(extraArgs)) {}

CFaxsvcProcess::~CFaxsvcProcess() {
  // The body runs before the members are destroyed, so the service is gone before its directory
  // is.
  if (m_pid > 0) Kill();
}

std::string CFaxsvcProcess::Log() const { return ReadFileBytes(m_strLog); }

bool CFaxsvcProcess::Start() {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = {BuiltBinary("faxsvc"), "run", "--state", m_strState, "--socket", m_strSocket,
                                   "--ready-fd", "3",     "--dial", "5",    "--ring",   "5",        "--pace",
                                   "0",          "--route", "5",    "--no-answer", "300", "--minute", "50"};
  args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
  // With a launcher its first word becomes argv[0]. execv does not search PATH, so that word must
  // be a path.
  args.insert(args.begin(), m_launcher.begin(), m_launcher.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int nLog = open(m_strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(nLog, 2);
    int nNull = open("/dev/null", O_RDWR);
    dup2(nNull, 0);
    dup2(nNull, 1);
    // pipe2 made both ends close-on-exec. dup2 leaves the flag off the new descriptor, but a write
    // end that already is 3 has to lose it by hand.
    if (ready[1] == 3) fcntl(3, F_SETFD, 0);
    else dup2(ready[1], 3);
    if (m_nDescriptorLimit > 0) {
      rlimit limit{static_cast<rlim_t>(m_nDescriptorLimit), static_cast<rlim_t>(m_nDescriptorLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(nLog);
  // While the parent held this copy, the read below could not see end of file from a service that
  // died early.
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    return false;
  }
  m_pid = pid;
  // The service writes one byte once it listens; the pipe closes without it when it fails.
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
  if (!bReady) {
    // The log is opened for appending, so after a restart this includes what earlier runs wrote.
    m_strStartError = Log();
    Kill();
    return false;
  }
  return true;
}

int CFaxsvcProcess::Stop() {
  if (m_pid <= 0) return -1;
  kill(m_pid, SIGTERM);
  int nStatus = 0;
  while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  // A death by signal is mapped as shells do: SIGTERM, 15, gives 143.
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

void CFaxsvcProcess::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  int nStatus = 0;
  while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

ProcessResult CFaxsvcProcess::Control(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {BuiltBinary("faxsvc"), "--socket", m_strSocket};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, m_dir.Path());
}

ProcessResult CFaxsvcProcess::Zentar(const std::string& strWorkDir, const std::vector<std::string>& args) const {
  WriteFileBytes(strWorkDir + "/cmd_window.txt", "");
  std::vector<std::string> argv = {BuiltBinary("zentar")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, strWorkDir, "", {"ZENTAR_FAX_SERVICE=" + m_strSocket, "ZENTAR_SIMULATED_WINDOWS="});
}

int32_t CFaxsvcProcess::Connect(service_protocol::CServiceLink& client, const std::string& strName) const {
  service_protocol::CServiceLinkOptions options;
  options.bStartOnDemand = false;
  options.strClientName = strName;
  return client.Connect(m_strSocket, options);
}
