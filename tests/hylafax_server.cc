#include "hylafax_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

// Where Debian's hylafax-server and hylafax-client put what the spool needs.
const char kConfigSource[] = "/etc/hylafax";
const char kScriptSource[] = "/var/spool/hylafax/bin";
const char kSbin[] = "/usr/sbin";
const char kBin[] = "/usr/bin";
// The directories of a spool (hylafax-server(5)); locks/ holds the modem's
// UUCP lock, so that it never meets a lock of the system's own HylaFAX.
const char* const kSpoolDirectories[] = {"archive", "bin",  "client", "config", "dev",    "docq",   "doneq", "etc",
                                         "info",    "locks", "log",   "pollq",  "recvq",  "sendq",  "status", "tmp"};
// How long a daemon has for SIGTERM before SIGKILL.
constexpr int kTermMs = 5000;

bool Executable(const std::string& strPath) { return access(strPath.c_str(), X_OK) == 0; }

// A loopback port that nobody listens on now, for hfaxd.
int FreeLoopbackPort() {
  int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (nSocket < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof address;
  int nPort = 0;
  if (bind(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(nSocket, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
    nPort = ntohs(address.sin_port);
  close(nSocket);
  return nPort;
}

// The end of a file, without the control bytes of a modem dialogue.
std::string TailOf(const std::string& strPath, size_t nBytes = 6000) {
  std::string strText = ReadFileBytes(strPath);
  if (strText.size() > nBytes) strText = "..." + strText.substr(strText.size() - nBytes);
  for (char& c : strText)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || static_cast<unsigned char>(c) >= 0x7f)
      c = '.';
  return strText;
}

// Whether the link of /proc/PID/NAME leads into strDirectory.
bool ProcLinkUnder(const std::string& strPid, const char* szName, const std::string& strDirectory) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/" + strPid + "/" + szName, error);
  if (error) return false;
  const std::string strTarget = target.string();
  return strTarget == strDirectory || strTarget.rfind(strDirectory + "/", 0) == 0;
}

}  // namespace

CHylafaxServer::CHylafaxServer(std::string strLink, std::string strNumber)
    : m_strSpool(m_dir.File("spool")),
      m_strLink(std::move(strLink)),
      m_strNumber(std::move(strNumber)),
      m_strDeviceId(DeviceIdOf(m_strLink)) {}

CHylafaxServer::~CHylafaxServer() { Stop(); }

std::string CHylafaxServer::DeviceIdOf(const std::string& strDevice) {
  std::string strId = strDevice.rfind("/dev/", 0) == 0 ? strDevice.substr(5) : strDevice;
  std::replace(strId.begin(), strId.end(), '/', '_');
  return strId;
}

std::string CHylafaxServer::Host() const { return "localhost:" + std::to_string(m_nPort); }

bool CHylafaxServer::WriteSpool() {
  for (const std::string& strProgram : {std::string(kSbin) + "/faxq", std::string(kSbin) + "/hfaxd",
                                        std::string(kSbin) + "/faxgetty", std::string(kBin) + "/sendfax"}) {
    if (!Executable(strProgram)) {
      m_strError = strProgram + " is missing: HylaFAX is not installed (scripts/install-deps test installs it)";
      return false;
    }
  }
  if (geteuid() != 0) {
    m_strError = "HylaFAX's daemons start as root and run as uucp; the test runs as uid " + std::to_string(geteuid());
    return false;
  }
  const passwd* pFaxUser = getpwnam("uucp");
  if (pFaxUser == nullptr) {
    m_strError = "there is no user uucp, whom HylaFAX's daemons run as";
    return false;
  }
  m_nPort = FreeLoopbackPort();
  if (m_nPort == 0) {
    m_strError = "no free loopback port for hfaxd";
    return false;
  }
  // The daemons, as uucp, go through the test's directory to their spool.
  chmod(m_dir.Path().c_str(), 0755);
  for (const char* szDirectory : kSpoolDirectories) std::filesystem::create_directories(m_strSpool + "/" + szDirectory);
  chmod((m_strSpool + "/tmp").c_str(), 01777);
  for (const auto& [strFrom, strTo] : {std::pair<std::string, std::string>{kConfigSource, "etc"}, {kScriptSource, "bin"}}) {
    ProcessResult copied = RunProcess({"/bin/cp", "-a", strFrom + "/.", m_strSpool + "/" + strTo}, m_dir.Path());
    if (copied.nExitCode != 0) {
      m_strError = "cannot copy " + strFrom + " into the spool: " + copied.strStderr;
      return false;
    }
  }
  // The scheduler's configuration: numbers are dialed as they are given.
  WriteFileBytes(m_strSpool + "/etc/config",
                 "LogFacility:\t\tdaemon\n"
                 "CountryCode:\t\t1\n"
                 "AreaCode:\t\t555\n"
                 "LongDistancePrefix:\t1\n"
                 "InternationalPrefix:\t011\n");
  // The modem: a Class 1 modem of spandsp's, as the prototype config/iaxmodem
  // describes one; answered at the first ring, with the line's number as TSID and CSID.
  WriteFileBytes(m_strSpool + "/etc/config." + m_strDeviceId,
                 "LogFacility:\t\tdaemon\n"
                 "CountryCode:\t\t1\n"
                 "AreaCode:\t\t555\n"
                 "LongDistancePrefix:\t1\n"
                 "InternationalPrefix:\t011\n"
                 "FAXNumber:\t\t" + m_strNumber + "\n"
                 "LocalIdentifier:\t\"" + m_strNumber + "\"\n"
                 "ModemType:\t\tClass1\n"
                 "ModemRate:\t\t19200\n"
                 "ModemFlowControl:\trtscts\n"
                 "Class1AdaptRecvCmd:\tAT+FAR=1\n"
                 "Class1TMConnectDelay:\t400\n"
                 // A software modem is ready at once: no pauses of seconds
                 // for hardware after DTR and the soft reset, before each call.
                 "ModemResetDelay:\t500\n"
                 "ModemSoftResetCmdDelay:\t500\n"
                 "RingsBeforeAnswer:\t1\n"
                 "UUCPLockDir:\t\tlocks\n"
                 "FaxRcvdCmd:\t\tbin/received\n"
                 "RecvFileMode:\t\t0644\n"
                 "LogFileMode:\t\t0644\n"
                 "DeviceMode:\t\t0600\n"
                 "SessionTracing:\t\t0xFFF\n");
  // Clients from the loopback address only, without a password.
  WriteFileBytes(m_strSpool + "/etc/hosts.hfaxd", "^127\\.0\\.0\\.1$\n^::1$\nlocalhost\n");
  chmod((m_strSpool + "/etc/hosts.hfaxd").c_str(), 0600);
  // faxgetty runs bin/received QFILE DEVID COMMID MESSAGE CIDNUMBER CIDNAME
  // DESTINATION for each reception; MESSAGE is empty when it went well.
  WriteFileBytes(m_strSpool + "/bin/received",
                 "#!/bin/sh\n"
                 "SERVER=" + Host() + "\n"
                 "export SERVER\n"
                 "echo \"received $1${4:+ ($4)}\" >> log/received\n"
                 "(\n" + (m_strHook.empty() ? ":" : m_strHook) + "\n) >> log/received 2>&1\n"
                 "echo \"done $1\" >> log/received\n");
  chmod((m_strSpool + "/bin/received").c_str(), 0755);
  // The clients list the receive queue as "pages|sender|file".
  WriteFileBytes(m_dir.File(".hylarc"), "RcvFmt: \"%p|%s|%f\"\n");
  ProcessResult owned = RunProcess({"/bin/chown", "-R", "uucp:uucp", m_strSpool}, m_dir.Path());
  if (owned.nExitCode != 0) {
    m_strError = "cannot give the spool to uucp: " + owned.strStderr;
    return false;
  }
  return true;
}

bool CHylafaxServer::StartDaemon(const std::vector<std::string>& args, const std::string& strLog) {
  const std::string strLogPath = m_dir.File(strLog);
  CExecArguments exec(args, {});
  pid_t pid = fork();
  if (pid < 0) {
    m_strError = "cannot start " + args[0];
    return false;
  }
  if (pid == 0) {
    // A process group of its own, so that Stop reaches what it starts.
    setpgid(0, 0);
    int nNull = open("/dev/null", O_RDONLY);
    int nLog = open(strLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (nNull < 0 || nLog < 0 || chdir(m_strSpool.c_str()) != 0) _exit(127);
    dup2(nNull, 0);
    dup2(nLog, 1);
    dup2(nLog, 2);
    execve(args[0].c_str(), exec.Argv(), exec.Envp());
    _exit(127);
  }
  setpgid(pid, pid);
  m_daemons.push_back(pid);
  return true;
}

bool CHylafaxServer::WaitFor(const std::string& strWhat, int nTimeoutMs, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  for (;;) {
    if (done()) return true;
    for (pid_t pid : m_daemons) {
      int nStatus = 0;
      if (pid > 0 && waitpid(pid, &nStatus, WNOHANG) == pid) {
        std::replace(m_daemons.begin(), m_daemons.end(), pid, pid_t(-1));
        m_strError = "a HylaFAX daemon ended (status " + std::to_string(nStatus) + ") while waiting for " + strWhat;
        return false;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      m_strError = "no " + strWhat + " within " + std::to_string(nTimeoutMs) + " ms";
      return false;
    }
    // The spool's files and hfaxd's answers tell no one who waits: poll them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool CHylafaxServer::Start() {
  if (!WriteSpool()) return false;
  if (!StartDaemon({std::string(kSbin) + "/faxq", "-D", "-q", m_strSpool}, "faxq.log")) return false;
  if (!StartDaemon({std::string(kSbin) + "/hfaxd", "-d", "-q", m_strSpool, "-l", "127.0.0.1", "-i",
                    std::to_string(m_nPort)},
                   "hfaxd.log"))
    return false;
  return WaitFor("answer of hfaxd with a running scheduler", 15000, [&] {
    ProcessResult status = Client("faxstat", {"-s"});
    return status.nExitCode == 0 && status.strStdout.find("scheduler on") != std::string::npos &&
           status.strStdout.find(": Running") != std::string::npos;
  });
}

bool CHylafaxServer::StartModem() {
  if (!StartDaemon({std::string(kSbin) + "/faxgetty", "-q", m_strSpool, m_strLink}, "faxgetty.log")) return false;
  // faxgetty resets and probes the modem first (some seconds of AT dialogue).
  return WaitForModemIdle(30000);
}

bool CHylafaxServer::WaitForModemIdle(int nTimeoutMs) {
  return WaitFor("idle modem", nTimeoutMs, [&] {
    return ReadFileBytes(m_strSpool + "/status/" + m_strDeviceId).rfind("Running and idle", 0) == 0;
  });
}

void CHylafaxServer::Stop() {
  for (pid_t pid : m_daemons)
    if (pid > 0) kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTermMs);
  for (pid_t& pid : m_daemons) {
    while (pid > 0) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  m_daemons.clear();
  KillStrays();
}

// Every HylaFAX process works in its spool (hfaxd's sessions chroot into
// it): what still does after the daemons went is killed, faxsend and the
// received hook's clients included, whatever group they moved to.
void CHylafaxServer::KillStrays() const {
  for (int nRound = 0; nRound < 10; ++nRound) {
    const std::vector<pid_t> strays = Processes();
    if (strays.empty()) return;
    for (pid_t pid : strays) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<pid_t> CHylafaxServer::Processes() const {
  std::vector<pid_t> pids;
  DIR* pProc = opendir("/proc");
  if (pProc == nullptr) return pids;
  while (dirent* pEntry = readdir(pProc)) {
    const std::string strPid = pEntry->d_name;
    if (strPid.empty() || strPid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcLinkUnder(strPid, "cwd", m_strSpool) || ProcLinkUnder(strPid, "root", m_strSpool))
      pids.push_back(std::stoi(strPid));
  }
  closedir(pProc);
  return pids;
}

ProcessResult CHylafaxServer::Client(const std::string& strProgram, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {std::string(kBin) + "/" + strProgram, "-h", Host()};
  argv.insert(argv.end(), args.begin(), args.end());
  // HOME holds the clients' own .hylarc.
  return RunProcess(argv, m_dir.Path(), "", {"HOME=" + m_dir.Path()});
}

std::string CHylafaxServer::SendFax(const std::string& strNumber, const std::string& strFile) {
  // No cover page, no mail, one try.
  ProcessResult sent = Client("sendfax", {"-n", "-N", "-t", "1", "-d", strNumber, strFile});
  std::smatch match;
  if (sent.nExitCode != 0 || !std::regex_search(sent.strStdout, match, std::regex("request id is ([0-9]+)"))) {
    m_strError = "sendfax failed (" + std::to_string(sent.nExitCode) + "): " + sent.strStdout + sent.strStderr;
    return "";
  }
  return match[1];
}

bool CHylafaxServer::WaitForJobDone(const std::string& strJob, int nTimeoutMs) {
  // faxq moves a finished job's file to doneq/; state 7 is done, 8 failed.
  const std::string strFile = m_strSpool + "/doneq/q" + strJob;
  std::string strState;
  const bool bFinished = WaitFor("end of job " + strJob, nTimeoutMs, [&] {
    std::smatch match;
    const std::string strQueued = ReadFileBytes(strFile);
    if (!std::regex_search(strQueued, match, std::regex("(^|\n)state:([0-9]+)\n"))) return false;
    strState = match[2];
    return strState == "7" || strState == "8";
  });
  if (bFinished && strState != "7") {
    m_strError = "job " + strJob + " failed: " + TailOf(strFile, 2000);
    return false;
  }
  return bFinished;
}

std::vector<std::string> CHylafaxServer::ReceivedFaxes() const {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_strSpool + "/recvq", error)) {
    const std::string strName = entry.path().filename().string();
    if (strName.rfind("fax", 0) == 0 && strName.size() > 4 && strName.substr(strName.size() - 4) == ".tif")
      files.push_back(entry.path().string());
  }
  // Their names count up with a fixed number of digits.
  std::sort(files.begin(), files.end());
  return files;
}

bool CHylafaxServer::WaitForReceived(size_t nCount, int nTimeoutMs) {
  return WaitFor(std::to_string(nCount) + " received faxes", nTimeoutMs, [&] {
    const std::string strHooks = ReadFileBytes(m_strSpool + "/log/received");
    size_t nDone = 0;
    for (size_t nAt = strHooks.find("done "); nAt != std::string::npos; nAt = strHooks.find("done ", nAt + 1))
      if (nAt == 0 || strHooks[nAt - 1] == '\n') ++nDone;
    return ReceivedFaxes().size() >= nCount && nDone >= nCount;
  });
}

std::string CHylafaxServer::Diagnostics() const {
  std::string strText = "HylaFAX spool " + m_strSpool + ":\n";
  strText += "modem status: " + ReadFileBytes(m_strSpool + "/status/" + m_strDeviceId) + "\n";
  // The scheduler logs to syslog only: its queue shows why a job waits.
  strText += "--- faxstat -s:\n" + Client("faxstat", {"-s"}).strStdout;
  for (const char* szLog : {"faxq.log", "hfaxd.log", "faxgetty.log"})
    strText += std::string("--- ") + szLog + ":\n" + TailOf(m_dir.File(szLog), 2000) + "\n";
  strText += "--- log/received:\n" + TailOf(m_strSpool + "/log/received", 2000) + "\n";
  // The newest session log: the modem's AT dialogue of the last call.
  std::vector<std::string> sessions;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_strSpool + "/log", error))
    if (entry.path().filename().string().rfind("c", 0) == 0) sessions.push_back(entry.path().string());
  std::sort(sessions.begin(), sessions.end());
  if (!sessions.empty()) strText += "--- " + sessions.back() + ":\n" + TailOf(sessions.back()) + "\n";
  return strText;
}
