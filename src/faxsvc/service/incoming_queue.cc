#include "faxsvc/service/incoming_queue.h"

#include <algorithm>

#include "faxsvc/service/service_log.h"

namespace faxsvc {

CIncomingQueue::CIncomingQueue(CFaxStore& store, CClock& clock, CVirtualLine& line, const CDeviceList& devices,
                               const CServiceTiming& timing, CJobRecords& records, CServiceEvents& events)
    : m_store(store),
      m_clock(clock),
      m_line(line),
      m_devices(devices),
      m_timing(timing),
      m_records(records),
      m_events(events) {}

bool CIncomingQueue::Recover(std::string& strError) {
  std::vector<CFaxJob> incoming;
  if (!m_store.Jobs().LoadFolder(EFolder::kIncoming, incoming)) {
    strError = m_store.Error();
    return false;
  }
  for (CFaxJob& job : incoming) {
    if (m_records.FinishCancel(job)) continue;
    CEntry& entry = m_entries[job.m_nId];
    if (job.m_nStatus & kJobInProgress) {
      // The caller is gone: the reception ends as failed and stays in the
      // Incoming queue until someone removes it.
      job.m_nStatus = kJobFailed;
      job.m_nExtendedStatusCode = kExtDisconnected;
      job.m_nTransmissionEndMs = m_clock.NowMs();
      job.m_strImage.clear();
      m_store.Jobs().Save(job);
      LogLine("incoming job " + IdToText(job.m_nId) + " was cut off; it failed");
    }
    entry.job = job;
    if (job.m_nStatus & kJobRouting) ScheduleRoute(entry);
  }
  return true;
}

void CIncomingQueue::Clear() {
  for (auto& entry : m_entries)
    if (entry.second.nRouteTimer != 0) m_clock.Cancel(entry.second.nRouteTimer);
  m_entries.clear();
}

const CFaxJob* CIncomingQueue::Find(uint64_t nId) const {
  auto it = m_entries.find(nId);
  return it != m_entries.end() ? &it->second.job : nullptr;
}

std::vector<CFaxJob> CIncomingQueue::Jobs() const {
  std::vector<CFaxJob> jobs;
  for (const auto& entry : m_entries) jobs.push_back(entry.second.job);
  return jobs;
}

CIncomingQueue::CEntry* CIncomingQueue::FindByCall(uint64_t nCallId) {
  for (auto& entry : m_entries)
    if (entry.second.nCallId == nCallId && nCallId != 0) return &entry.second;
  return nullptr;
}

std::string CIncomingQueue::OnStarted(const CReception& reception) {
  uint64_t nId = m_records.AllocateId();
  CEntry& entry = m_entries[nId];
  entry.nCallId = reception.m_nCallId;
  // The file is made now, exclusively, so the transfer only fills it.
  entry.strTempImage = m_store.Images().CreateTemp();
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
  m_records.Persist(job, false);
  m_events.Emit(EEventKind::kIncomingJobAdded, job);
  if (m_entries.count(nId)) m_events.Emit(EEventKind::kIncomingJobChanged, m_entries[nId].job);
  return entry.strTempImage.empty() ? std::string() : m_store.Images().Path(entry.strTempImage);
}

void CIncomingQueue::OnIdentified(uint64_t nCallId, const std::string& strTSID) {
  CEntry* pEntry = FindByCall(nCallId);
  if (pEntry == nullptr) return;
  // Stored, so that a reception a crash cut off still says who sent it; the
  // first page follows at once, and its change tells the listeners. Not
  // synced on its own: a power cut fails the reception whatever it showed,
  // and a kill keeps what was committed.
  pEntry->job.m_strTSID = strTSID;
  m_records.Persist(pEntry->job, false);
}

void CIncomingQueue::OnPage(uint64_t nCallId, int nPage, int nPagesDone) {
  CEntry* pEntry = FindByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->job.m_nExtendedStatusCode = kExtReceiving;
  pEntry->job.m_nCurrentPage = nPage;
  pEntry->job.m_nPages = nPagesDone;
  // Told, not stored: a reception cut off by a crash fails whatever page it was on.
  m_events.Emit(EEventKind::kIncomingJobChanged, pEntry->job);
}

void CIncomingQueue::OnEnded(uint64_t nCallId, const CReceptionResult& result) {
  CEntry* pEntry = FindByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->nCallId = 0;
  CFaxJob& job = pEntry->job;
  if (!result.m_strTSID.empty()) job.m_strTSID = result.m_strTSID;
  if (result.m_nTransmissionStartMs != 0) job.m_nTransmissionStartMs = result.m_nTransmissionStartMs;
  job.m_nTransmissionEndMs = result.m_nTransmissionEndMs != 0 ? result.m_nTransmissionEndMs : m_clock.NowMs();
  // The image is kept as the session wrote it: whole pages only, however the call ended.
  std::string strFinal = IdToText(job.m_nId) + ".tif";
  bool bKept = result.HasImage();
  if (bKept && !m_store.Images().Publish(pEntry->strTempImage, strFinal)) {
    LogLine("cannot keep the image of incoming job " + IdToText(job.m_nId) + ": " + m_store.Error());
    bKept = false;
  }
  if (!bKept) {
    m_store.Images().Remove(pEntry->strTempImage);
    job.m_nStatus = kJobFailed;
    // A fax the session delivered but the service could not keep is the service's failure.
    bool bLostHere = result.m_nExtendedStatusCode == kExtCallCompleted || result.HasImage();
    job.m_nExtendedStatusCode = bLostHere ? kExtFatalError : result.m_nExtendedStatusCode;
    m_events.Emit(EEventKind::kIncomingJobChanged, job);
    Remove(job.m_nId);
    return;
  }
  pEntry->strTempImage.clear();
  job.m_strImage = strFinal;
  job.m_nPages = result.m_nPages;
  job.m_nSize = static_cast<int32_t>(std::max<int64_t>(0, m_store.Images().Size(strFinal)));
  job.m_nCurrentPage = result.m_nPages;
  job.m_nStatus = kJobRouting;
  job.m_nExtendedStatusCode = result.m_nExtendedStatusCode;
  job.m_nJobType = kJobTypeRouting;
  m_records.Persist(job);
  m_events.Emit(EEventKind::kIncomingJobChanged, job);
  ScheduleRoute(*pEntry);
}

void CIncomingQueue::ScheduleRoute(CEntry& entry) {
  uint64_t nId = entry.job.m_nId;
  entry.nRouteTimer = m_clock.Schedule(m_timing.m_nRouteMs, [this, nId] { Route(nId); });
}

void CIncomingQueue::Route(uint64_t nId) {
  auto it = m_entries.find(nId);
  if (it == m_entries.end()) return;
  CFaxJob message = it->second.job;
  message.m_eFolder = EFolder::kInbox;
  message.m_nStatus = kJobCompleted;
  // The Inbox holds it before anybody hears that it left the Incoming queue,
  // so a listener can look it up there at once.
  if (!m_records.Persist(message)) {
    ScheduleRoute(it->second);
    return;
  }
  m_entries.erase(it);
  m_events.Emit(EEventKind::kIncomingJobRemoved, message);
}

void CIncomingQueue::Remove(uint64_t nId) {
  auto it = m_entries.find(nId);
  if (it == m_entries.end()) return;
  CFaxJob job = it->second.job;
  if (it->second.nRouteTimer != 0) m_clock.Cancel(it->second.nRouteTimer);
  if (!it->second.strTempImage.empty()) m_store.Images().Remove(it->second.strTempImage);
  m_entries.erase(it);
  if (!m_store.Jobs().Delete(nId)) LogLine("cannot delete job " + IdToText(nId) + ": " + m_store.Error());
  else m_store.Images().Remove(job.m_strImage);
  m_events.Emit(EEventKind::kIncomingJobRemoved, job);
}

CResult CIncomingQueue::Cancel(uint64_t nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  auto it = m_entries.find(nId);
  if (it == m_entries.end()) return CResult::Error(kHrNotFound, "The Incoming queue holds no job " + IdToText(nId));
  CEntry& entry = it->second;
  if (entry.job.m_nStatus & (kJobCanceling | kJobCanceled)) return CResult::Ok();
  CResult marked = m_records.MarkCanceling(entry.job);
  if (!marked.Succeeded()) return marked;
  if (entry.nCallId != 0) {
    entry.job.m_nStatus = kJobCanceling;
    m_events.Emit(EEventKind::kIncomingJobChanged, entry.job);
    uint64_t nCallId = entry.nCallId;
    entry.nCallId = 0;
    m_line.Abort(nCallId, CVirtualLine::EAbortedBy::kCallee);
    it = m_entries.find(nId);
    if (it == m_entries.end()) return CResult::Ok();
    it->second.job.m_nExtendedStatusCode = kExtCallAborted;
  }
  it->second.job.m_nStatus = kJobCanceled;
  m_events.Emit(EEventKind::kIncomingJobChanged, it->second.job);
  Remove(nId);
  return CResult::Ok();
}

}  // namespace faxsvc
