#include "faxsvc/outbox_scheduler.h"

#include <algorithm>

#include "faxproto/fax_codes.h"

namespace faxservice {

COutboxScheduler::COutboxScheduler(CClock& clock, CVirtualLine& line, CDeviceList& devices,
                                   const CServiceTiming& timing, IOutboxHost& host)
    : m_clock(clock), m_line(line), m_devices(devices), m_timing(timing), m_host(host) {}

COutboxScheduler::~COutboxScheduler() { Clear(); }

void COutboxScheduler::SetRetryPolicy(int32_t nRetries, int32_t nRetryDelayMinutes) {
  m_nRetries = nRetries;
  m_nRetryDelay = nRetryDelayMinutes;
}

void COutboxScheduler::Add(const CFaxJob& job) {
  CEntry& entry = m_entries[job.m_nId];
  entry.job = job;
  Kick();
}

const CFaxJob* COutboxScheduler::Find(uint64_t nId) const {
  auto it = m_entries.find(nId);
  return it != m_entries.end() ? &it->second.job : nullptr;
}

std::vector<CFaxJob> COutboxScheduler::Jobs() const {
  std::vector<CFaxJob> jobs;
  jobs.reserve(m_entries.size());
  for (const auto& entry : m_entries) jobs.push_back(entry.second.job);
  return jobs;
}

COutboxScheduler::CEntry* COutboxScheduler::FindByCall(uint64_t nCallId) {
  for (auto& entry : m_entries)
    if (entry.second.nCallId == nCallId) return &entry.second;
  return nullptr;
}

void COutboxScheduler::Kick() {
  // Deferred, so that a job never starts inside the callback of another
  // call's end, and several reasons in one turn make one run.
  if (m_nKickTimer != 0) return;
  m_nKickTimer = m_clock.Schedule(0, [this] {
    m_nKickTimer = 0;
    RunQueue();
  });
}

bool COutboxScheduler::IsReady(const CEntry& entry, int64_t nNow) const {
  if (entry.nCallId != 0) return false;
  const CFaxJob& job = entry.job;
  if (job.m_nStatus & (kJobPaused | kJobCanceling | kJobCanceled | kJobRetriesExceeded | kJobCompleted | kJobFailed))
    return false;
  if (!(job.m_nStatus & (kJobPending | kJobRetrying))) return false;
  return job.m_nScheduledTimeMs <= nNow;
}

void COutboxScheduler::RunQueue() {
  int64_t nNow = m_clock.NowMs();
  std::vector<CEntry*> ready;
  int64_t nNextDue = -1;
  for (auto& item : m_entries) {
    CEntry& entry = item.second;
    if (IsReady(entry, nNow)) {
      ready.push_back(&entry);
    } else if (entry.nCallId == 0 && (entry.job.m_nStatus & (kJobPending | kJobRetrying)) &&
               entry.job.m_nScheduledTimeMs > nNow) {
      // A job scheduled for later, or waiting out its retry delay, wakes the queue when it is due.
      if (nNextDue < 0 || entry.job.m_nScheduledTimeMs < nNextDue) nNextDue = entry.job.m_nScheduledTimeMs;
    }
  }
  std::stable_sort(ready.begin(), ready.end(), [](const CEntry* a, const CEntry* b) {
    if (a->job.m_nPriority != b->job.m_nPriority) return a->job.m_nPriority > b->job.m_nPriority;
    if (a->job.m_nSubmissionTimeMs != b->job.m_nSubmissionTimeMs)
      return a->job.m_nSubmissionTimeMs < b->job.m_nSubmissionTimeMs;
    return a->job.m_nId < b->job.m_nId;
  });
  for (CEntry* pEntry : ready) {
    CFaxJob& job = pEntry->job;
    if (CFaxDevice* pDevice = m_devices.FindFreeSender(job.m_strRecipientNumber)) {
      Start(*pEntry, *pDevice);
    } else if (!m_devices.HasSender(job.m_strRecipientNumber) && !(job.m_nStatus & kJobNoLine)) {
      // No device could ever send this one as things are; say so and wait.
      job.m_nStatus |= kJobNoLine;
      Changed(*pEntry);
    }
  }
  if (m_nWakeTimer != 0) m_clock.Cancel(m_nWakeTimer);
  m_nWakeTimer = 0;
  if (nNextDue >= 0) {
    m_nWakeTimer = m_clock.Schedule(nNextDue - nNow, [this] {
      m_nWakeTimer = 0;
      Kick();
    });
  }
}

void COutboxScheduler::Start(CEntry& entry, CFaxDevice& device) {
  CFaxJob& job = entry.job;
  job.m_nStatus = kJobInProgress;
  job.m_nExtendedStatusCode = kExtDialing;
  job.m_strExtendedStatus.clear();
  job.m_nCurrentPage = 0;
  job.m_nDeviceId = device.m_nId;
  job.m_strDeviceName = device.m_strName;
  job.m_strTSID = job.m_strSender[kSenderTSID].empty() ? device.m_strTSID : job.m_strSender[kSenderTSID];
  job.m_strCSID.clear();
  job.m_nTransmissionStartMs = m_clock.NowMs();
  job.m_nTransmissionEndMs = 0;
  CCallRequest request;
  request.m_nCallerDeviceId = device.m_nId;
  request.m_strCallerTSID = job.m_strTSID;
  request.m_strCallerId = device.m_strLine;
  request.m_strNumber = job.m_strRecipientNumber;
  request.m_nPages = job.m_nPages;
  request.m_strImage = m_host.ImagePathOf(job);
  entry.nCallId = m_line.PlaceCall(request, this);
  Changed(entry);
}

void COutboxScheduler::OnCallIdentified(uint64_t nCallId, const std::string& strCSID) {
  if (CEntry* pEntry = FindByCall(nCallId)) pEntry->job.m_strCSID = strCSID;
}

void COutboxScheduler::OnCallPage(uint64_t nCallId, int nPage) {
  CEntry* pEntry = FindByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->job.m_nExtendedStatusCode = kExtTransmitting;
  pEntry->job.m_nCurrentPage = nPage;
  Progressed(*pEntry);
}

void COutboxScheduler::OnCallEnded(uint64_t nCallId, const CCallResult& result) {
  CEntry* pEntry = FindByCall(nCallId);
  if (pEntry == nullptr) return;
  pEntry->nCallId = 0;
  CFaxJob& job = pEntry->job;
  // An answered call's values come from its session.
  if (!result.m_strCSID.empty()) job.m_strCSID = result.m_strCSID;
  if (result.m_nTransmissionStartMs != 0) job.m_nTransmissionStartMs = result.m_nTransmissionStartMs;
  if (result.m_eOutcome == ECallOutcome::kCompleted) {
    job.m_nStatus = kJobCompleted;
    job.m_nExtendedStatusCode = kExtCallCompleted;
    job.m_strExtendedStatus.clear();
    job.m_nCurrentPage = result.m_nPagesDone;
    job.m_nTransmissionEndMs = result.m_nTransmissionEndMs;
    // Stored once, as it moves to Sent Items.
    Progressed(*pEntry);
    CFaxJob sent = job;
    m_entries.erase(sent.m_nId);
    m_host.OnOutboxJobSent(sent);
    Kick();
    return;
  }
  job.m_nExtendedStatusCode = result.m_nExtendedStatusCode;
  job.m_strExtendedStatus = result.m_strExtendedStatus;
  // The try is over, but nothing was transmitted to the end: there is no
  // transmission end to report.
  job.m_nTransmissionEndMs = 0;
  if (job.m_nRetries < m_nRetries) {
    ++job.m_nRetries;
    job.m_nStatus = kJobRetrying;
    job.m_nScheduledTimeMs = m_clock.NowMs() + static_cast<int64_t>(m_nRetryDelay) * m_timing.m_nMinuteMs;
  } else {
    job.m_nStatus = kJobRetriesExceeded;
  }
  Changed(*pEntry);
  Kick();
}

bool COutboxScheduler::Cancel(uint64_t nId) {
  auto it = m_entries.find(nId);
  if (it == m_entries.end()) return false;
  CEntry& entry = it->second;
  if (entry.job.m_nStatus & (kJobCanceling | kJobCanceled)) return true;
  if (entry.nCallId != 0) {
    // Listeners see the job canceling while the line is hung up, then canceled.
    entry.job.m_nStatus = kJobCanceling;
    Changed(entry);
    uint64_t nCallId = entry.nCallId;
    entry.nCallId = 0;
    m_line.Abort(nCallId, CVirtualLine::EAbortedBy::kCaller);
    it = m_entries.find(nId);
    if (it == m_entries.end()) return true;
    it->second.job.m_nExtendedStatusCode = kExtCallAborted;
  } else {
    it->second.job.m_nExtendedStatusCode = kExtNone;
  }
  CEntry& cancelled = it->second;
  cancelled.job.m_nStatus = kJobCanceled;
  cancelled.job.m_strExtendedStatus.clear();
  Changed(cancelled);
  CFaxJob job = cancelled.job;
  m_entries.erase(it);
  m_host.OnOutboxJobCancelled(job);
  Kick();
  return true;
}

bool COutboxScheduler::Restart(uint64_t nId) {
  auto it = m_entries.find(nId);
  if (it == m_entries.end() || !(it->second.job.m_nStatus & kJobRetriesExceeded)) return false;
  CFaxJob& job = it->second.job;
  job.m_nStatus = kJobPending;
  job.m_nExtendedStatusCode = kExtNone;
  job.m_strExtendedStatus.clear();
  job.m_nRetries = 0;
  job.m_nScheduledTimeMs = m_clock.NowMs();
  Changed(it->second);
  Kick();
  return true;
}

void COutboxScheduler::Clear() {
  std::map<uint64_t, CEntry> entries;
  entries.swap(m_entries);
  for (auto& entry : entries)
    if (entry.second.nCallId != 0) m_line.Abort(entry.second.nCallId, CVirtualLine::EAbortedBy::kCaller);
  if (m_nKickTimer != 0) m_clock.Cancel(m_nKickTimer);
  if (m_nWakeTimer != 0) m_clock.Cancel(m_nWakeTimer);
  m_nKickTimer = m_nWakeTimer = 0;
}

}  // namespace faxservice
