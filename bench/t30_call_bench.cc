// What real T.30 calls cost the fax service at full speed (pace 0): the
// real-time factor, line time of the sessions over time on the wall, of one
// call of 1 and of 3 pages and of 8 calls at once, from the submission to the
// last job in Sent Items; and how long a request waits for its answer while
// the calls run. The service runs in this process on its own thread and is
// reached through the real socket protocol; the pages are the sample's, A4 at
// 204 x 98 dpi. Its state is on the disk, as a service keeps it, or on tmpfs,
// which leaves out the time the store's commits wait for the disk. And what
// the service's memory does over 10,000 sends of good and bad images.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/daemon/fax_daemon.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/images/sample_tiff.h"
#include "hand_made_tiff.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

using Clock = std::chrono::steady_clock;

// The resident memory of this process, in kB; the service is most of it.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  while (std::getline(status, strLine))
    if (strLine.rfind("VmRSS:", 0) == 0) return std::stol(strLine.substr(6));
  return 0;
}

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
  /// prepare sees the service before its loop runs, for settings and line rules.
  CCallBench(int nSenders, bool bTmpfs, const std::function<void(CFaxService&)>& prepare = {}) {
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
      CResult result = m_pService->DeviceSettings().Add(device, nId);
      if (!result.Succeeded()) throw std::runtime_error(result.strDescription);
    }
    if (prepare) prepare(*m_pService);
    m_pDaemon = std::make_unique<CFaxDaemon>(*m_pService, m_clock);
    if (!m_pDaemon->Listen(m_strDir + "/faxsvc.sock", strError)) throw std::runtime_error(strError);
    m_thread = std::thread([this] { m_pDaemon->Run(); });
    Connect(m_client);
    Connect(m_prober);
    Get(m_client, kServerHandle, "ListenToServerEvents", {CValue::Int32(kEventClassOutgoingQueue)});
    uint32_t nFolders = Get(m_client, kServerHandle, "Folders").values.at(0).AsHandle();
    m_nSentItems = Get(m_client, nFolders, "OutgoingArchive").values.at(0).AsHandle();
    m_nOutbox = Get(m_client, nFolders, "OutgoingQueue").values.at(0).AsHandle();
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

  /// A file in the bench's directory.
  std::string File(const std::string& strName) const { return m_strDir + "/" + strName; }

  /// Sends the image to the number and leaves nothing of it behind: a body
  /// the service refuses makes no job, a sent fax is deleted from Sent Items,
  /// a job that failed is cancelled. False when the submission was refused.
  bool SendAndClear(const std::string& strImage, const std::string& strNumber) {
    std::vector<std::string> ids;
    if (!TrySubmit(strImage, {strNumber}, ids)) return false;
    const std::string& strId = ids.at(0);
    CEvent event;
    bool bSent = false;
    while (m_client.WaitEvent(event, 60000)) {
      if (event.strJobId != strId) continue;
      if (event.eKind == EEventKind::kOutgoingJobRemoved) {
        bSent = true;
        break;
      }
      if (event.bHasStatus && (event.nStatus == kJobRetriesExceeded || event.nStatus == kJobFailed)) break;
    }
    if (bSent) {
      uint32_t nMessage = Get(m_client, m_nSentItems, "GetMessage", {CValue::String(strId)}).values.at(0).AsHandle();
      Get(m_client, nMessage, "Delete");
      m_client.Release(nMessage);
      return true;
    }
    uint32_t nJob = Get(m_client, m_nOutbox, "GetJob", {CValue::String(strId)}).values.at(0).AsHandle();
    Get(m_client, nJob, "Cancel");
    m_client.Release(nJob);
    while (m_client.WaitEvent(event, 60000))
      if (event.strJobId == strId && event.eKind == EEventKind::kOutgoingJobRemoved) return true;
    throw std::runtime_error("a cancelled job stayed in the Outbox");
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
    std::vector<std::string> ids;
    if (!TrySubmit(Image(nPages), numbers, ids)) throw std::runtime_error("the sample was refused");
    return ids;
  }
  /// False when the service refuses the body as no fax image.
  bool TrySubmit(const std::string& strImage, const std::vector<std::string>& numbers, std::vector<std::string>& ids) {
    uint32_t nDocument = Get(m_client, kServerHandle, "CreateDocument").values.at(0).AsHandle();
    m_client.Put(nDocument, "Body", CValue::String(strImage));
    uint32_t nRecipients = Get(m_client, nDocument, "Recipients").values.at(0).AsHandle();
    for (const std::string& strNumber : numbers)
      m_client.Release(Get(m_client, nRecipients, "Add", {CValue::String(strNumber), CValue()}).values.at(0).AsHandle());
    CValue body = CValue::Fd(CUniqueFd(open(strImage.c_str(), O_RDONLY | O_CLOEXEC)));
    CReply reply = m_client.Get(nDocument, "ConnectedSubmit", {std::move(body)});
    m_client.Release(nRecipients);
    m_client.Release(nDocument);
    if (reply.hr == kHrInvalidData) return false;
    if (reply.hr != kHrOk) throw std::runtime_error("ConnectedSubmit: " + reply.strDescription);
    ids = reply.values.at(0).AsStringArray();
    return true;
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
  uint32_t m_nOutbox = 0;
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

// 10,000 sends one after another, round robin: a good page that goes
// through, an image at 300 dpi that the receiver cannot take (the call fails
// in phase B), two pages on a line that dies in the second (it fails in
// phase C), and images refused at submission (a strip that decodes to no
// row; 10825 bits per sample). No retries, and each fax is deleted or
// cancelled once it is done, so what stays is what the sends cost the
// service. The resident memory is taken after a warm-up of 500 sends (the
// store's page cache and the allocator's arenas fill up) and at the end.
void BM_MemoryOverSends(benchmark::State& state) {
  const int nSends = static_cast<int>(state.range(0));
  const int nWarmUp = 500;
  CCallBench bench(2, true, [](CFaxService& service) {
    service.Outbox().SaveSettings(0, 0);
    CLineRule drop;
    drop.m_eKind = ELineRule::kDropAfter;
    drop.m_nPage = 1;
    service.Line().SetRule("5002", drop);
  });
  struct CKind {
    std::string strImage;
    std::string strNumber;
  };
  std::string strError;
  CSampleShape shape;
  shape.m_nPages = 1;
  if (!WriteSampleTiff(bench.File("good.tif"), shape, strError)) throw std::runtime_error(strError);
  shape.m_nWidth = 2592;
  shape.m_dXDpi = shape.m_dYDpi = 300.0;
  if (!WriteSampleTiff(bench.File("300dpi.tif"), shape, strError)) throw std::runtime_error(strError);
  shape = CSampleShape();
  shape.m_nPages = 2;
  if (!WriteSampleTiff(bench.File("two.tif"), shape, strError)) throw std::runtime_error(strError);
  CHandMadePage undecodable, deep;
  undecodable.bDecodable = false;
  deep.nBitsPerSample = 10825;
  std::ofstream(bench.File("undecodable.tif"), std::ios::binary) << HandMadeTiff({undecodable, undecodable});
  std::ofstream(bench.File("deep.tif"), std::ios::binary) << HandMadeTiff({deep});
  const CKind kKinds[] = {{bench.File("good.tif"), "5000"}, {bench.File("300dpi.tif"), "5001"},
                          {bench.File("two.tif"), "5002"},  {bench.File("undecodable.tif"), "5000"},
                          {bench.File("good.tif"), "5000"}, {bench.File("300dpi.tif"), "5001"},
                          {bench.File("two.tif"), "5002"},  {bench.File("deep.tif"), "5000"}};
  long nWarmKb = 0, nEndKb = 0;
  int nRefused = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < nSends; ++i) {
      const CKind& kind = kKinds[i % (sizeof kKinds / sizeof kKinds[0])];
      if (!bench.SendAndClear(kind.strImage, kind.strNumber)) ++nRefused;
      if (i + 1 == nWarmUp) nWarmKb = ResidentKb();
    }
    nEndKb = ResidentKb();
    state.SetIterationTime(MsSince(start) / 1000);
  }
  state.counters["rss_warm_kb"] = static_cast<double>(nWarmKb);
  state.counters["rss_end_kb"] = static_cast<double>(nEndKb);
  state.counters["growth_b_per_send"] = static_cast<double>(nEndKb - nWarmKb) * 1024 / (nSends - nWarmUp);
  state.counters["refused"] = nRefused;
  state.SetLabel(std::to_string(nSends) + " sends of good and bad images, state on tmpfs");
}

}  // namespace

BENCHMARK(BM_MemoryOverSends)->ArgNames({"sends"})->Arg(10000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK(BM_Calls)
    ->ArgNames({"calls", "pages", "tmpfs"})
    ->Args({1, 1, 0})
    ->Args({1, 3, 0})
    ->Args({8, 3, 0})
    ->Args({8, 3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
