// What a call with a pty modem costs the fax service: N efax programs, each on
// a pty modem of its own, send one page of the sample (A4, 204 x 98 dpi) at
// once to N faxsvc modems of the service, at real time as such calls run. The
// service is the real faxsvc; its CPU time (user and system, from /proc) over
// the calls gives the cost of one pty modem with its T.30 session per second
// of call, and how many such calls one core carries at real time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_processes.h"
#include "faxsvc/images/sample_tiff.h"
#include "tiff_pages.h"

namespace {

using Clock = std::chrono::steady_clock;

int Run(const std::vector<std::string>& args) { return WaitFor(Spawn(args)); }

// A faxsvc of its own with nCalls modems to call and nCalls pty modems to call from.
class CPtyBench {
 public:
  explicit CPtyBench(int nCalls) {
    std::string strTemplate = "/tmp/faxsvc-pty-bench-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("cannot make " + strTemplate);
    m_strDir = strTemplate;
    std::filesystem::create_directory(m_strDir + "/state");
    std::filesystem::permissions(m_strDir + "/state", std::filesystem::perms::owner_all);
    m_strSocket = m_strDir + "/faxsvc.sock";
    m_service = Spawn({m_strFaxsvc, "run", "--state", m_strDir + "/state", "--socket", m_strSocket, "--dial", "0",
                       "--ring", "0", "--route", "0"});
    // It listens once a status command gets through (the service starts in milliseconds).
    for (int i = 0; i < 500 && Faxsvc({"status"}) != 0; ++i) usleep(10000);
    for (int i = 0; i < nCalls; ++i) {
      const std::string strDevice = std::to_string(200 + i), strModem = std::to_string(300 + i);
      if (Faxsvc({"device", "add", "--name", "Bench " + strDevice, "--line", strDevice, "--rings", "0"}) != 0 ||
          Faxsvc({"modem", "add", "--line", strModem, "--link", Link(i)}) != 0)
        throw std::runtime_error("cannot set up the service");
    }
    // One page of the sample's drawing, as efax reads it best.
    faxsvc::CSampleShape shape;
    shape.m_nPages = 1;
    std::string strError;
    std::vector<CTiffPage> pages;
    if (!faxsvc::WriteSampleTiff(m_strDir + "/page.tif", shape, strError) ||
        !ReadTiffPages(m_strDir + "/page.tif", pages, strError))
      throw std::runtime_error(strError);
    std::ofstream pbm(Page(), std::ios::binary);
    pbm << "P4\n" << pages[0].nWidth << " " << pages[0].nHeight << "\n";
    pbm.write(reinterpret_cast<const char*>(pages[0].bits.data()), static_cast<std::streamsize>(pages[0].bits.size()));
  }
  ~CPtyBench() {
    kill(m_service, SIGTERM);
    WaitFor(m_service);
    std::filesystem::remove_all(m_strDir);
  }

  int Faxsvc(std::vector<std::string> args) const {
    args.insert(args.begin(), {m_strFaxsvc, "--socket", m_strSocket});
    return Run(args);
  }
  std::string Link(int i) const { return m_strDir + "/ttyFAX" + std::to_string(300 + i); }
  std::string Page() const { return m_strDir + "/page.pbm"; }
  pid_t Service() const { return m_service; }

 private:
  const std::string m_strFaxsvc = std::string(ZENTAR_BINARY_DIR) + "/faxsvc";
  std::string m_strDir;
  std::string m_strSocket;
  pid_t m_service = -1;
};

void BM_PtyModemCalls(benchmark::State& state) {
  const int nCalls = static_cast<int>(state.range(0));
  CPtyBench bench(nCalls);
  double dCpu = 0, dWall = 0;
  for (auto _ : state) {
    const double dCpuStart = CpuSeconds(bench.Service());
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> senders;
    for (int i = 0; i < nCalls; ++i)
      senders.push_back(Spawn({"/usr/bin/efax", "-d", bench.Link(i), "-l", std::to_string(300 + i), "-h", "", "-t",
                               std::to_string(200 + i), bench.Page()}));
    int nFailed = 0;
    for (pid_t pid : senders) nFailed += WaitFor(pid) != 0;
    const double dIterationWall = std::chrono::duration<double>(Clock::now() - start).count();
    if (nFailed > 0) {
      state.SkipWithError((std::to_string(nFailed) + " efax calls failed").c_str());
      return;
    }
    state.SetIterationTime(dIterationWall);
    dWall += dIterationWall;
    dCpu += CpuSeconds(bench.Service()) - dCpuStart;
  }
  // The calls' whole time, dialing and efax's own pauses included: what a lab pays per call.
  state.counters["cpu_ms_per_call_s"] = dCpu * 1000 / (dWall * nCalls);
  state.counters["calls_per_core"] = dWall * nCalls / dCpu;
  state.counters["call_s"] = dWall / static_cast<double>(state.iterations());
  state.SetLabel(std::to_string(nCalls) + (nCalls == 1 ? " efax call" : " efax calls at once") +
                 " of 1 page at real time");
}

}  // namespace

BENCHMARK(BM_PtyModemCalls)
    ->ArgNames({"calls"})
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
