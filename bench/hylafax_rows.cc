#include "hylafax_rows.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace faxsvc {
namespace bench {

namespace {

// HylaFAX's queue manager (faxq) and client-server daemon (hfaxd) on
// loopback with no modem, in a spool of their own: a copy of the skeleton
// the package installs, with its configuration in the spool's etc, as
// hfaxd reads it there. The jobs that sendfax submits stay queued.
class CHylaFax {
 public:
  static bool Installed() {
    for (const char* szPath : {"/usr/sbin/faxq", "/usr/sbin/hfaxd", "/usr/bin/sendfax", "/usr/bin/faxstat"})
      if (access(szPath, X_OK) != 0) return false;
    return access("/var/spool/hylafax", R_OK) == 0 && access("/etc/hylafax", R_OK) == 0;
  }
  ~CHylaFax() { Stop(); }
  std::string Spool() const { return m_dir.Path() + "/spool"; }
  std::string Host() const { return "localhost:" + std::to_string(m_nPort); }

  void Start() {
    // faxq and hfaxd work as the fax user, who must reach the spool.
    Check(chmod(m_dir.Path().c_str(), 0755) == 0, "cannot open " + m_dir.Path() + " to the fax user");
    Check(RunProgram({"/bin/cp", "-a", "/var/spool/hylafax", Spool()}, m_dir.Path()).nStatus == 0, "cannot copy the spool");
    Check(RunProgram({"/bin/sh", "-c", "cp -a /etc/hylafax/. \"$0\"/etc/", Spool()}, m_dir.Path()).nStatus == 0,
          "cannot copy the configuration");
    m_nPort = FreePort();
    m_faxq = Spawn({"/usr/sbin/faxq", "-D", "-q", Spool()}, "faxq.log");
    m_hfaxd = Spawn({"/usr/sbin/hfaxd", "-d", "-q", Spool(), "-i", std::to_string(m_nPort), "-l", "127.0.0.1"},
                    "hfaxd.log");
    // Ready once hfaxd takes connections and faxq has made its FIFO.
    for (int i = 0; i < 200; ++i) {
      if (Accepts() && access((Spool() + "/FIFO").c_str(), F_OK) == 0) return;
      usleep(50000);
    }
    throw std::runtime_error("faxq and hfaxd did not start; see " + m_dir.Path());
  }
  void Stop() {
    for (pid_t* pPid : {&m_hfaxd, &m_faxq}) {
      if (*pPid <= 0) continue;
      kill(*pPid, SIGTERM);
      while (waitpid(*pPid, nullptr, 0) < 0 && errno == EINTR) {
      }
      *pPid = -1;
    }
  }

 private:
  pid_t Spawn(const std::vector<std::string>& args, const std::string& strLog) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string strPath = m_dir.Path() + "/" + strLog;
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      int nLog = open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      int nNull = open("/dev/null", O_RDONLY);
      dup2(nNull, 0);
      dup2(nLog, 1);
      dup2(nLog, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Check(pid > 0, "fork");
    return pid;
  }
  static int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nSize = sizeof address;
    Check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nSize) == 0,
          "no free port on loopback");
    close(fd);
    return ntohs(address.sin_port);
  }
  bool Accepts() const {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_nPort));
    bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bOk;
  }

  CTempDirectory m_dir;
  int m_nPort = 0;
  pid_t m_faxq = -1;
  pid_t m_hfaxd = -1;
};

}  // namespace

// 1,000 held jobs on each side: HylaFAX's faxstat -s of its send queue, in
// turns with zentar's status of 1,000 held Outbox IDs and its full report
// of them. The Outbox's jobs stay pending with extended status 0 (both
// devices refuse to send), as HylaFAX's wait for a modem.
void HylaFaxRows(std::vector<CRow>& rows, const std::string& strZentar, const std::string& strSample,
                 const std::string& strWork, std::vector<long>& zentarPeaks) {
  const std::string strStatus = "zentar -op status -queue outbox -cin, 1,000 held IDs";
  const std::string strReport = "zentar -op query -queue outbox -cin (the full report), 1,000 held IDs";
  const std::string strFloor = "HylaFAX faxstat -s of 1,000 held jobs";
  if (!CHylaFax::Installed()) {
    std::printf("HylaFAX side by side: not measured, HylaFAX is not installed (bench/hylafax_side_by_side installs it)\n");
    Add(rows, {strStatus, Once(-1), "ms", strFloor, Once(-1), 1});
    Add(rows, {strReport, Once(-1), "ms", strFloor, Once(-1), 3});
    return;
  }
  CHylaFax hylafax;
  hylafax.Start();
  // sendfax submits the jobs one by one and may stop part of the way (here
  // "504 Cannot submit job N; null or missing DIALSTRING parameter"); the
  // jobs it left out are submitted again, a bounded number of times.
  const int kSendfaxAttempts = 5;
  std::string strSendfaxLog = strWork + "/sendfax.txt";
  std::string strQueue = strWork + "/faxstat.txt";
  size_t nQueued = 0;
  double dSendfaxSeconds = 0;
  int nAttempts = 0;
  std::string strLastError;
  while (nQueued < 1000 && nAttempts < kSendfaxAttempts) {
    ++nAttempts;
    std::vector<std::string> sendfax = {"/bin/sh", "-c", "exec \"$@\" > \"$0\" 2>&1", strSendfaxLog,
                                        "/usr/bin/sendfax", "-n", "-h", hylafax.Host()};
    for (size_t i = nQueued; i < 1000; ++i) sendfax.insert(sendfax.end(), {"-d", "555"});
    sendfax.push_back(strSample);
    CRun submitted = RunProgram(sendfax, strWork);
    dSendfaxSeconds += submitted.dSeconds;
    if (submitted.nStatus != 0) {
      // Its refusal is written among the lines of the jobs it queued.
      strLastError = "sendfax exited with " + std::to_string(submitted.nStatus);
      for (const std::string& strLine : LinesOf(strSendfaxLog, "Cannot submit")) {
        size_t nAt = strLine.find("Cannot submit");
        strLastError += ": " + strLine.substr(nAt >= 4 ? nAt - 4 : 0, strLine.find('.', nAt) - (nAt >= 4 ? nAt - 4 : 0));
      }
    }
    RunProgram({"/bin/sh", "-c", "/usr/bin/faxstat -s -h \"$0\" > \"$1\"", hylafax.Host(), strQueue}, strWork);
    nQueued = LinesOf(strQueue, " 555 ").size();
  }
  Check(nQueued == 1000, "HylaFAX holds " + std::to_string(nQueued) + " of the 1,000 jobs after " +
                             std::to_string(nAttempts) + " sendfax runs; the last: " + strLastError);
  if (nAttempts > 1)
    std::printf("HylaFAX side by side: sendfax stopped part of the way (%s); the jobs left out were submitted again, "
                "1,000 queued after %d sendfax runs\n",
                strLastError.c_str(), nAttempts);

  CService service({"--dial", "3600000"});
  service.Start();
  std::vector<std::string> env = {service.Environment()};
  for (const char* szLine : {"101", "102"})
    RunProgram({kBinaryDir + "/faxsvc", "--socket", service.Socket(), "device", "set", szLine, "--send", "off"}, strWork);
  std::string strSent = strWork + "/held-1000.txt";
  double dStart = NowSeconds();
  RunProgram({"/bin/sh", "-c", "\"$0\" -op send -file \"$1\" -number 555 -times 1000 > \"$2\"", strZentar, strSample,
              strSent},
             strWork, env);
  double dZentarSubmitted = NowSeconds() - dStart;
  std::vector<std::string> held = LinesOf(strSent, "Job id: ");
  Check(held.size() == 1000, "zentar submitted " + std::to_string(held.size()) + " of the 1,000 jobs");
  std::string strHeld;
  for (const std::string& strLine : held) strHeld += strLine;
  std::printf("HylaFAX side by side: 1,000 jobs submitted by sendfax in %.3f s, by one zentar -op send -times 1000 "
              "in %.3f s\n",
              dSendfaxSeconds, dZentarSubmitted);
  std::vector<CStat> turns =
      InTurns(11,
              {{{"/usr/bin/faxstat", "-s", "-h", hylafax.Host()}, {}, "", false},
               {{strZentar, "-op", "status", "-queue", "outbox", "-cin"}, env, strHeld},
               {{strZentar, "-op", "query", "-queue", "outbox", "-cin"}, env, strHeld}},
              strWork, zentarPeaks);
  Add(rows, {strStatus, turns[1], "ms", strFloor, turns[0], 1});
  Add(rows, {strReport, turns[2], "ms", strFloor, turns[0], 3});
  // Where the time goes: the client's CPU, the service's, and the rest,
  // which is the two waiting for each other (a round trip each way per call).
  for (const char* szOp : {"status", "query"}) {
    std::vector<double> walls, clients, services;
    for (int i = 0; i < 7; ++i) {
      double dServiceBefore = service.CpuSeconds();
      CRun run = RunProgram({strZentar, "-op", szOp, "-queue", "outbox", "-cin"}, strWork, env, strHeld);
      services.push_back(service.CpuSeconds() - dServiceBefore);
      walls.push_back(run.dSeconds);
      clients.push_back(run.dCpuSeconds);
    }
    double dTrips = RoundTripsPerId({strZentar, "-op", szOp, "-queue", "outbox", "-cin"}, strWork, env,
                                    std::vector<std::string>(held.begin(), held.begin() + 21));
    std::printf("where the time of zentar -op %s -queue outbox -cin of 1,000 held IDs goes (medians of 7): %.1f ms in "
                "all, zentar's CPU %.1f ms, the service's CPU %.1f ms; %.1f round trips per ID\n",
                szOp, CStat::Of(walls).dMedian * 1e3, CStat::Of(clients).dMedian * 1e3, CStat::Of(services).dMedian * 1e3,
                dTrips);
  }
  std::vector<double> faxstatCpu;
  for (int i = 0; i < 7; ++i) faxstatCpu.push_back(RunProgram({"/usr/bin/faxstat", "-s", "-h", hylafax.Host()}, strWork).dCpuSeconds);
  std::printf("faxstat -s of 1,000 held jobs: its CPU %.1f ms (one listing of the queue from hfaxd)\n",
              CStat::Of(faxstatCpu).dMedian * 1e3);
  service.Stop();
  hylafax.Stop();
}

}  // namespace bench
}  // namespace faxsvc
