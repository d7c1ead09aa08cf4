// What the program bench's areas share: running a program and reading its
// time, CPU and peak memory, a faxsvc of its own, round trips counted with
// strace, and the rows of the table the bench prints.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;
namespace bench {

/// The build directory, which holds zentar, faxsvc and sample.tif.
inline const std::string kBinaryDir = ZENTAR_BINARY_DIR;
/// The first ID of the messages CService::Fill stores.
inline constexpr uint64_t kFirstId = (uint64_t{1} << 56) + 1000;

/// Seconds of the monotonic clock.
double NowSeconds();

/// Throws with strWhat unless b.
void Check(bool b, const std::string& strWhat);

// Median, smallest and largest of repeated measurements.
struct CStat {
  double dMedian = 0, dMin = 0, dMax = 0;
  static CStat Of(std::vector<double> values) {
    CStat stat;
    if (values.empty()) return stat;
    std::sort(values.begin(), values.end());
    stat.dMin = values.front();
    stat.dMax = values.back();
    size_t n = values.size();
    stat.dMedian = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return stat;
  }
};

/// The measurement nTimes over.
CStat Repeat(int nTimes, const std::function<double()>& measure);

/// A private temporary directory, removed with what it holds.
class CTempDirectory {
 public:
  CTempDirectory() {
    char szTemplate[] = "/tmp/zentar-bench-XXXXXX";
    Check(mkdtemp(szTemplate) != nullptr, "cannot make a temporary directory");
    m_strPath = szTemplate;
  }
  ~CTempDirectory() { std::filesystem::remove_all(m_strPath); }
  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
};

// A child process: wall time, exit status and peak resident memory of the
// program it runs (the last one it executed).
struct CRun {
  double dSeconds = 0;
  /// The CPU time it used, user and system.
  double dCpuSeconds = 0;
  int nStatus = -1;
  long lPeakKiB = 0;
};

// A memory field of a process in KiB ("VmHWM:", the peak of the program it
// runs now, since its last execve; "VmRSS:"), 0 when it cannot be read.
long MemoryOfProcess(pid_t pid, const char* szField);

/// Runs a program in strDirectory with the environment's entries added and
/// strStdin as its input (else /dev/null), its output thrown away.
CRun RunProgram(const std::vector<std::string>& args, const std::string& strDirectory,
                const std::vector<std::string>& environment = {}, const std::string& strStdin = "");

// A faxsvc on its own state directory and socket.
class CService {
 public:
  explicit CService(std::vector<std::string> extraArgs, const std::string& strPrefix = "")
      : m_extraArgs(std::move(extraArgs)), m_strPrefix(strPrefix) {
    // The service keeps its state private and refuses a directory others may read.
    Check(mkdir(State().c_str(), 0700) == 0, "cannot make " + State());
  }
  ~CService() { Stop(); }
  std::string State() const { return m_dir.Path() + "/state"; }
  std::string Socket() const { return m_dir.Path() + "/run/faxsvc.sock"; }
  const std::string& Directory() const { return m_dir.Path(); }
  pid_t Pid() const { return m_pid; }
  std::string Environment() const { return "ZENTAR_FAX_SERVICE=" + Socket(); }

  void Start();
  void Stop();
  /// The service's peak resident memory so far, in KiB.
  long PeakKiB() const { return MemoryOfProcess(m_pid, "VmHWM:"); }
  /// Its resident memory now, in KiB.
  long ResidentKiB() const { return MemoryOfProcess(m_pid, "VmRSS:"); }
  /// The CPU time its threads have run so far, in seconds (the scheduler's own count, in nanoseconds).
  double CpuSeconds() const;

  CServiceLink& Connect(CServiceLink& link, bool bListen = false);

  /// Fills Sent Items before the service starts.
  void Fill(int64_t nMessages);

 private:
  CTempDirectory m_dir;
  std::vector<std::string> m_extraArgs;
  std::string m_strPrefix;
  pid_t m_pid = -1;
};

// Round trips of one zentar run, counted by strace: every reply is one
// recvmsg (a release goes ahead of the next request, with no reply), so
// they do not move with the load of the machine. -1 without strace.
long RoundTrips(const std::vector<std::string>& args, const std::string& strDirectory,
                const std::vector<std::string>& environment, const std::string& strStdin);

// Round trips per ID of a run over ID lines: the run over all of them less
// the run over the first, shared by the rest.
double RoundTripsPerId(const std::vector<std::string>& args, const std::string& strDirectory,
                       const std::vector<std::string>& environment, const std::vector<std::string>& idLines);

/// A figure measured once.
CStat Once(double d);

/// A row of the bench's table: a figure, its floor and the target of their ratio
/// (or, without bRatio, of the figure itself).
struct CRow {
  std::string strFigure;
  CStat figure;
  std::string strUnit;
  std::string strFloor;
  CStat floor;
  double dTarget = 0;
  bool bRatio = true;
};

/// A value in its unit (us, ms, s, MiB or none), and a figure with its range.
std::string Format(double d, const std::string& strUnit);
std::string FormatStat(const CStat& stat, const std::string& strUnit);
/// Prints a row; Add prints it and keeps it for Print, which prints the whole table.
void PrintRow(const CRow& row);
void Add(std::vector<CRow>& rows, const CRow& row);
void Print(const std::vector<CRow>& rows);

// One program of a row: its command line, environment and standard input,
// and whether its peak memory is zentar's (a floor's is no figure).
struct CProgram {
  std::vector<std::string> args;
  std::vector<std::string> environment;
  std::string strStdin;
  bool bZentar = true;
};

/// A program run nTimes over; every run must succeed (a bare run, which
/// finds the OS unfit, excepted); peaks gets the peak memory of each.
CStat Programs(int nTimes, const std::vector<std::string>& args, const std::string& strDirectory,
               const std::vector<std::string>& environment, std::vector<long>& peaks, const std::string& strStdin = "");

// The programs of a row and their floors run in turns, so that the load of
// the machine, which is shared, weighs on a figure and its floor alike.
std::vector<CStat> InTurns(int nTimes, const std::vector<CProgram>& programs, const std::string& strDirectory,
                           std::vector<long>& peaks);

// The lines of a file, each with its newline; those holding strPart only, when given.
std::vector<std::string> LinesOf(const std::string& strPath, const std::string& strPart = "");

}  // namespace bench
}  // namespace faxsvc
