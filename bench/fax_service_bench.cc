// What a client pays for the fax service's folders as they grow: a lookup by
// ID in the Outbox (GetJob) and in Sent Items (GetMessage), one property
// read, and a whole GetMessages iteration, for folders of 10, 1,000 and
// 100,000 faxes. The store is filled directly; the service runs in this
// process on its own thread and is reached through the real socket protocol.
//
// And what 100,000 faxes leave behind in the store's log and the memory: the
// service with the store's own syncs and checkpoints, as faxsvc runs it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/daemon/fax_daemon.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/service/service_status.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/images/sample_tiff.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

constexpr uint64_t kFirstId = (uint64_t{1} << 56) + 1000;

// One filled store, a service serving it and a connected client.
class CBenchService {
 public:
  /// bSyncer: the store's syncs and checkpoints on their threads, as faxsvc
  /// has them, and no device sends, so that the faxes are the store's work only.
  explicit CBenchService(int64_t nFaxes, bool bSyncer = false) : m_nFaxes(nFaxes) {
    char szTemplate[] = "/tmp/faxsvc-bench-XXXXXX";
    m_strDir = mkdtemp(szTemplate);
    // The service refuses a state directory that others may read.
    std::filesystem::create_directory(m_strDir + "/state");
    std::filesystem::permissions(m_strDir + "/state", std::filesystem::perms::owner_all);
    Fill();
    std::string strError;
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, CServiceTiming());
    if (!m_pService->Start(strError)) throw std::runtime_error(strError);
    if (bSyncer && !m_store.StartSyncer()) throw std::runtime_error(m_store.Error());
    std::vector<CFaxDevice> devices = m_pService->Devices().All();
    for (CFaxDevice& device : devices) {
      device.m_bSendEnabled = false;
      if (bSyncer && !m_pService->DeviceSettings().Save(device).Succeeded()) throw std::runtime_error("cannot switch sending off");
    }
    m_pDaemon = std::make_unique<CFaxDaemon>(*m_pService, m_clock);
    if (!m_pDaemon->Listen(m_strDir + "/faxsvc.sock", strError)) throw std::runtime_error(strError);
    m_thread = std::thread([this] { m_pDaemon->Run(); });
    CServiceLinkOptions options;
    options.bStartOnDemand = false;
    if (m_client.Connect(m_strDir + "/faxsvc.sock", options) != kHrOk) throw std::runtime_error(m_client.Error());
    Get(kServerHandle, "Connect", {CValue::String("")});
    uint32_t nFolders = Handle(kServerHandle, "Folders");
    m_nOutbox = Handle(nFolders, "OutgoingQueue");
    m_nSentItems = Handle(nFolders, "OutgoingArchive");
  }
  ~CBenchService() {
    m_client.Disconnect();
    m_pDaemon->Stop();
    m_thread.join();
    m_pDaemon.reset();
    m_pService.reset();
    m_store.Close();
    std::filesystem::remove_all(m_strDir);
  }

  int64_t Faxes() const { return m_nFaxes; }
  std::string SocketPath() const { return m_strDir + "/faxsvc.sock"; }
  std::string StatePath(const std::string& strName) const { return m_strDir + "/state/" + strName; }
  CServiceLink& Client() { return m_client; }
  uint32_t Outbox() const { return m_nOutbox; }
  uint32_t SentItems() const { return m_nSentItems; }
  /// The ID of the n-th fax of a folder (the Outbox's come after Sent Items').
  static std::string SentId(int64_t n) { return IdToText(kFirstId + static_cast<uint64_t>(n)); }
  std::string OutboxId(int64_t n) const { return IdToText(kFirstId + static_cast<uint64_t>(m_nFaxes + n)); }

  CReply Get(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    CReply reply = m_client.Get(nHandle, strMember, std::move(args));
    if (reply.hr != kHrOk) throw std::runtime_error(strMember + ": " + reply.strDescription);
    return reply;
  }
  uint32_t Handle(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    return Get(nHandle, strMember, std::move(args)).values.at(0).AsHandle();
  }

 private:
  void Fill() {
    if (!m_store.Open(m_strDir + "/state")) throw std::runtime_error(m_store.Error());
    CFaxJob job;
    job.m_nStatus = kJobCompleted;
    job.m_nExtendedStatusCode = kExtCallCompleted;
    job.m_strRecipientNumber = "102";
    job.m_strTSID = "101";
    job.m_strCSID = "102";
    job.m_strDeviceName = "Virtual Fax Modem 1";
    job.m_nPages = 3;
    job.m_nSize = 9051;
    job.m_nSubmissionTimeMs = job.m_nTransmissionStartMs = job.m_nTransmissionEndMs = 1767225600000;
    m_store.Begin();
    for (int64_t n = 0; n < m_nFaxes; ++n) {
      job.m_nId = kFirstId + static_cast<uint64_t>(n);
      job.m_eFolder = EFolder::kSentItems;
      m_store.Jobs().Save(job);
    }
    // Outbox jobs scheduled far ahead: they wait without touching the line.
    job.m_nStatus = kJobPending;
    job.m_nExtendedStatusCode = kExtNone;
    job.m_nScheduledTimeMs = 4102444800000;  // 2100-01-01
    for (int64_t n = 0; n < m_nFaxes; ++n) {
      job.m_nId = kFirstId + static_cast<uint64_t>(m_nFaxes + n);
      job.m_eFolder = EFolder::kOutbox;
      m_store.Jobs().Save(job);
    }
    m_store.Settings().SaveNextId(kFirstId + 2 * static_cast<uint64_t>(m_nFaxes) + 1);
    if (!m_store.Commit()) throw std::runtime_error(m_store.Error());
  }

  int64_t m_nFaxes;
  std::string m_strDir;
  CFaxStore m_store;
  CSystemClock m_clock;
  std::unique_ptr<CFaxService> m_pService;
  std::unique_ptr<CFaxDaemon> m_pDaemon;
  std::thread m_thread;
  CServiceLink m_client;
  uint32_t m_nOutbox = 0;
  uint32_t m_nSentItems = 0;
};

// Benchmarks run one after the other; the service of the last size is kept
// until another size is asked for.
CBenchService& Service(int64_t nFaxes) {
  static std::unique_ptr<CBenchService> pService;
  if (pService == nullptr || pService->Faxes() != nFaxes) {
    pService.reset();
    pService = std::make_unique<CBenchService>(nFaxes);
  }
  return *pService;
}

void BM_GetJobById(benchmark::State& state) {
  CBenchService& service = Service(state.range(0));
  std::mt19937 random(1);
  for (auto _ : state) {
    std::string strId = service.OutboxId(static_cast<int64_t>(random() % static_cast<uint64_t>(service.Faxes())));
    uint32_t nJob = service.Handle(service.Outbox(), "GetJob", {CValue::String(strId)});
    service.Client().Release(nJob);
  }
  state.SetLabel("one GetJob call");
}

void BM_GetMessageById(benchmark::State& state) {
  CBenchService& service = Service(state.range(0));
  std::mt19937 random(2);
  for (auto _ : state) {
    std::string strId = CBenchService::SentId(static_cast<int64_t>(random() % static_cast<uint64_t>(service.Faxes())));
    uint32_t nMessage = service.Handle(service.SentItems(), "GetMessage", {CValue::String(strId)});
    service.Client().Release(nMessage);
  }
  state.SetLabel("one GetMessage call");
}

void BM_PropertyRead(benchmark::State& state) {
  CBenchService& service = Service(state.range(0));
  uint32_t nMessage = service.Handle(service.SentItems(), "GetMessage", {CValue::String(CBenchService::SentId(0))});
  for (auto _ : state) benchmark::DoNotOptimize(service.Get(nMessage, "Pages").values.at(0).AsInt32());
  service.Client().Release(nMessage);
  state.SetLabel("one member call");
}

void BM_GetMessagesIteration(benchmark::State& state) {
  CBenchService& service = Service(state.range(0));
  for (auto _ : state) {
    uint32_t nIterator = service.Handle(service.SentItems(), "GetMessages", {CValue::Int32(100)});
    int64_t nSeen = 0;
    while (!service.Get(nIterator, "AtEOF").values.at(0).AsBool()) {
      uint32_t nMessage = service.Handle(nIterator, "Message");
      service.Client().Release(nMessage);
      service.Get(nIterator, "MoveNext");
      ++nSeen;
    }
    service.Client().Release(nIterator);
    if (nSeen != service.Faxes()) state.SkipWithError("the iteration missed messages");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("whole folder");
}

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
double MemoryMiB(const std::string& strField) {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  while (std::getline(status, strLine))
    if (strLine.rfind(strField + ":", 0) == 0) return std::stod(strLine.substr(strField.size() + 1)) / 1024;
  return -1;
}

int64_t FileSize(const std::string& strPath) {
  struct stat info;
  return stat(strPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

constexpr int64_t kManyFaxes = 100000;
constexpr int kRecipients = 100;
constexpr int kSubmitters = 8;

// One client's share: submissions of kRecipients faxes each, every fax then
// cancelled; false with strError when a call failed.
bool SubmitAndCancel(CServiceLink& client, const std::string& strImage, int64_t nFaxes, std::atomic<int64_t>& nDone,
                     std::string& strError) {
  auto handle = [&](uint32_t nObject, const std::string& strMember, std::vector<CValue> args, uint32_t& nHandle) {
    CReply reply = client.Get(nObject, strMember, std::move(args));
    if (reply.hr != kHrOk || reply.values.size() != 1) {
      strError = strMember + ": " + reply.strDescription;
      return false;
    }
    nHandle = reply.values[0].AsHandle();
    return true;
  };
  uint32_t nFolders = 0, nOutbox = 0;
  if (client.Get(kServerHandle, "Connect", {CValue::String("")}).hr != kHrOk ||
      !handle(kServerHandle, "Folders", {}, nFolders) || !handle(nFolders, "OutgoingQueue", {}, nOutbox))
    return false;
  for (int64_t n = 0; n < nFaxes; n += kRecipients) {
    uint32_t nDocument = 0, nRecipients = 0, nAdded = 0;
    if (!handle(kServerHandle, "CreateDocument", {}, nDocument) || !handle(nDocument, "Recipients", {}, nRecipients))
      return false;
    for (int i = 0; i < kRecipients; ++i) {
      if (!handle(nRecipients, "Add", {CValue::String("5550" + std::to_string(i)), CValue()}, nAdded)) return false;
      client.Release(nAdded);
    }
    CReply submitted = client.Get(nDocument, "ConnectedSubmit", {CValue::Bytes(strImage)});
    client.Release(nRecipients);
    client.Release(nDocument);
    if (submitted.hr != kHrOk) {
      strError = "ConnectedSubmit: " + submitted.strDescription;
      return false;
    }
    for (const std::string& strId : submitted.values.at(0).AsStringArray()) {
      uint32_t nJob = 0;
      if (!handle(nOutbox, "GetJob", {CValue::String(strId)}, nJob)) return false;
      CReply cancelled = client.Get(nJob, "Cancel");
      client.Release(nJob);
      if (cancelled.hr != kHrOk) {
        strError = "Cancel: " + cancelled.strDescription;
        return false;
      }
    }
    nDone += kRecipients;
  }
  return true;
}

// 100,000 faxes through the store: each submitted (its row, and an image per
// submission of 100), then cancelled (a row that says so, then its deletion),
// from 8 clients at once. No device sends, so every fax is the store's work
// only. Reported: the largest log seen while they ran, the log once the
// service is idle, the database, and the memory of this process (the service
// and its clients) after the first 1,000 faxes, at the end, and at its peak.
void BM_StoreAfterManyFaxes(benchmark::State& state) {
  for (auto _ : state) {
    CBenchService service(0, true);
    std::string strImageFile = service.StatePath("../sample.tif"), strError;
    if (!WriteSampleTiff(strImageFile, 3, false, strError)) {
      state.SkipWithError(strError.c_str());
      return;
    }
    std::ifstream in(strImageFile, std::ios::binary);
    std::string strImage((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string strWal = service.StatePath("faxsvc.db-wal");
    std::atomic<int64_t> nDone{0};
    std::atomic<bool> bRunning{true};
    int64_t nLargestLog = 0;
    double dEarlyMiB = -1;
    std::thread watch([&] {
      while (bRunning) {
        nLargestLog = std::max(nLargestLog, FileSize(strWal));
        if (dEarlyMiB < 0 && nDone >= 1000) dEarlyMiB = MemoryMiB("VmRSS");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::vector<std::thread> submitters;
    std::vector<std::string> errors(kSubmitters);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSubmitters; ++i) {
      submitters.emplace_back([&, i] {
        CServiceLink client;
        CServiceLinkOptions options;
        options.bStartOnDemand = false;
        if (client.Connect(service.SocketPath(), options) != kHrOk) errors[i] = client.Error();
        else SubmitAndCancel(client, strImage, kManyFaxes / kSubmitters, nDone, errors[i]);
      });
    }
    for (std::thread& submitter : submitters) submitter.join();
    double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double dEndMiB = MemoryMiB("VmRSS");
    // Idle now: the log is truncated after the idle time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FileSize(strWal) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bRunning = false;
    watch.join();
    for (const std::string& strFailure : errors)
      if (!strFailure.empty()) state.SkipWithError(strFailure.c_str());
    state.counters["faxes"] = static_cast<double>(nDone);
    state.counters["faxes_per_s"] = static_cast<double>(nDone) / dSeconds;
    state.counters["log_max_KiB"] = static_cast<double>(nLargestLog) / 1024;
    state.counters["log_idle_KiB"] = static_cast<double>(FileSize(strWal)) / 1024;
    state.counters["db_KiB"] = static_cast<double>(FileSize(service.StatePath("faxsvc.db"))) / 1024;
    state.counters["rss_1000_MiB"] = dEarlyMiB;
    state.counters["rss_end_MiB"] = dEndMiB;
    state.counters["rss_peak_MiB"] = MemoryMiB("VmHWM");
  }
  state.SetLabel("100,000 faxes submitted and cancelled");
}

// A new directory with a state directory "state" in it, private as a store wants it.
std::string NewBenchDirectory() {
  char szTemplate[] = "/tmp/faxsvc-bench-XXXXXX";
  const std::string strDir = mkdtemp(szTemplate);
  std::filesystem::create_directory(strDir + "/state");
  std::filesystem::permissions(strDir + "/state", std::filesystem::perms::owner_all);
  return strDir;
}

// A start on a store whose Outbox holds 100,000 waiting jobs (their rows
// read one at a time into the scheduler's keys) and its status report: the
// time, and what the process's resident memory grew by (counter
// rss_growth_MiB, first start).
void BM_StartOnAHeldOutbox(benchmark::State& state) {
  const std::string strDir = NewBenchDirectory();
  {
    CFaxStore store;
    if (!store.Open(strDir + "/state")) {
      state.SkipWithError(store.Error().c_str());
      return;
    }
    CFaxJob job;
    job.m_nStatus = kJobPending;
    job.m_strRecipientNumber = "555";
    job.m_strDocumentName = "sample.tif";
    job.m_nPages = 3;
    job.m_nSize = 9051;
    job.m_nSubmissionTimeMs = 1767225600000;
    job.m_nScheduledTimeMs = 4102444800000;  // 2100-01-01: they wait without touching the line
    store.Begin();
    for (int64_t n = 0; n < state.range(0); ++n) {
      job.m_nId = kFirstId + static_cast<uint64_t>(n);
      // As zentar's broadcasts of 1,000 leave them: one image per submission.
      job.m_nSubmissionId = kFirstId + static_cast<uint64_t>(n / 1000 * 1000);
      job.m_strImage = IdToText(job.m_nSubmissionId) + ".tif";
      store.Jobs().Save(job);
    }
    store.Settings().SaveNextId(kFirstId + static_cast<uint64_t>(state.range(0)) + 1);
    if (!store.Commit()) {
      state.SkipWithError(store.Error().c_str());
      return;
    }
  }
  double dGrowth = -1;
  for (auto _ : state) {
    double dBefore = MemoryMiB("VmRSS");
    CFaxStore store;
    CSystemClock clock;
    std::string strError;
    if (!store.Open(strDir + "/state")) strError = store.Error();
    auto pService = std::make_unique<CFaxService>(store, clock, CServiceTiming());
    if (strError.empty() && !pService->Start(strError)) strError = "start: " + strError;
    if (!strError.empty()) {
      state.SkipWithError(strError.c_str());
      break;
    }
    if (dGrowth < 0) dGrowth = MemoryMiB("VmRSS") - dBefore;
    std::string strJobs = "minutes): " + std::to_string(state.range(0)) + " jobs\n";
    if (StatusText(*pService).find(strJobs) == std::string::npos) state.SkipWithError("jobs are missing");
  }
  state.counters["rss_growth_MiB"] = dGrowth;
  state.SetLabel("a start and its status report");
  std::filesystem::remove_all(strDir);
}


// What a batch of the daemon pays for its writes: 100 job rows with every
// field set, as the loop writes them between OpenBatch and CommitBatch (the
// store keeps each write's values so that a group the disk refuses waits),
// without syncs, so that the figure is the store's own work.
void BM_JobRowsInABatch(benchmark::State& state) {
  const std::string strDir = NewBenchDirectory();
  CFaxStore store;
  store.SetSyncs(false);
  if (!store.Open(strDir + "/state")) {
    state.SkipWithError(store.Error().c_str());
    return;
  }
  CFaxJob job;
  job.m_nStatus = kJobPending;
  job.m_strRecipientNumber = "0049 30 5550100";
  job.m_strRecipientName = "Recipient of the bench";
  for (std::string& str : job.m_strSender) str = "a sender field of the bench";
  job.m_strDocumentName = "sample.tif";
  job.m_strSubject = "the subject of the bench";
  job.m_nPages = 3;
  job.m_nSize = 9051;
  job.m_strImage = "bench.tif";
  uint64_t nId = kFirstId;
  for (auto _ : state) {
    store.Groups().OpenBatch();
    for (int i = 0; i < 100; ++i) {
      job.m_nId = nId++ % 10000 + kFirstId;
      store.Jobs().Save(job);
    }
    if (!store.Groups().CommitBatch()) state.SkipWithError(store.Error().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel("a batch of 100 job rows");
  store.Close();
  std::filesystem::remove_all(strDir);
}

}  // namespace

// Registered size by size, so that each filled store is built once.
int main(int argc, char** argv) {
  for (int64_t nFaxes : {10, 1000, 100000}) {
    benchmark::RegisterBenchmark("GetJobById", BM_GetJobById)->Arg(nFaxes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GetMessageById", BM_GetMessageById)->Arg(nFaxes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PropertyRead", BM_PropertyRead)->Arg(nFaxes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("GetMessagesIteration", BM_GetMessagesIteration)->Arg(nFaxes)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("JobRowsInABatch", BM_JobRowsInABatch)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("StartOnAHeldOutbox", BM_StartOnAHeldOutbox)
      ->Arg(100000)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StoreAfterManyFaxes", BM_StoreAfterManyFaxes)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
