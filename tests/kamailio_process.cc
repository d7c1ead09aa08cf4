/*
 * Runs one Kamailio as a child process in its own process group, with its users file and its log
 * in the object's temporary directory. Start writes the users file, forks and executes the binary
 * behind the launcher's words; it does not wait until Kamailio answers. Stop ends the child and
 * then its group, and the destructor calls it.
 */
#include "kamailio_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

std::string CKamailioProcess::Binary() {
  for (const char* szPath : {"/usr/sbin/kamailio", "/usr/local/sbin/kamailio"})
    if (access(szPath, X_OK) == 0) return szPath;
  return "";
}

CKamailioProcess::~CKamailioProcess() { Stop(); }

bool CKamailioProcess::Start(const std::vector<std::string>& launcher, const std::string& strAddress,
                             const std::map<std::string, std::string>& users, int nMaxExpires,
                             std::string& strError) {
  if (Binary().empty()) {
    strError = "kamailio is not installed (Debian's kamailio: scripts/install-deps test)";
    return false;
  }
  // The configuration includes users.cfg from the directory it runs in.
  std::string strUsers = "event_route[htable:mod-init] {\n";
  // User 101 with password pw becomes the line $sht(users=>101) = "pw"; both are written as given,
  // without escaping.
  for (const auto& user : users) strUsers += "\t$sht(users=>" + user.first + ") = \"" + user.second + "\";\n";
  WriteFileBytes(m_dir.File("users.cfg"), strUsers + "}\n");
  std::vector<std::string> args = launcher;
  args.insert(args.end(), {Binary(), "-f", std::string(ZENTAR_SOURCE_DIR) + "/tests/kamailio/kamailio.cfg", "-DD",
                           "-E", "-Y", m_dir.Path(), "-m", "32", "-M", "4", "-A", "LISTEN=udp:" + strAddress + ":5060",
                           "-A", "MAX_EXPIRES=" + std::to_string(nMaxExpires)});
  // Built before the fork, so that the child has no strings to assemble.
  CExecArguments exec(args, {});
  const std::string strLog = m_dir.File("kamailio.log");
  int nLog = open(strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that its workers go with it.
    setpgid(0, 0);
    dup2(nLog, 1);
    dup2(nLog, 2);
    int nNull = open("/dev/null", O_RDONLY);
    dup2(nNull, 0);
    if (chdir(m_dir.Path().c_str()) != 0) _exit(126);
    execve(exec.Argv()[0], exec.Argv(), exec.Envp());
    _exit(127);
  }
  close(nLog);
  if (pid < 0) {
    strError = "cannot start kamailio";
    return false;
  }
  // Parent and child both set the group, so it exists whichever runs first. Stop needs it for
  // killpg.
  setpgid(pid, pid);
  m_pid = pid;
  return true;
}

void CKamailioProcess::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // It tells its workers to go and waits for them: 5 s at most, in steps of 20 ms.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool bGone = false;
  while (!bGone && std::chrono::steady_clock::now() < deadline) {
    pid_t n = waitpid(m_pid, nullptr, WNOHANG);
    // An error other than EINTR means there is no child left to wait for.
    bGone = n == m_pid || (n < 0 && errno != EINTR);
    if (!bGone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Also sent when the main process has ended, for workers that outlived it.
  killpg(m_pid, SIGKILL);
  if (!bGone) {
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  m_pid = -1;
}
