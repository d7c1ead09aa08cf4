// What a network call costs: the time SIP takes to set a call up between a
// caller and a faxsvc on loopback, and the CPU of two faxsvc processes that
// fax each other over SIP at real time, as a lab runs them.
//
// BM_SipCallSetUp: the caller is the service's own SIP agent, in the bench's
// process, so that its events give the moments without a capture: from the
// INVITE to the 200 OK of the answering faxsvc (its device answers at once;
// with the service's dialling and ring time, or none),
// and to the first RTP packet of that service's modem.
//
// BM_SipCalls: N devices of service A send one page each at once to N
// devices of service B, over G.711 or T.38; the two services' CPU time
// (user and system, from /proc) over the calls gives the cost of one end of
// a network call per second of call, and how many ends one core carries.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_processes.h"
#include "faxsvc/images/sample_tiff.h"
#include "faxsvc/network/sip_agent.h"
#include "udp_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBinaryDir = ZENTAR_BINARY_DIR;

std::string Peer(uint16_t nPort) { return "127.0.0.1:" + std::to_string(nPort); }

// A faxsvc of its own listening for SIP on a free port of loopback, its
// T.30 sessions at real time, as network calls run.
class CSipService {
 public:
  /// extra: more words of `run`.
  CSipService(const std::string& strDir, const std::string& strMedia, const std::vector<std::string>& extra = {})
      : m_strDir(strDir) {
    // The service serves only from directories of its owner alone.
    std::filesystem::create_directories(m_strDir + "/state");
    std::filesystem::permissions(m_strDir, std::filesystem::perms::owner_all);
    std::filesystem::permissions(m_strDir + "/state", std::filesystem::perms::owner_all);
    m_strSocket = m_strDir + "/faxsvc.sock";
    std::vector<std::string> args = {m_strFaxsvc, "run",  "--state",   m_strDir + "/state", "--socket", m_strSocket,
                                     "--sip",     Peer(m_nPort), "--media", strMedia,  "--no-answer", "20000"};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = Spawn(args);
    // It listens once a status command gets through (the service starts in milliseconds).
    for (int i = 0; i < 500 && Control({"status"}) != 0; ++i) usleep(10000);
  }
  ~CSipService() {
    kill(m_pid, SIGTERM);
    WaitFor(m_pid);
  }
  CSipService(const CSipService&) = delete;
  CSipService& operator=(const CSipService&) = delete;

  int Control(std::vector<std::string> args, const std::string& strOutput = "/dev/null") const {
    args.insert(args.begin(), {m_strFaxsvc, "--socket", m_strSocket});
    return WaitFor(Spawn(args, {}, strOutput));
  }
  void MustControl(const std::vector<std::string>& args) const {
    if (Control(args) != 0) throw std::runtime_error("cannot set up the service");
  }
  /// Polls the status (every nEveryMs, at most nLimitMs) until it holds the
  /// text; each poll costs the service a little CPU.
  bool StatusShows(const std::string& strText, int nLimitMs, int nEveryMs) const {
    const std::string strFile = m_strDir + "/status.txt";
    for (auto deadline = Clock::now() + std::chrono::milliseconds(nLimitMs); Clock::now() < deadline;) {
      Control({"status"}, strFile);
      std::ifstream status(strFile);
      std::string strStatus((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
      if (strStatus.find(strText) != std::string::npos) return true;
      usleep(static_cast<useconds_t>(nEveryMs) * 1000);
    }
    return false;
  }
  uint16_t Port() const { return m_nPort; }
  const std::string& Socket() const { return m_strSocket; }
  pid_t Pid() const { return m_pid; }

 private:
  const std::string m_strFaxsvc = kBinaryDir + "/faxsvc";
  const uint16_t m_nPort = FreeUdpPort();
  std::string m_strDir;
  std::string m_strSocket;
  pid_t m_pid = -1;
};

class CBenchDir {
 public:
  CBenchDir() {
    std::string strTemplate = "/tmp/faxsvc-sip-bench-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("cannot make " + strTemplate);
    m_strPath = strTemplate;
  }
  ~CBenchDir() { std::filesystem::remove_all(m_strPath); }
  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
};

// Waits (at most nLimitMs) for the agent's event of the kind for the dialog; false when none came.
bool WaitForEvent(faxsvc::CSipAgent& agent, uint64_t nDialog, faxsvc::CSipEvent::EKind eKind, int nLimitMs) {
  for (auto deadline = Clock::now() + std::chrono::milliseconds(nLimitMs); Clock::now() < deadline;) {
    pollfd readable = {agent.EventFd(), POLLIN, 0};
    if (poll(&readable, 1, 10) <= 0) continue;
    for (const faxsvc::CSipEvent& event : agent.TakeEvents()) {
      if (event.m_nDialog != nDialog) continue;
      if (event.m_eKind == eKind) return true;
      if (event.m_eKind == faxsvc::CSipEvent::EKind::kEnded) return false;
    }
  }
  return false;
}

void BM_SipCallSetUp(benchmark::State& state) {
  CBenchDir dir;
  // Without the service's dialling and ring before the answer, what is left
  // is the SIP and the service's work; with them, what a caller waits.
  const bool bTimed = state.range(0) != 0;
  CSipService answerer(dir.Path() + "/b", "g711",
                       bTimed ? std::vector<std::string>{} : std::vector<std::string>{"--dial", "0", "--ring", "0", "--route", "0"});
  faxsvc::CSipAgent caller;
  const uint16_t nCallerPort = FreeUdpPort();
  std::string strError;
  if (!caller.Start("127.0.0.1", nCallerPort, strError)) {
    state.SkipWithError(strError.c_str());
    return;
  }
  answerer.MustControl({"device", "add", "--name", "Bench", "--line", "201", "--rings", "0"});
  answerer.MustControl({"route", "1", "sip:{number}@" + Peer(nCallerPort)});
  const std::string strUri = "sip:201@" + Peer(answerer.Port());
  double dToAnswer = 0, dToMedia = 0;
  using EKind = faxsvc::CSipEvent::EKind;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const uint64_t nDialog = caller.Invite(strUri, "101");
    const bool bAnswered = WaitForEvent(caller, nDialog, EKind::kAnswered, 5000);
    const Clock::time_point answered = Clock::now();
    const bool bMedia = bAnswered && WaitForEvent(caller, nDialog, EKind::kAudio, 5000);
    const Clock::time_point media = Clock::now();
    caller.HangUp(nDialog);
    if (!bMedia) {
      state.SkipWithError("the call was not answered, or no media came");
      return;
    }
    dToAnswer += std::chrono::duration<double>(answered - start).count();
    dToMedia += std::chrono::duration<double>(media - start).count();
    state.SetIterationTime(std::chrono::duration<double>(answered - start).count());
    // The next call finds the device free again.
    state.PauseTiming();
    if (!answerer.StatusShows("Calls: 0\n", 5000, 20)) {
      state.SkipWithError("the answering service kept the call");
      return;
    }
    state.ResumeTiming();
  }
  const double dCalls = static_cast<double>(state.iterations());
  state.counters["invite_to_200_ms"] = dToAnswer * 1000 / dCalls;
  state.counters["invite_to_media_ms"] = dToMedia * 1000 / dCalls;
  state.SetLabel(std::string("INVITE to 200 OK of a faxsvc on loopback, and to its first RTP; ") +
                 (bTimed ? "its dialling and ring as by default" : "no dialling or ring"));
}

void BM_SipCalls(benchmark::State& state) {
  const int nCalls = static_cast<int>(state.range(0));
  const std::string strMedia = state.range(1) == 0 ? "g711" : "t38";
  CBenchDir dir;
  CSipService sender(dir.Path() + "/a", strMedia);
  CSipService receiver(dir.Path() + "/b", strMedia);
  sender.MustControl({"route", "2", "sip:{number}@" + Peer(receiver.Port()), "--media", strMedia});
  receiver.MustControl({"route", "1", "sip:{number}@" + Peer(sender.Port()), "--media", strMedia});
  for (int i = 0; i < nCalls; ++i) {
    const std::string strSender = std::to_string(110 + i), strReceiver = std::to_string(210 + i);
    sender.MustControl({"device", "add", "--name", "Sender " + strSender, "--line", strSender});
    receiver.MustControl({"device", "add", "--name", "Receiver " + strReceiver, "--line", strReceiver, "--rings", "1"});
  }
  // The service's own devices stay out of it: the sends go by the bench's.
  for (const char* szDevice : {"101", "102"}) sender.MustControl({"device", "set", szDevice, "--send", "off"});
  faxsvc::CSampleShape shape;
  shape.m_nPages = 1;
  std::string strError;
  const std::string strPage = dir.Path() + "/page.tif";
  if (!faxsvc::WriteSampleTiff(strPage, shape, strError)) {
    state.SkipWithError(strError.c_str());
    return;
  }
  double dCpu = 0, dWall = 0;
  int nSent = 0;
  for (auto _ : state) {
    const double dCpuStart = CpuSeconds(sender.Pid()) + CpuSeconds(receiver.Pid());
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> sends;
    for (int i = 0; i < nCalls; ++i)
      sends.push_back(Spawn({kBinaryDir + "/zentar", "-op", "send", "-file", strPage, "-number", std::to_string(210 + i)},
                            {"ZENTAR_FAX_SERVICE=" + sender.Socket(), "ZENTAR_SIMULATED_WINDOWS=", "LC_ALL=C"}));
    int nFailed = 0;
    for (pid_t pid : sends) nFailed += WaitFor(pid) != 0;
    nSent += nCalls;
    const std::string strArrived = "Inbox: " + std::to_string(nSent) + (nSent == 1 ? " message\n" : " messages\n");
    if (nFailed > 0 || !receiver.StatusShows(strArrived, 120000, 500)) {
      state.SkipWithError("not every fax arrived");
      return;
    }
    const double dIterationWall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(dIterationWall);
    dWall += dIterationWall;
    dCpu += CpuSeconds(sender.Pid()) + CpuSeconds(receiver.Pid()) - dCpuStart;
  }
  // Each call has two ends, one in each service; the sender's includes its zentar requests.
  const double dEndSeconds = 2 * dWall * nCalls;
  state.counters["cpu_ms_per_call_s"] = dCpu * 1000 / dEndSeconds;
  state.counters["calls_per_core"] = dEndSeconds / dCpu;
  state.counters["call_s"] = dWall / static_cast<double>(state.iterations());
  state.SetLabel(std::to_string(nCalls) + (nCalls == 1 ? " call" : " calls at once") + " of 1 page over " +
                 (strMedia == "g711" ? "G.711" : "T.38") + " between two faxsvc on loopback, at real time");
}

}  // namespace

BENCHMARK(BM_SipCallSetUp)
    ->ArgNames({"timed"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_SipCalls)
    ->ArgNames({"calls", "t38"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
