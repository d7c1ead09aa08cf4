// What real T.30 calls cost the fax service at full speed (pace 0): the
// real-time factor, line time of the sessions over time on the wall, of one
// call of 1 and of 3 pages and of 8 calls at once, from the submission to the
// last job in Sent Items; and how long a request waits for its answer while
// the calls run. The service runs in this process on its own thread and is
// reached through the real socket protocol; the pages are the sample's, A4 at
// 204 x 98 dpi. Its state is on the disk, as a service keeps it, or on tmpfs,
// which leaves out the time the store's commits wait for the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "faxproto/fax_codes.h"
#include "faxproto/service_link.h"
#include "faxsvc/clock.h"
#include "faxsvc/fax_daemon.h"
#include "faxsvc/fax_job.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/fax_store.h"
#include "faxsvc/sample_tiff.h"

using namespace faxservice;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

CServiceTiming FullSpeed() {
  CServiceTiming timing;
  timing.m_nDialMs = 0;
  timing.m_nRingMs = 0;
  timing.m_nPace = 0;
  timing.m_nRouteMs = 0;
  return timing;
}

// A service with enough modems to send nSenders faxes at once, and two
// clients: one that submits and hears the events, one that probes.
class CCallBench {
 public:
  CCallBench(int nSenders, bool bTmpfs) {
    std::string strTemplate = std::string(bTmpfs ? "/dev/shm" : "/tmp") + "/faxsvc-t30-bench-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("cannot make " + strTemplate);
    m_strDir = strTemplate;
    // The service refuses a state directory that others may read.
    std::filesystem::create_directory(m_strDir + "/state");
    std::filesystem::permissions(m_strDir + "/state", std::filesystem::perms::owner_all);
    for (int nPages : {1, 3}) {
      CSampleShape shape;
      shape.m_nPages = nPages;
      std::string strError;
      if (!WriteSampleTiff(Image(nPages), shape, strError)) throw std::runtime_error(strError);
    }
    if (!m_store.Open(m_strDir + "/state")) throw std::runtime_error(m_store.Error());
    std::string strError;
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, FullSpeed());
    if (!m_pService->Start(strError)) throw std::runtime_error(strError);
    for (int n = 3; n <= nSenders; ++n) {
      CFaxDevice device;
      device.m_strName = "Virtual Fax Modem " + std::to_string(n);
      device.m_strLine = std::to_string(100 + n);
      device.m_strTSID = device.m_strCSID = device.m_strLine;
      device.m_nReceiveMode = kReceiveAuto;
      device.m_bSendEnabled = true;
      int32_t nId = 0;
      CResult result = m_pService->AddDevice(device, nId);
      if (!result.Succeeded()) throw std::runtime_error(result.strDescription);
    }
    m_pDaemon = std::make_unique<CFaxDaemon>(*m_pService, m_clock);
    if (!m_pDaemon->Listen(m_strDir + "/faxsvc.sock", strError)) throw std::runtime_error(strError);
    m_thread = std::thread([this] { m_pDaemon->Run(); });
    Connect(m_client);
    Connect(m_prober);
    Get(m_client, kServerHandle, "ListenToServerEvents", {CValue::Int32(kEventClassOutgoingQueue)});
    uint32_t nFolders = Get(m_client, kServerHandle, "Folders").values.at(0).AsHandle();
    m_nSentItems = Get(m_client, nFolders, "OutgoingArchive").values.at(0).AsHandle();
  }
  ~CCallBench() {
    m_client.Disconnect();
    m_prober.Disconnect();
    m_pDaemon->Stop();
    m_thread.join();
    m_pDaemon.reset();
    m_pService.reset();
    m_store.Close();
    std::filesystem::remove_all(m_strDir);
  }

  struct CRun {
    double dLineMs = 0;
    double dWallMs = 0;
    /// Answer times of the probe's requests while the calls ran, in microseconds.
    std::vector<double> answers;
  };

  /// Sends the image of nPages to each number and waits until every job is in Sent Items.
  CRun Send(int nPages, const std::vector<std::string>& numbers) {
    CRun run;
    std::atomic<bool> bCalling{true};
    // A request every millisecond or so, as a busy client might send them.
    std::thread probe([&] {
      while (bCalling) {
        Clock::time_point start = Clock::now();
        Get(m_prober, kServerHandle, "ServerName");
        run.answers.push_back(MsSince(start) * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    Clock::time_point start = Clock::now();
    std::vector<std::string> ids = Submit(nPages, numbers);
    size_t nSent = 0;
    CEvent event;
    while (nSent < ids.size() && m_client.WaitEvent(event, 60000)) {
      if (event.eKind != EEventKind::kOutgoingJobRemoved) continue;
      ++nSent;
    }
    run.dWallMs = MsSince(start);
    bCalling = false;
    probe.join();
    if (nSent < ids.size()) throw std::runtime_error("the faxes did not all go out");
    for (const std::string& strId : ids) {
      uint32_t nMessage = Get(m_client, m_nSentItems, "GetMessage", {CValue::String(strId)}).values.at(0).AsHandle();
      int32_t nStatus = Get(m_client, nMessage, "Pages").values.at(0).AsInt32();
      if (nStatus != nPages) throw std::runtime_error("a fax arrived with the wrong page count");
      double dStart = Get(m_client, nMessage, "TransmissionStart").values.at(0).AsDouble();
      double dEnd = Get(m_client, nMessage, "TransmissionEnd").values.at(0).AsDouble();
      run.dLineMs += static_cast<double>(DateToMs(dEnd) - DateToMs(dStart));
      m_client.Release(nMessage);
    }
    return run;
  }

 private:
  std::string Image(int nPages) const { return m_strDir + "/pages" + std::to_string(nPages) + ".tif"; }
  void Connect(CServiceLink& link) {
    CServiceLinkOptions options;
    options.bStartOnDemand = false;
    if (link.Connect(m_strDir + "/faxsvc.sock", options) != kHrOk) throw std::runtime_error(link.Error());
    Get(link, kServerHandle, "Connect", {CValue::String("")});
  }
  static CReply Get(CServiceLink& link, uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    CReply reply = link.Get(nHandle, strMember, std::move(args));
    if (reply.hr != kHrOk) throw std::runtime_error(strMember + ": " + reply.strDescription);
    return reply;
  }
  std::vector<std::string> Submit(int nPages, const std::vector<std::string>& numbers) {
    uint32_t nDocument = Get(m_client, kServerHandle, "CreateDocument").values.at(0).AsHandle();
    m_client.Put(nDocument, "Body", CValue::String(Image(nPages)));
    uint32_t nRecipients = Get(m_client, nDocument, "Recipients").values.at(0).AsHandle();
    for (const std::string& strNumber : numbers) Get(m_client, nRecipients, "Add", {CValue::String(strNumber), CValue()});
    CValue body = CValue::Fd(CUniqueFd(open(Image(nPages).c_str(), O_RDONLY | O_CLOEXEC)));
    CReply reply = Get(m_client, nDocument, "ConnectedSubmit", {std::move(body)});
    m_client.Release(nRecipients);
    m_client.Release(nDocument);
    return reply.values.at(0).AsStringArray();
  }

  std::string m_strDir;
  CFaxStore m_store;
  CSystemClock m_clock;
  std::unique_ptr<CFaxService> m_pService;
  std::unique_ptr<CFaxDaemon> m_pDaemon;
  std::thread m_thread;
  CServiceLink m_client;
  CServiceLink m_prober;
  uint32_t m_nSentItems = 0;
};

// Calls from modem 1 to modem 2, or from each of 8 modems to a remote machine of its own.
void BM_Calls(benchmark::State& state) {
  const int nCalls = static_cast<int>(state.range(0));
  const int nPages = static_cast<int>(state.range(1));
  const bool bTmpfs = state.range(2) != 0;
  std::vector<std::string> numbers;
  for (int i = 0; i < nCalls; ++i) numbers.push_back(nCalls == 1 ? "102" : std::to_string(5000 + i));
  CCallBench bench(std::max(2, nCalls), bTmpfs);
  double dLineMs = 0, dWallMs = 0;
  std::vector<double> answers;
  for (auto _ : state) {
    CCallBench::CRun run = bench.Send(nPages, numbers);
    state.SetIterationTime(run.dWallMs / 1000);
    dLineMs += run.dLineMs;
    dWallMs += run.dWallMs;
    answers.insert(answers.end(), run.answers.begin(), run.answers.end());
  }
  std::sort(answers.begin(), answers.end());
  auto Percentile = [&](double d) {
    return answers.empty() ? 0.0 : answers[std::min(answers.size() - 1, static_cast<size_t>(d * static_cast<double>(answers.size())))];
  };
  state.counters["x_real_time"] = dLineMs / dWallMs;
  state.counters["line_s"] = dLineMs / 1000 / static_cast<double>(state.iterations());
  state.counters["answer_p50_us"] = Percentile(0.5);
  state.counters["answer_p99_us"] = Percentile(0.99);
  state.counters["answer_max_us"] = answers.empty() ? 0.0 : answers.back();
  state.counters["answers"] = static_cast<double>(answers.size());
  state.SetLabel(std::to_string(nCalls) + (nCalls == 1 ? " call of " : " calls at once of ") + std::to_string(nPages) +
                 (nPages == 1 ? " page" : " pages") + (bTmpfs ? ", state on tmpfs" : ""));
}

}  // namespace

BENCHMARK(BM_Calls)
    ->ArgNames({"calls", "pages", "tmpfs"})
    ->Args({1, 1, 0})
    ->Args({1, 3, 0})
    ->Args({8, 3, 0})
    ->Args({8, 3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
