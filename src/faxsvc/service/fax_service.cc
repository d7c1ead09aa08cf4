#include "faxsvc/service/fax_service.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

#include "faxsvc/images/tiff_image.h"

namespace faxservice {

// The calling side of a call that `faxsvc call` places from a virtual remote
// machine: nobody waits for it, so its end is only logged, and the machine's
// copy of the image goes with the call.
class CFaxService::CRemoteCaller : public ICallObserver {
 public:
  explicit CRemoteCaller(CFaxStore& store) : m_store(store) {}
  void Track(uint64_t nCallId, const std::string& strImage) { m_images[nCallId] = strImage; }
  void OnCallIdentified(uint64_t nCallId, const std::string& strCSID) override {
    LogLine("remote call " + std::to_string(nCallId) + " answered by CSID " + strCSID);
  }
  void OnCallPage(uint64_t, int) override {}
  void OnCallEnded(uint64_t nCallId, const CCallResult& result) override {
    LogLine("remote call " + std::to_string(nCallId) + " ended: " + CallOutcomeName(result.m_eOutcome));
    auto it = m_images.find(nCallId);
    if (it == m_images.end()) return;
    m_store.RemoveImage(it->second);
    m_images.erase(it);
  }

 private:
  CFaxStore& m_store;
  std::map<uint64_t, std::string> m_images;
};

CFaxService::CFaxService(CFaxStore& store, CClock& clock, const CServiceTiming& timing)
    : m_store(store),
      m_clock(clock),
      m_timing(timing),
      m_initialTiming(timing),
      m_line(clock, m_devices, m_timing, *this),
      m_outbox(clock, m_line, m_devices, m_timing, *this),
      m_pRemoteCaller(std::make_unique<CRemoteCaller>(store)) {
  m_line.SetLogger(LogLine);
}

CFaxService::~CFaxService() {
  // Hang up without telling anybody, then forget the timers that point here.
  m_line.DropAll();
  m_outbox.Clear();
  for (auto& entry : m_incoming)
    if (entry.second.nRouteTimer != 0) m_clock.Cancel(entry.second.nRouteTimer);
}

uint64_t CFaxService::AllocateId() { return m_nNextId++; }

uint64_t CFaxService::FirstIdOfANewStore() {
  // A random start between 2^56 and 2^57 (on a multiple of 2^20): two stores,
  // made in the same second or not, then do not hand out the same IDs, and
  // every ID still has 15 hexadecimal digits.
  uint64_t nRandom = 0;
  if (getrandom(&nRandom, sizeof nRandom, 0) != static_cast<ssize_t>(sizeof nRandom)) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    nRandom = (static_cast<uint64_t>(now.tv_sec) * 1000000007u) ^ (static_cast<uint64_t>(now.tv_nsec) << 24) ^
              (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(m_clock.NowMs());
  }
  const uint64_t nBelow56 = (uint64_t{1} << 56) - 1;
  return (uint64_t{1} << 56) | (nRandom & nBelow56 & ~uint64_t{0xFFFFF});
}

bool CFaxService::Persist(const CFaxJob& job, bool bDurable) {
  // The counter goes with the job that took an ID; other changes leave it be.
  bool bCounter = m_nNextId != m_nSavedNextId;
  if (!m_store.Begin() || (bCounter && !m_store.SaveNextId(m_nNextId, bDurable)) || !m_store.SaveJob(job, bDurable)) {
    m_store.Rollback();
    LogLine("cannot store job " + IdToText(job.m_nId) + ": " + m_store.Error());
    return false;
  }
  if (!m_store.Commit()) {
    LogLine("cannot store job " + IdToText(job.m_nId) + ": " + m_store.Error());
    return false;
  }
  m_nSavedNextId = m_nNextId;
  return true;
}

namespace {

// What a client hears of a failure of the service's disk: a full disk, a
// store the service may not write and a failing disk have their own codes.
int32_t HrOfStoreCause(int nCause, int32_t hrOther) {
  switch (nCause) {
    case ENOSPC:
    case EDQUOT: return kHrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kHrAccessDenied;
    case EIO: return kHrDeviceFailure;
    default: return hrOther;
  }
}

}  // namespace

CResult CFaxService::StoreFailure(const std::string& strWhat) {
  LogLine(strWhat + ": " + m_store.Error());
  return CResult::Error(HrOfStoreCause(m_store.ErrorCause(), kHrFail), strWhat + ": " + m_store.Error());
}

CResult CFaxService::RefuseWhileChangesWait() const {
  if (!m_store.HasUnwritten()) return CResult::Ok();
  // Its answer would wait with them for the disk, so new work is not taken at all.
  return CResult::Error(HrOfStoreCause(m_store.UnwrittenCause(), kHrFail),
                        "The fax service takes no new work until its disk takes the changes that wait: " +
                            m_store.UnwrittenError());
}

bool CFaxService::Start(std::string& strError) {
  CStoreSettings settings;
  std::vector<CFaxDevice> devices;
  if (!m_store.LoadSettings(settings) || !m_store.LoadDevices(devices)) {
    strError = m_store.Error();
    return false;
  }
  if (settings.m_nNextId == 0) {
    settings.m_nNextId = FirstIdOfANewStore();
    if (!m_store.SaveNextId(settings.m_nNextId)) {
      strError = m_store.Error();
      return false;
    }
  }
  m_nNextId = m_nSavedNextId = settings.m_nNextId;
  if (!settings.m_bDevicesSaved) {
    devices = CDeviceList::Defaults();
    if (!m_store.SaveDevices(devices)) {
      strError = m_store.Error();
      return false;
    }
  }
  m_devices.Assign(devices);
  ApplyRetryPolicy(settings.m_nRetries, settings.m_nRetryDelay);

  // The Outbox is read row by row into its keys; the few jobs a cut-off run
  // left to finish are changed once the read is over.
  std::vector<CFaxJob> unfinished, incoming;
  bool bRead = m_store.VisitFolder(EFolder::kOutbox, [&](CFaxJob& job) {
    if (job.m_nStatus & (kJobCanceling | kJobCanceled | kJobCompleted | kJobInProgress)) unfinished.push_back(std::move(job));
    else m_outbox.Add(job);
  });
  if (!bRead || !m_store.LoadFolder(EFolder::kIncoming, incoming)) {
    strError = m_store.Error();
    return false;
  }
  for (CFaxJob& job : unfinished) {
    if (FinishCancel(job)) continue;
    if (job.m_nStatus & kJobCompleted) {
      // It went through; only its move to Sent Items was cut off.
      job.m_eFolder = EFolder::kSentItems;
      m_store.SaveJob(job);
      LogLine("outgoing job " + IdToText(job.m_nId) + " was sent; it moves to Sent Items");
      continue;
    }
    if (job.m_nStatus & kJobInProgress) {
      RequeueCutOffJob(job);
      m_store.SaveJob(job);
      LogLine("outgoing job " + IdToText(job.m_nId) + " was cut off; it is sent again");
    }
    m_outbox.Add(job);
  }
  for (CFaxJob& job : incoming) {
    if (FinishCancel(job)) continue;
    CIncoming& entry = m_incoming[job.m_nId];
    if (job.m_nStatus & kJobInProgress) {
      // The caller is gone: the reception ends as failed and stays in the
      // Incoming queue until someone removes it.
      job.m_nStatus = kJobFailed;
      job.m_nExtendedStatusCode = kExtDisconnected;
      job.m_nTransmissionEndMs = m_clock.NowMs();
      job.m_strImage.clear();
      m_store.SaveJob(job);
      LogLine("incoming job " + IdToText(job.m_nId) + " was cut off; it failed");
    } else if (job.m_nStatus & kJobRouting) {
      uint64_t nId = job.m_nId;
      entry.nRouteTimer = m_clock.Schedule(m_timing.m_nRouteMs, [this, nId] { Route(nId); });
    }
    entry.job = job;
  }
  std::set<std::string> keep;
  if (!m_store.ReferencedImages(keep)) {
    strError = m_store.Error();
    return false;
  }
  m_store.RemoveImagesExcept(keep);
  return true;
}

bool CFaxService::FinishCancel(const CFaxJob& job) {
  if (!(job.m_nStatus & (kJobCanceling | kJobCanceled))) return false;
  // A cancel that was under way, or whose row the store failed to remove:
  // finish what the user asked for. A row that stays keeps its image.
  if (m_store.DeleteJob(job.m_nId)) m_store.ReleaseImage(job.m_strImage);
  else LogLine("cannot delete cancelled job " + IdToText(job.m_nId) + ": " + m_store.Error());
  return true;
}

CResult CFaxService::MarkCanceling(const CFaxJob& job) {
  CFaxJob marked = job;
  marked.m_nStatus = kJobCanceling;
  if (!m_store.SaveJob(marked)) return StoreFailure("cannot cancel job " + IdToText(job.m_nId));
  return CResult::Ok();
}

void CFaxService::Listen(IServiceEventSink* pSink, int32_t nClasses) {
  auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& entry) { return entry.first == pSink; });
  if (nClasses == 0) {
    if (it != m_sinks.end()) m_sinks.erase(it);
  } else if (it != m_sinks.end()) {
    it->second = nClasses;
  } else {
    m_sinks.emplace_back(pSink, nClasses);
  }
}

void CFaxService::Emit(EEventKind eKind, const CFaxJob& job) {
  CEvent event;
  event.eKind = eKind;
  event.strJobId = IdToText(job.m_nId);
  if (IsChangeEvent(eKind)) {
    event.bHasStatus = true;
    event.nStatus = job.m_nStatus;
    event.nExtendedStatusCode = job.m_nExtendedStatusCode;
    event.strExtendedStatus = job.m_strExtendedStatus;
    event.nCurrentPage = job.m_nCurrentPage;
  }
  int32_t nClass = static_cast<uint32_t>(eKind) <= 3 ? kEventClassIncomingQueue : kEventClassOutgoingQueue;
  // A sink may stop listening while it is told; work on a copy.
  std::vector<std::pair<IServiceEventSink*, int32_t>> sinks = m_sinks;
  for (const auto& entry : sinks)
    if (entry.second & nClass) entry.first->OnServiceEvent(event);
}

// Outbox.

void CFaxService::OnOutboxJobChanged(const CFaxJob& job) {
  // A completed job is never stored in the Outbox: its move to Sent Items
  // follows at once, and the one row changes its folder, so the job is
  // either still to send or sent.
  // A job on the line or being hung up is sent again or removed after a
  // crash whatever it showed, so such a state is not stored at all: the row
  // keeps the state before the call, which a restart sends again just the same.
  if (!(job.m_nStatus & (kJobCompleted | kJobInProgress | kJobCanceling))) Persist(job);
  Emit(EEventKind::kOutgoingJobChanged, job);
}

void CFaxService::OnOutboxJobSent(const CFaxJob& job) {
  CFaxJob message = job;
  message.m_eFolder = EFolder::kSentItems;
  Persist(message);
  Emit(EEventKind::kOutgoingJobRemoved, message);
}

void CFaxService::OnOutboxJobCancelled(const CFaxJob& job) {
  if (!m_store.DeleteJob(job.m_nId)) LogLine("cannot delete job " + IdToText(job.m_nId) + ": " + m_store.Error());
  else m_store.ReleaseImage(job.m_strImage);
  Emit(EEventKind::kOutgoingJobRemoved, job);
}

bool CFaxService::LoadOutboxJob(uint64_t nId, CFaxJob& job) {
  bool bFound = false;
  if (m_store.LoadJob(EFolder::kOutbox, nId, job, bFound) && bFound) return true;
  LogLine("cannot read outgoing job " + IdToText(nId) + ": " + (bFound ? m_store.Error() : "its row is missing"));
  return false;
}

const CFaxJob* CFaxService::FindOutgoingJob(uint64_t nId) {
  if (const CFaxJob* pActive = m_outbox.Active(nId)) return pActive;
  CFaxJob job;
  if (!m_outbox.Find(nId, job)) return nullptr;
  m_found = std::move(job);
  return &m_found;
}

std::vector<CFaxJob> CFaxService::OutgoingJobs() {
  // One read of the folder, with the jobs on the line as they are now.
  std::vector<CFaxJob> jobs;
  jobs.reserve(m_outbox.Size());
  if (!m_store.VisitFolder(EFolder::kOutbox, [&](CFaxJob& job) {
        if (!m_outbox.Holds(job.m_nId)) return;
        const CFaxJob* pActive = m_outbox.Active(job.m_nId);
        jobs.push_back(pActive != nullptr ? *pActive : std::move(job));
      }))
    LogLine("cannot read the Outbox: " + m_store.Error());
  return jobs;
}

CResult CFaxService::CancelOutgoingJob(uint64_t nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  const CFaxJob* pJob = FindOutgoingJob(nId);
  if (pJob == nullptr) return CResult::Error(kHrNotFound, "The Outbox holds no job " + IdToText(nId));
  if (!(pJob->m_nStatus & (kJobCanceling | kJobCanceled))) {
    CResult result = MarkCanceling(*pJob);
    if (!result.Succeeded()) return result;
  }
  m_outbox.Cancel(nId);
  return CResult::Ok();
}

CResult CFaxService::RestartOutgoingJob(uint64_t nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (!m_outbox.Holds(nId)) return CResult::Error(kHrNotFound, "The Outbox holds no job " + IdToText(nId));
  if (!m_outbox.Restart(nId)) return CResult::Error(kHrInvalidArg, "Only a job that used up its retries can be restarted");
  return CResult::Ok();
}

// Incoming.

const CFaxJob* CFaxService::FindIncomingJob(uint64_t nId) const {
  auto it = m_incoming.find(nId);
  return it != m_incoming.end() ? &it->second.job : nullptr;
}

std::vector<CFaxJob> CFaxService::IncomingJobs() const {
  std::vector<CFaxJob> jobs;
  for (const auto& entry : m_incoming) jobs.push_back(entry.second.job);
  return jobs;
}

CFaxService::CIncoming* CFaxService::FindIncomingByCall(uint64_t nCallId) {
  for (auto& entry : m_incoming)
    if (entry.second.nCallId == nCallId && nCallId != 0) return &entry.second;
  return nullptr;
}

std::string CFaxService::OnReceptionStarted(const CReception& reception) {
  uint64_t nId = AllocateId();
  CIncoming& entry = m_incoming[nId];
  entry.nCallId = reception.m_nCallId;
  // The file is made now, exclusively, so the transfer only fills it.
  entry.strTempImage = m_store.CreateTempImage();
  if (entry.strTempImage.empty()) LogLine("incoming call " + std::to_string(reception.m_nCallId) + ": " + m_store.Error());
  CFaxJob& job = entry.job;
  job.m_nId = nId;
  job.m_eFolder = EFolder::kIncoming;
  job.m_nStatus = kJobInProgress;
  job.m_nExtendedStatusCode = kExtAnswered;
  job.m_nJobType = kJobTypeReceive;
  job.m_strCSID = reception.m_strCSID;
  job.m_strCallerId = reception.m_strCallerId;
  job.m_nDeviceId = reception.m_nDeviceId;
  if (const CFaxDevice* pDevice = m_devices.Find(reception.m_nDeviceId)) {
    job.m_strDeviceName = pDevice->m_strName;
    job.m_strRoutingInformation = "Inbox of " + pDevice->m_strName;
  }
  job.m_nSubmissionTimeMs = job.m_nTransmissionStartMs = m_clock.NowMs();
  // A reception cut off by a crash ends as failed however far it got.
  Persist(job, false);
  Emit(EEventKind::kIncomingJobAdded, job);
  if (m_incoming.count(nId)) Emit(EEventKind::kIncomingJobChanged, m_incoming[nId].job);
  return entry.strTempImage.empty() ? std::string() : m_store.ImagePath(entry.strTempImage);
}

void CFaxService::OnReceptionIdentified(uint64_t nCallId, const std::string& strTSID) {
  CIncoming* pEntry = FindIncomingByCall(nCallId);
  if (pEntry == nullptr) return;
  // Stored, so that a reception a crash cut off still says who sent it; the
  // first page follows at once, and its change tells the listeners. Not
  // synced on its own: a power cut fails the reception whatever it showed,
  // and a kill keeps what was committed.
  pEntry->job.m_strTSID = strTSID;
  Persist(pEntry->job, false);
}

void CFaxService::OnReceptionPage(uint64_t nCallId, int nPage, int nPagesDone) {
  CIncoming* pEntry = FindIncomingByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->job.m_nExtendedStatusCode = kExtReceiving;
  pEntry->job.m_nCurrentPage = nPage;
  pEntry->job.m_nPages = nPagesDone;
  // Told, not stored: a reception cut off by a crash fails whatever page it was on.
  Emit(EEventKind::kIncomingJobChanged, pEntry->job);
}

void CFaxService::BeginStep() {
  if (!m_store.Begin()) LogLine("cannot begin a transaction: " + m_store.Error());
}

void CFaxService::EndStep() {
  if (!m_store.Commit()) LogLine("cannot commit a transaction: " + m_store.Error());
}

bool CFaxService::CommitBatch(uint64_t* pnGroup, ESync eSync) {
  if (m_store.CommitBatch(pnGroup, eSync)) return true;
  // Changes that wait are the daemon's to report, once in a while.
  if (!m_store.HasUnwritten()) LogLine("cannot commit the changes: " + m_store.Error());
  return false;
}

bool CFaxService::OnSyncs() {
  if (m_store.OnSyncs()) return true;
  LogLine("cannot make the changes durable: " + m_store.Error());
  return false;
}

void CFaxService::OnReceptionEnded(uint64_t nCallId, const CReceptionResult& result) {
  CIncoming* pEntry = FindIncomingByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->nCallId = 0;
  CFaxJob& job = pEntry->job;
  if (!result.m_strTSID.empty()) job.m_strTSID = result.m_strTSID;
  if (result.m_nTransmissionStartMs != 0) job.m_nTransmissionStartMs = result.m_nTransmissionStartMs;
  job.m_nTransmissionEndMs = result.m_nTransmissionEndMs != 0 ? result.m_nTransmissionEndMs : m_clock.NowMs();
  // The image is kept as the session wrote it: whole pages only, however the call ended.
  std::string strFinal = IdToText(job.m_nId) + ".tif";
  bool bKept = result.HasImage();
  if (bKept && !m_store.PublishImage(pEntry->strTempImage, strFinal)) {
    LogLine("cannot keep the image of incoming job " + IdToText(job.m_nId) + ": " + m_store.Error());
    bKept = false;
  }
  if (!bKept) {
    m_store.RemoveImage(pEntry->strTempImage);
    job.m_nStatus = kJobFailed;
    // A fax the session delivered but the service could not keep is the service's failure.
    bool bLostHere = result.m_nExtendedStatusCode == kExtCallCompleted || result.HasImage();
    job.m_nExtendedStatusCode = bLostHere ? kExtFatalError : result.m_nExtendedStatusCode;
    Emit(EEventKind::kIncomingJobChanged, job);
    RemoveIncoming(job.m_nId);
    return;
  }
  pEntry->strTempImage.clear();
  job.m_strImage = strFinal;
  job.m_nPages = result.m_nPages;
  job.m_nSize = static_cast<int32_t>(std::max<int64_t>(0, m_store.ImageSize(strFinal)));
  job.m_nCurrentPage = result.m_nPages;
  job.m_nStatus = kJobRouting;
  job.m_nExtendedStatusCode = result.m_nExtendedStatusCode;
  job.m_nJobType = kJobTypeRouting;
  Persist(job);
  Emit(EEventKind::kIncomingJobChanged, job);
  uint64_t nId = job.m_nId;
  pEntry->nRouteTimer = m_clock.Schedule(m_timing.m_nRouteMs, [this, nId] { Route(nId); });
}

void CFaxService::Route(uint64_t nId) {
  auto it = m_incoming.find(nId);
  if (it == m_incoming.end()) return;
  CFaxJob message = it->second.job;
  message.m_eFolder = EFolder::kInbox;
  message.m_nStatus = kJobCompleted;
  // The Inbox holds it before anybody hears that it left the Incoming queue,
  // so a listener can look it up there at once.
  if (!Persist(message)) {
    it->second.nRouteTimer = m_clock.Schedule(m_timing.m_nRouteMs, [this, nId] { Route(nId); });
    return;
  }
  m_incoming.erase(it);
  Emit(EEventKind::kIncomingJobRemoved, message);
}

void CFaxService::RemoveIncoming(uint64_t nId) {
  auto it = m_incoming.find(nId);
  if (it == m_incoming.end()) return;
  CFaxJob job = it->second.job;
  if (it->second.nRouteTimer != 0) m_clock.Cancel(it->second.nRouteTimer);
  if (!it->second.strTempImage.empty()) m_store.RemoveImage(it->second.strTempImage);
  m_incoming.erase(it);
  if (!m_store.DeleteJob(nId)) LogLine("cannot delete job " + IdToText(nId) + ": " + m_store.Error());
  else m_store.RemoveImage(job.m_strImage);
  Emit(EEventKind::kIncomingJobRemoved, job);
}

CResult CFaxService::CancelIncomingJob(uint64_t nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  auto it = m_incoming.find(nId);
  if (it == m_incoming.end()) return CResult::Error(kHrNotFound, "The Incoming queue holds no job " + IdToText(nId));
  CIncoming& entry = it->second;
  if (entry.job.m_nStatus & (kJobCanceling | kJobCanceled)) return CResult::Ok();
  CResult marked = MarkCanceling(entry.job);
  if (!marked.Succeeded()) return marked;
  if (entry.nCallId != 0) {
    entry.job.m_nStatus = kJobCanceling;
    Emit(EEventKind::kIncomingJobChanged, entry.job);
    uint64_t nCallId = entry.nCallId;
    entry.nCallId = 0;
    m_line.Abort(nCallId, CVirtualLine::EAbortedBy::kCallee);
    it = m_incoming.find(nId);
    if (it == m_incoming.end()) return CResult::Ok();
    it->second.job.m_nExtendedStatusCode = kExtCallAborted;
  }
  it->second.job.m_nStatus = kJobCanceled;
  Emit(EEventKind::kIncomingJobChanged, it->second.job);
  RemoveIncoming(nId);
  return CResult::Ok();
}

// Archives.

CResult CFaxService::LoadMessage(EFolder eFolder, uint64_t nId, CFaxJob& job) {
  bool bFound = false;
  if (!m_store.LoadJob(eFolder, nId, job, bFound)) return StoreFailure("cannot read message " + IdToText(nId));
  if (!bFound) return CResult::Error(kHrNotFound, std::string("The ") + FolderName(eFolder) + " folder holds no message " + IdToText(nId));
  return CResult::Ok();
}

CResult CFaxService::LoadMessagesAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs,
                                       bool bSummary) {
  if (!m_store.LoadJobsAfter(eFolder, nAfterId, nLimit, jobs, bSummary)) return StoreFailure("cannot read messages");
  return CResult::Ok();
}

CResult CFaxService::DeleteMessage(EFolder eFolder, uint64_t nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CFaxJob job;
  CResult result = LoadMessage(eFolder, nId, job);
  if (!result.Succeeded()) return result;
  if (!m_store.DeleteJob(nId)) return StoreFailure("cannot delete message " + IdToText(nId));
  m_store.ReleaseImage(job.m_strImage);
  return CResult::Ok();
}

CResult CFaxService::CopyImage(const CFaxJob& job, int fdOut) {
  struct stat info;
  if (fstat(fdOut, &info) != 0 || !S_ISREG(info.st_mode))
    return CResult::Error(kHrAccessDenied, "The copy must go to a regular file");
  std::string strImage = job.m_strImage;
  // A snapshot taken during the reception has no image; the job may have one by now.
  if (strImage.empty() && job.m_eFolder == EFolder::kIncoming)
    if (const CFaxJob* pLive = FindIncomingJob(job.m_nId)) strImage = pLive->m_strImage;
  if (strImage.empty())
    return CResult::Error(kHrFileAccessDenied, "The image of job " + IdToText(job.m_nId) + " is not complete yet");
  if (m_store.ImageSize(strImage) < 0)
    return CResult::Error(kHrFileNotFound, "The image of job " + IdToText(job.m_nId) + " is missing");
  if (!m_store.CopyImageTo(strImage, fdOut)) return CResult::Error(kHrAccessDenied, m_store.Error());
  return CResult::Ok();
}

// Submission.

CResult CFaxService::ImportBody(const CValue& body, std::string& strTempName, int64_t& nSize, int& nPages) {
  int fd = -1;
  if (body.IsEmpty()) return CResult::Error(kHrFileNotFound, "The document has no body file");
  if (body.Type() == EValueType::kFd) {
    fd = body.AsFd();
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
      return CResult::Error(kHrInvalidData, "The body is not a regular file");
  } else if (body.Type() != EValueType::kBytes) {
    return CResult::Error(kHrTypeMismatch, "The body must be a file descriptor or bytes");
  }
  if (!m_store.ImportImage(fd, fd < 0 ? body.AsBytes() : std::string(), kMaxImageBytes, strTempName, nSize))
    return CResult::Error(HrOfStoreCause(m_store.ErrorCause(), kHrInvalidData), "Cannot take the body: " + m_store.Error());
  std::string strError;
  if (!InspectTiff(m_store.ImagePath(strTempName), nPages, strError)) {
    m_store.RemoveImage(strTempName);
    return CResult::Error(kHrInvalidData, "The body is not a fax image: " + strError);
  }
  return CResult::Ok();
}

CResult CFaxService::Submit(const CSubmission& submission, const CValue& body, std::vector<std::string>& ids) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (submission.m_recipients.empty()) return CResult::Error(kHrInvalidArg, "The document has no recipients");
  if (submission.m_recipients.size() > kMaxRecipients)
    return CResult::Error(kHrRecipientsLimit,
                          "A fax broadcast has at most " + std::to_string(kMaxRecipients) + " recipients");
  for (const auto& recipient : submission.m_recipients)
    if (recipient.first.empty()) return CResult::Error(kHrInvalidArg, "A recipient has no fax number");
  if (submission.m_nPriority < kPriorityLow || submission.m_nPriority > kPriorityHigh)
    return CResult::Error(kHrInvalidArg, "Unknown priority " + std::to_string(submission.m_nPriority));
  if (submission.m_nScheduleType < 0 || submission.m_nScheduleType > 2)
    return CResult::Error(kHrInvalidArg, "Unknown schedule type " + std::to_string(submission.m_nScheduleType));

  std::string strTempName;
  int64_t nSize = 0;
  int nPages = 0;
  CResult result = ImportBody(body, strTempName, nSize, nPages);
  if (!result.Succeeded()) return result;

  int64_t nNow = m_clock.NowMs();
  int64_t nScheduled = nNow;
  if (submission.m_nScheduleType == 1) nScheduled = std::max(nNow, DateToMs(submission.m_dScheduleTime));
  uint64_t nSubmissionId = AllocateId();
  std::vector<CFaxJob> jobs;
  for (const auto& recipient : submission.m_recipients) {
    CFaxJob job;
    job.m_nId = AllocateId();
    job.m_eFolder = EFolder::kOutbox;
    job.m_nStatus = kJobPending;
    job.m_nJobType = kJobTypeSend;
    job.m_strRecipientNumber = recipient.first;
    job.m_strRecipientName = recipient.second;
    job.m_strSender = submission.m_strSender;
    job.m_strDocumentName = submission.m_strDocumentName;
    job.m_strSubject = submission.m_strSubject;
    job.m_strNote = submission.m_strNote;
    job.m_strReceiptAddress = submission.m_strReceiptAddress;
    job.m_nSubmissionId = nSubmissionId;
    job.m_nPages = nPages;
    job.m_nSize = static_cast<int32_t>(nSize);
    job.m_nPriority = submission.m_nPriority;
    job.m_nReceiptType = submission.m_nReceiptType;
    job.m_nOriginalScheduledTimeMs = nScheduled;
    job.m_nScheduledTimeMs = nScheduled;
    job.m_nSubmissionTimeMs = nNow;
    job.m_bGroupBroadcastReceipts = submission.m_bGroupBroadcastReceipts;
    // One file for the whole submission, named after it; it goes with the
    // last of its jobs.
    job.m_strImage = IdToText(nSubmissionId) + ".tif";
    jobs.push_back(job);
  }
  // The image is in place and synced before the rows naming it commit.
  if (!m_store.PublishImage(strTempName, jobs.front().m_strImage)) {
    m_store.RemoveImage(strTempName);
    m_store.RemoveImage(jobs.front().m_strImage);
    return StoreFailure("cannot store the body");
  }
  bool bStored = m_store.Begin() && m_store.SaveNextId(m_nNextId);
  for (const CFaxJob& job : jobs) bStored = bStored && m_store.SaveJob(job);
  bStored = bStored && m_store.Commit();
  if (bStored) m_nSavedNextId = m_nNextId;
  if (!bStored) {
    m_store.Rollback();
    m_store.RemoveImage(jobs.front().m_strImage);
    return StoreFailure("cannot store the submission");
  }
  ids.clear();
  for (const CFaxJob& job : jobs) {
    ids.push_back(IdToText(job.m_nId));
    m_outbox.Add(job);
  }
  for (const CFaxJob& job : jobs) Emit(EEventKind::kOutgoingJobAdded, job);
  return CResult::Ok();
}

// Settings and devices.

void CFaxService::ApplyRetryPolicy(int32_t nRetries, int32_t nRetryDelay) {
  m_outbox.SetRetryPolicy(nRetries, nRetryDelay);
  // The clients' Outboxes taken from now on hold these.
  m_faults.PublishOutboxSettings(nRetries, nRetryDelay);
}

CResult CFaxService::SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (nRetries < 0 || nRetries > 99) return CResult::Error(kHrInvalidArg, "Retries must be between 0 and 99");
  if (nRetryDelay < 0 || nRetryDelay > 999)
    return CResult::Error(kHrInvalidArg, "The retry delay must be between 0 and 999 minutes");
  if (!m_store.SaveOutboxSettings(nRetries, nRetryDelay)) return StoreFailure("cannot store the outbox settings");
  ApplyRetryPolicy(nRetries, nRetryDelay);
  return CResult::Ok();
}

namespace {

CResult CheckDeviceSettings(const CFaxDevice& settings) {
  if (settings.m_nReceiveMode < kReceiveNoAnswer || settings.m_nReceiveMode > kReceiveManual)
    return CResult::Error(kHrInvalidArg, "Unknown receive mode " + std::to_string(settings.m_nReceiveMode));
  if (settings.m_strTSID.size() > kMaxStationIdLength || settings.m_strCSID.size() > kMaxStationIdLength)
    return CResult::Error(kHrInvalidArg, "A TSID or CSID has at most 20 characters");
  if (settings.m_nRings < 0 || settings.m_nRings > 99)
    return CResult::Error(kHrInvalidArg, "Rings before answer must be between 0 and 99");
  return CResult::Ok();
}

}  // namespace

CResult CFaxService::SaveDevice(const CFaxDevice& settings) { return ChangeDevice(settings, false); }

CResult CFaxService::SaveClientDevice(const CFaxDevice& settings) {
  // A client cannot know whether a call starts between its look at the
  // device and its Save, so a device in a call takes the change when the call ends.
  const CFaxDevice* pLive = m_devices.Find(settings.m_nId);
  return ChangeDevice(settings, pLive != nullptr && pLive->IsBusy());
}

CResult CFaxService::ChangeDevice(const CFaxDevice& settings, bool bWhenIdle) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CResult result = CheckDeviceSettings(settings);
  if (!result.Succeeded()) return result;
  CDeviceList changed = m_devices;
  if (!changed.ChangeSettings(settings, bWhenIdle)) return CResult::Error(kHrNotFound, "The device was removed");
  // Stored at once either way: a call cut off by a crash is gone at the next start.
  if (!m_store.SaveDevices(changed.Saved())) return StoreFailure("cannot store the device");
  m_devices = std::move(changed);
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CFaxService::AddDevice(const CFaxDevice& device, int32_t& nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (device.m_strName.empty()) return CResult::Error(kHrInvalidArg, "A device needs a name");
  if (device.m_strLine.empty() ||
      !std::all_of(device.m_strLine.begin(), device.m_strLine.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return CResult::Error(kHrInvalidArg, "A device needs a line number of digits");
  for (const CFaxDevice& other : m_devices.All()) {
    if (other.m_strName == device.m_strName)
      return CResult::Error(kHrInvalidArg, "There is a device named " + device.m_strName + " already");
    if (other.m_strLine == device.m_strLine)
      return CResult::Error(kHrInvalidArg, "Line " + device.m_strLine + " has a device already");
  }
  CResult result = CheckDeviceSettings(device);
  if (!result.Succeeded()) return result;
  CFaxDevice added = device;
  added.m_nId = m_devices.NextId();
  added.m_ePhase = EDevicePhase::kIdle;
  std::vector<CFaxDevice> devices = m_devices.Saved();
  devices.push_back(added);
  if (!m_store.SaveDevices(devices)) return StoreFailure("cannot store the device");
  m_devices.All().push_back(added);
  nId = added.m_nId;
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CFaxService::RemoveDevice(int32_t nId) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (m_devices.Find(nId) == nullptr) return CResult::Error(kHrNotFound, "No device has ID " + std::to_string(nId));
  m_line.AbortCallsOf(nId);
  std::vector<CFaxDevice> devices = m_devices.Saved();
  devices.erase(std::remove_if(devices.begin(), devices.end(), [&](const CFaxDevice& d) { return d.m_nId == nId; }),
                devices.end());
  if (!m_store.SaveDevices(devices)) return StoreFailure("cannot store the devices");
  m_devices.Remove(nId);
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CFaxService::AnswerCall(int32_t nDeviceId) {
  if (m_devices.Find(nDeviceId) == nullptr) return CResult::Error(kHrNotFound, "The device was removed");
  if (!m_line.Answer(nDeviceId)) return CResult::Error(kHrInvalidArg, "No call rings on the device");
  return CResult::Ok();
}

// Control.

CResult CFaxService::PlaceIncomingCall(const std::string& strTSID, const std::string& strCallerId,
                                       const std::string& strLine, const CValue& image, std::string& strOutcome) {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CFaxDevice* pDevice = m_devices.FindByLine(strLine);
  if (pDevice == nullptr) return CResult::Error(kHrInvalidArg, "No local device is on line " + strLine);
  if (pDevice->IsBusy()) return CResult::Error(kHrInvalidArg, pDevice->m_strName + " on line " + strLine + " is busy");
  std::string strTempName;
  int64_t nSize = 0;
  int nPages = 0;
  CResult result = ImportBody(image, strTempName, nSize, nPages);
  if (!result.Succeeded()) return result;
  std::string strPath = m_store.ImagePath(strTempName);
  CCallRequest request;
  request.m_strCallerTSID = strTSID;
  request.m_strCallerId = strCallerId;
  request.m_strNumber = strLine;
  request.m_nPages = nPages;
  request.m_strImage = strPath;
  uint64_t nCallId = m_line.PlaceCall(request, m_pRemoteCaller.get());
  m_pRemoteCaller->Track(nCallId, strTempName);
  strOutcome = "call " + std::to_string(nCallId) + " from TSID \"" + strTSID + "\" to line " + strLine + " (" +
               pDevice->m_strName + "), " + std::to_string(nPages) + " page" + (nPages == 1 ? "" : "s") + "\n";
  return CResult::Ok();
}

CResult CFaxService::Reset() {
  if (CResult refused = RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  m_line.DropAll();
  m_outbox.Clear();
  for (auto& entry : m_incoming)
    if (entry.second.nRouteTimer != 0) m_clock.Cancel(entry.second.nRouteTimer);
  m_incoming.clear();
  m_line.ClearRules();
  m_faults.Clear();
  m_timing = m_initialTiming;
  CStoreSettings defaults;
  std::vector<CFaxDevice> devices = CDeviceList::Defaults();
  bool bOk = m_store.Begin() && m_store.DeleteAllJobs() && m_store.SaveDevices(devices) &&
             m_store.SaveOutboxSettings(defaults.m_nRetries, defaults.m_nRetryDelay) && m_store.SaveNextId(m_nNextId) &&
             m_store.Commit();
  if (!bOk) {
    m_store.Rollback();
    return StoreFailure("cannot reset the store");
  }
  m_nSavedNextId = m_nNextId;
  m_store.RemoveImagesExcept({});
  m_devices.Assign(devices);
  ApplyRetryPolicy(defaults.m_nRetries, defaults.m_nRetryDelay);
  return CResult::Ok();
}

namespace {

std::string DeviceSettingsText(const CFaxDevice& device) {
  return "TSID \"" + device.m_strTSID + "\", CSID \"" + device.m_strCSID + "\", answer " +
         ReceiveModeName(device.m_nReceiveMode) + " after " + std::to_string(device.m_nRings) + " rings, send " +
         (device.m_bSendEnabled ? "on" : "off");
}

// A text a client chose, cut for a line of the report.
std::string Shown(const std::string& str) {
  constexpr size_t kMaxShown = 64;
  if (str.size() <= kMaxShown) return str;
  size_t nCut = kMaxShown;
  // Never in the middle of a UTF-8 sequence.
  while (nCut > 0 && (static_cast<unsigned char>(str[nCut]) & 0xC0) == 0x80) --nCut;
  return str.substr(0, nCut) + "...";
}

std::string JobLine(const CFaxJob& job) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "status 0x%04x, extended status %d", static_cast<unsigned>(job.m_nStatus),
                job.m_nExtendedStatusCode);
  std::string str = "  " + IdToText(job.m_nId) + ": " + sz + ", page " + std::to_string(job.m_nCurrentPage);
  // A receiver learns the page count only as the pages arrive.
  if (job.m_eFolder == EFolder::kOutbox) {
    str += " of " + std::to_string(job.m_nPages) + ", to " + Shown(job.m_strRecipientNumber) + ", retries " +
           std::to_string(job.m_nRetries);
  } else {
    str += ", " + std::to_string(job.m_nPages) + " received, from TSID \"" + Shown(job.m_strTSID) + "\"";
  }
  return str + "\n";
}

// The first jobs of a queue one per line; a long queue ends with how many
// more there are by status, so the report stays short whatever the queue holds.
class CQueueListing {
 public:
  void Add(const CFaxJob& job) {
    if (Full()) {
      Count(job.m_nStatus);
      return;
    }
    m_str += JobLine(job);
    ++m_nShown;
  }
  bool Full() const { return m_nShown >= kMaxListed; }
  /// A job past the lines shown.
  void Count(int32_t nStatus) { ++m_more[nStatus]; }
  std::string Text() const {
    std::string str = m_str;
    if (m_more.empty()) return str;
    size_t nMore = 0;
    for (const auto& entry : m_more) nMore += entry.second;
    str += "  ... and " + std::to_string(nMore) + " more:";
    const char* szSeparator = " ";
    for (const auto& entry : m_more) {
      char sz[32];
      std::snprintf(sz, sizeof sz, "status 0x%04x", static_cast<unsigned>(entry.first));
      str += szSeparator + std::to_string(entry.second) + " with " + sz;
      szSeparator = ", ";
    }
    return str + "\n";
  }

 private:
  static constexpr size_t kMaxListed = 100;
  std::string m_str;
  size_t m_nShown = 0;
  std::map<int32_t, size_t> m_more;
};

// "1 job", "2 jobs", "0 messages".
std::string Counted(int64_t n, const std::string& strOne, const std::string& strMany) {
  return std::to_string(n) + " " + (n == 1 ? strOne : strMany);
}

}  // namespace

std::string CFaxService::StatusText() {
  std::string str = "Devices:\n";
  int nPosition = 1;
  for (const CFaxDevice& device : m_devices.All()) {
    str += "  " + std::to_string(nPosition++) + ". " + device.m_strName + " (ID " + std::to_string(device.m_nId) +
           "), line " + device.m_strLine + ", " + DeviceSettingsText(device) + ", " + DevicePhaseName(device.m_ePhase) +
           "\n";
    if (const CFaxDevice* pDeferred = m_devices.Deferred(device.m_nId))
      str += "     saved for the end of the call: " + DeviceSettingsText(*pDeferred) + "\n";
  }
  str += "Outbox (retries " + std::to_string(Retries()) + ", retry delay " + std::to_string(RetryDelay()) +
         " minutes): " + Counted(static_cast<int64_t>(m_outbox.Size()), "job", "jobs") + "\n";
  CQueueListing outbox;
  m_outbox.VisitKeys([&](uint64_t nId, int32_t nStatus) {
    // Only the lines shown read the job.
    if (outbox.Full()) outbox.Count(nStatus);
    else if (const CFaxJob* pJob = FindOutgoingJob(nId)) outbox.Add(*pJob);
  });
  str += outbox.Text();
  str += "Incoming: " + Counted(static_cast<int64_t>(m_incoming.size()), "job", "jobs") + "\n";
  CQueueListing incoming;
  for (const auto& entry : m_incoming) incoming.Add(entry.second.job);
  str += incoming.Text();
  int64_t nSent = 0, nInbox = 0;
  m_store.CountFolder(EFolder::kSentItems, nSent);
  m_store.CountFolder(EFolder::kInbox, nInbox);
  str += "Sent Items: " + Counted(nSent, "message", "messages") + "\n";
  str += "Inbox: " + Counted(nInbox, "message", "messages") + "\n";
  str += "Calls: " + std::to_string(m_line.ActiveCalls()) + "\n" + m_line.DescribeCalls();
  str += "Line rules:" + std::string(m_line.Rules().empty() ? " none\n" : "\n");
  for (const auto& rule : m_line.Rules()) str += "  " + rule.first + ": " + DescribeLineRule(rule.second) + "\n";
  str += "Timing: " + FormatTiming(m_timing) + "\n";
  str += "Faults:" + std::string(m_faults.Rules().empty() ? " none\n" : "\n") + m_faults.Describe();
  if (m_store.HasUnwritten())
    str += "Store: changes wait for the disk, and new work is refused: " + m_store.UnwrittenError() + "\n";
  return str;
}

}  // namespace faxservice
