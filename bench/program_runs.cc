/*
 * Runs programs and the fax service as child processes, measures them, and prints the figures
 * against their targets. RunProgram is the base: repeated runs, runs in turns, round-trip counts
 * and the service's own stop command go through it. A service object is filled first, if at all,
 * since filling writes to the store on disk without the service; then it is started, connected to
 * and stopped. Times are kept in seconds and scaled to a row's unit only when printed. Failed
 * steps throw through Check, so a bad run yields no figure.
 */
#include "program_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace faxsvc {

using namespace service_protocol;
namespace bench {

// Monotonic, so a change of the wall clock during a run cannot distort it; only differences
// between two readings mean anything.
double NowSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Check(bool b, const std::string& strWhat) {
  if (!b) throw std::runtime_error(strWhat);
}

CStat Repeat(int nTimes, const std::function<double()>& measure) {
  std::vector<double> values;
  for (int i = 0; i < nTimes; ++i) values.push_back(measure());
  return CStat::Of(values);
}

// szField is matched at the start of a line and must include its colon. For "VmHWM:    5120 kB"
// atol skips the blanks and stops at the unit, giving 5120. A process that is gone, or a field
// that is absent, gives 0.
long MemoryOfProcess(pid_t pid, const char* szField) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string strLine; std::getline(status, strLine);)
    if (strLine.rfind(szField, 0) == 0) return std::atol(strLine.c_str() + std::strlen(szField));
  return 0;
}

// Runs one program to its end under ptrace, with its output discarded. The entries of environment
// are added to the inherited ones. The status is the exit code, or 128 plus the signal that killed
// it (signal 9 gives 137); 126 means the directory could not be entered, 127 that the program
// could not be executed.
CRun RunProgram(const std::vector<std::string>& args, const std::string& strDirectory,
                const std::vector<std::string>& environment, const std::string& strStdin) {
  // execv wants writable char pointers, and argv points into these strings, so the copy must stay
  // unchanged until the fork.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string strInput = strDirectory + "/.stdin";
  // The temporary stream closes at the end of this statement, so the input is complete on disk
  // before the fork. A file instead of a pipe also means nobody has to feed the child while the
  // loop below waits for it.
  if (!strStdin.empty()) std::ofstream(strInput, std::ios::binary) << strStdin;
  double dStart = NowSeconds();
  bool bTracing = false;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(strDirectory.c_str()) != 0) _exit(126);
    // putenv keeps the pointer instead of copying; the strings live until execv, which copies them
    // into the new image.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    int nIn = open(strStdin.empty() ? "/dev/null" : strInput.c_str(), O_RDONLY);
    int nNull = open("/dev/null", O_WRONLY);
    dup2(nIn, 0);
    dup2(nNull, 1);
    dup2(nNull, 2);
    // Traced, so that its peak is read as it exits: the peak that wait4
    // reports includes the forked copy of this bench, which the program
    // never used.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int nStatus = 0;
  CRun run;
  rusage usage{};
  for (;;) {
    // Returns for each stop as well as for the end, so usage finally holds the values of the last
    // return, the exit.
    if (wait4(pid, &nStatus, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WIFSTOPPED(nStatus)) break;
    // A ptrace event sits above the usual 16 status bits, and a plain signal stop has 0 there. An
    // exit event (6) arrives as 0x6057f: shifted it gives 6, while the stop signal reads as
    // SIGTRAP (5).
    int nEvent = nStatus >> 16;
    int nSignal = WSTOPSIG(nStatus);
    if (nEvent == PTRACE_EVENT_EXIT) {
      // Its memory is still there: the high-water mark of what it executed last.
      run.lPeakKiB = MemoryOfProcess(pid, "VmHWM:");
      nSignal = 0;
    } else if (nEvent == PTRACE_EVENT_EXEC) {
      // The stop belongs to the tracing; passing its SIGTRAP on would kill a program that has no
      // handler for it.
      nSignal = 0;
    } else if (nSignal == SIGTRAP && nEvent == 0 && !bTracing) {
      // The stop after its first execve: from now on only its exit and later execs stop it.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
      // From here on a SIGTRAP without an event is the program's own and is delivered like any
      // other signal.
      bTracing = true;
      nSignal = 0;
    }
    // Signals not cleared above are handed on, so the program reacts to them as it would untraced.
    ptrace(PTRACE_CONT, pid, nullptr, nSignal);
  }
  run.dSeconds = NowSeconds() - dStart;
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
  run.dCpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  return run;
}

// Counts recvmsg calls, taking one for each reply. Gives -1 without strace and 0 when the summary
// has no recvmsg line.
long RoundTrips(const std::vector<std::string>& args, const std::string& strDirectory,
                const std::vector<std::string>& environment, const std::string& strStdin) {
  if (access("/usr/bin/strace", X_OK) != 0) return -1;
  std::string strCounts = strDirectory + "/round-trips.txt";
  std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-qq", "-c", "-o", strCounts, "-e", "trace=recvmsg"};
  traced.insert(traced.end(), args.begin(), args.end());
  // RunProgram traces strace itself but does not ask to follow its forks, so the program below
  // stays free for strace to trace; a process can have only one tracer.
  CRun run = RunProgram(traced, strDirectory, environment, strStdin);
  Check(run.nStatus == 0, args[0] + " under strace exited with " + std::to_string(run.nStatus));
  std::ifstream counts(strCounts);
  for (std::string strLine; std::getline(counts, strLine);) {
    std::istringstream words(strLine);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // The columns are % time, seconds, usecs/call, calls, errors, name. The errors column may be
    // blank, so the name is looked for at the end, while the calls stay at index 3.
    if (fields.size() >= 5 && fields.back() == "recvmsg") return std::atol(fields[3].c_str());
  }
  return 0;
}

// The difference of two runs cancels the calls a run makes whatever its input. With 21 lines, 5
// calls for one ID and 45 for all give (45 - 5) / 20 = 2 per ID. idLines needs at least two
// entries, or the divisor is 0.
double RoundTripsPerId(const std::vector<std::string>& args, const std::string& strDirectory,
                       const std::vector<std::string>& environment, const std::vector<std::string>& idLines) {
  std::string strAll;
  for (const std::string& strLine : idLines) strAll += strLine;
  long lOne = RoundTrips(args, strDirectory, environment, idLines.front());
  long lAll = RoundTrips(args, strDirectory, environment, strAll);
  if (lOne < 0 || lAll < 0) return -1;
  return static_cast<double>(lAll - lOne) / static_cast<double>(idLines.size() - 1);
}

CStat Once(double d) { return CStat{d, d, d}; }

// Values in us, ms and s come in as seconds: 0.0000123 with "us" prints 12.3. Any other unit
// prints the number as it is.
std::string Format(double d, const std::string& strUnit) {
  char sz[64];
  if (strUnit == "us") std::snprintf(sz, sizeof sz, "%.1f", d * 1e6);
  else if (strUnit == "ms") std::snprintf(sz, sizeof sz, "%.2f", d * 1e3);
  else if (strUnit == "s") std::snprintf(sz, sizeof sz, "%.3f", d);
  else std::snprintf(sz, sizeof sz, "%.2f", d);
  return sz;
}

std::string FormatStat(const CStat& stat, const std::string& strUnit) {
  return Format(stat.dMedian, strUnit) + " [" + Format(stat.dMin, strUnit) + "-" + Format(stat.dMax, strUnit) + "] " +
         strUnit;
}

// A negative median marks a figure that could not be measured, such as a count without strace, and
// prints as n/a. A ratio row also needs a floor above 0, as it is the divisor. Without a ratio the
// target is compared with the figure itself, so for timed units it has to be in seconds.
void PrintRow(const CRow& row) {
  if (row.bRatio && (row.figure.dMedian < 0 || row.floor.dMedian <= 0)) {
    std::printf("| %s | n/a | %s | n/a | - | <= %.1fx | n/a |\n", row.strFigure.c_str(), row.strFloor.c_str(), row.dTarget);
    return;
  }
  if (!row.bRatio) {
    bool bMet = row.figure.dMedian >= 0 && row.figure.dMedian <= row.dTarget;
    std::printf("| %s | %s | - | - | - | <= %s %s | %s |\n", row.strFigure.c_str(),
                row.figure.dMedian < 0 ? "n/a" : FormatStat(row.figure, row.strUnit).c_str(),
                Format(row.dTarget, row.strUnit).c_str(), row.strUnit.c_str(),
                row.figure.dMedian < 0 ? "n/a" : bMet ? "yes" : "NO");
    return;
  }
  double dRatio = row.figure.dMedian / row.floor.dMedian;
  std::printf("| %s | %s | %s | %s | %.2fx | <= %.1fx | %s |\n", row.strFigure.c_str(),
              FormatStat(row.figure, row.strUnit).c_str(), row.strFloor.c_str(),
              FormatStat(row.floor, row.strUnit).c_str(), dRatio, row.dTarget, dRatio <= row.dTarget ? "yes" : "NO");
}

// Printed at once as well as kept, so rows already measured are on the output even if a later step
// throws before Print.
void Add(std::vector<CRow>& rows, const CRow& row) {
  rows.push_back(row);
  PrintRow(row);
}

void Print(const std::vector<CRow>& rows) {
  std::printf("\n| figure | median [min-max] | floor | floor median [min-max] | ratio | target | met |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const CRow& row : rows) PrintRow(row);
  std::fflush(stdout);
}

CStat Programs(int nTimes, const std::vector<std::string>& args, const std::string& strDirectory,
               const std::vector<std::string>& environment, std::vector<long>& peaks, const std::string& strStdin) {
  std::vector<double> values;
  for (int i = 0; i < nTimes; ++i) {
    CRun run = RunProgram(args, strDirectory, environment, strStdin);
    // A bare run names the OS it finds unfit and ends with 1; every other run must succeed.
    bool bBare = args.size() > 1 && args[1] == "-os";
    Check(run.nStatus == 0 || bBare, args[0] + " " + (args.size() > 1 ? args[1] : "") + " exited with " +
                                         std::to_string(run.nStatus));
    values.push_back(run.dSeconds);
    peaks.push_back(run.lPeakKiB);
  }
  return CStat::Of(values);
}

// Each round runs every program once (A B C, A B C), so a slow spell of the machine falls on all
// of them. The results keep the order of programs.
std::vector<CStat> InTurns(int nTimes, const std::vector<CProgram>& programs, const std::string& strDirectory,
                           std::vector<long>& peaks) {
  std::vector<std::vector<double>> values(programs.size());
  for (int i = 0; i < nTimes; ++i) {
    for (size_t n = 0; n < programs.size(); ++n) {
      // Kept apart first, so that the peak of a floor such as /bin/true does not enter the
      // caller's list.
      std::vector<long> runPeaks;
      CStat run = Programs(1, programs[n].args, strDirectory, programs[n].environment, runPeaks, programs[n].strStdin);
      values[n].push_back(run.dMedian);
      if (programs[n].bZentar) peaks.insert(peaks.end(), runPeaks.begin(), runPeaks.end());
    }
  }
  std::vector<CStat> stats;
  for (std::vector<double>& runs : values) stats.push_back(CStat::Of(runs));
  return stats;
}

// The newline that getline removes is put back, so the lines can serve as standard input again. An
// empty strPart keeps every line; a file that cannot be opened gives none.
std::vector<std::string> LinesOf(const std::string& strPath, const std::string& strPart) {
  std::vector<std::string> lines;
  std::ifstream in(strPath);
  for (std::string strLine; std::getline(in, strLine);)
    if (strPart.empty() || strLine.find(strPart) != std::string::npos) lines.push_back(strLine + "\n");
  return lines;
}


void CService::Start() {
  int ready[2];
  // Close-on-exec leaves the service with descriptor 3 as its only copy of the write end. If it
  // dies before it is ready, the pipe closes and the read below returns 0 at once instead of
  // waiting out the 30 seconds.
  Check(pipe2(ready, O_CLOEXEC) == 0, "pipe");
  std::vector<std::string> args;
  // Split at blanks without any quoting, so no word of the prefix, such as a path, may contain
  // one.
  if (!m_strPrefix.empty()) {
    std::istringstream words(m_strPrefix);
    for (std::string word; words >> word;) args.push_back(word);
  }
  std::vector<std::string> own = {kBinaryDir + "/faxsvc", "run", "--state", State(), "--socket", Socket(),
                                  "--ready-fd", "3"};
  args.insert(args.end(), own.begin(), own.end());
  args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string strLog = m_dir.Path() + "/faxsvc.log";
  pid_t pid = fork();
  if (pid == 0) {
    int nLog = open(strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(nLog, 2);
    int nNull = open("/dev/null", O_RDWR);
    dup2(nNull, 0);
    dup2(nNull, 1);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand; a real duplicate comes without it.
    if (ready[1] == 3) fcntl(3, F_SETFD, 0);
    else dup2(ready[1], 3);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent's own write end has to go, or the end of the child would never show as end of file.
  close(ready[1]);
  m_pid = pid;
  char ch = 0;
  pollfd entry{ready[0], POLLIN, 0};
  bool bReady = poll(&entry, 1, 30000) == 1 && read(ready[0], &ch, 1) == 1;
  close(ready[0]);
  Check(bReady, "faxsvc did not start; see " + strLog);
}

void CService::Stop() {
  if (m_pid <= 0) return;
  // Asked over its socket, so that a tracer around it sees it end by itself.
  RunProgram({kBinaryDir + "/faxsvc", "--socket", Socket(), "stop"}, m_dir.Path());
  int nStatus = 0;
  // With strace as the prefix, m_pid is strace, which writes its summary as it ends; this wait
  // lets a caller read the counts right after Stop.
  while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

// The first number of schedstat is the thread's time on a CPU in nanoseconds. Only threads still
// alive are listed, so the time of those that ended is missing; a process that is gone gives 0.
double CService::CpuSeconds() const {
  double dSeconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double dNs = 0;
    if (schedstat >> dNs) dSeconds += dNs / 1e9;
  }
  return dSeconds;
}

CServiceLink& CService::Connect(CServiceLink& link, bool bListen) {
  CServiceLinkOptions options;
  options.bStartOnDemand = false;
  options.strClientName = "bench";
  Check(link.Connect(Socket(), options) == kHrOk, "cannot connect: " + link.Error());
  Check(link.Get(kServerHandle, "Connect", {CValue::String("")}).hr == kHrOk, "Connect");
  if (bListen) Check(link.Get(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr == kHrOk, "Listen");
  return link;
}

// IDs run on from kFirstId without gaps, so a caller can name message n as kFirstId + n. All saves
// share one batch, committed at the end.
void CService::Fill(int64_t nMessages) {
  CFaxStore store;
  store.SetSyncs(false);
  Check(store.Open(State()), store.Error());
  CFaxJob job;
  job.m_nStatus = kJobCompleted;
  job.m_nExtendedStatusCode = kExtCallCompleted;
  job.m_strRecipientNumber = "102";
  job.m_strTSID = "101";
  job.m_strCSID = "102";
  job.m_strDeviceName = "Virtual Fax Modem 1";
  job.m_strDocumentName = "sample.tif";
  job.m_nPages = 3;
  job.m_nSize = 9051;
  job.m_nSubmissionTimeMs = job.m_nTransmissionStartMs = job.m_nOriginalScheduledTimeMs = 1767225600000;
  job.m_nTransmissionEndMs = 1767225630000;
  store.Groups().OpenBatch();
  for (int64_t n = 0; n < nMessages; ++n) {
    job.m_nId = kFirstId + static_cast<uint64_t>(n);
    job.m_nSubmissionId = job.m_nId;
    job.m_eFolder = EFolder::kSentItems;
    Check(store.Jobs().Save(job), store.Error());
  }
  // Keeps new jobs clear of the filled ones: after 10,000 messages the last ID is kFirstId + 9999
  // and the saved next one kFirstId + 10001.
  Check(store.Settings().SaveNextId(kFirstId + static_cast<uint64_t>(nMessages) + 1), store.Error());
  Check(store.Groups().CommitBatch(), store.Error());
}

}  // namespace bench
}  // namespace faxsvc
