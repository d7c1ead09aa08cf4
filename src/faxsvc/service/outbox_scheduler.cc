#include "faxsvc/service/outbox_scheduler.h"

#include <algorithm>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

void RequeueCutOffJob(CFaxJob& job) {
  job.m_nStatus = kJobPending;
  job.m_nExtendedStatusCode = kExtNone;
  job.m_strExtendedStatus.clear();
  job.m_nCurrentPage = 0;
  job.m_nTransmissionStartMs = 0;
  job.m_nTransmissionEndMs = 0;
}

COutboxScheduler::COutboxScheduler(CClock& clock, CVirtualLine& line, CDeviceList& devices,
                                   const CServiceTiming& timing, IOutboxHost& host)
    : m_clock(clock), m_line(line), m_devices(devices), m_timing(timing), m_host(host) {}

COutboxScheduler::~COutboxScheduler() { Clear(); }

void COutboxScheduler::SetRetryPolicy(int32_t nRetries, int32_t nRetryDelayMinutes) {
  m_nRetries = nRetries;
  m_nRetryDelay = nRetryDelayMinutes;
}

void COutboxScheduler::Update(CEntry& entry, const CFaxJob& job) {
  entry.nScheduledTimeMs = job.m_nScheduledTimeMs;
  entry.nSubmissionTimeMs = job.m_nSubmissionTimeMs;
  entry.nStatus = job.m_nStatus;
  entry.nPriority = job.m_nPriority;
}

void COutboxScheduler::Add(const CFaxJob& job) {
  if (CEntry* pEntry = m_entries.Find(job.m_nId)) {
    Unplace(job.m_nId, *pEntry);
    m_numbers.Release(pEntry->nNumber);
  }
  CEntry& entry = m_entries.Insert(job.m_nId);
  Update(entry, job);
  entry.nNumber = m_numbers.Acquire(job.m_strRecipientNumber);
  Place(job.m_nId, entry);
  Kick();
}

bool COutboxScheduler::Find(uint64_t nId, CFaxJob& job) const {
  if (m_entries.Find(nId) == nullptr) return false;
  if (const CFaxJob* pActive = Active(nId)) {
    job = *pActive;
    return true;
  }
  return m_host.LoadOutboxJob(nId, job);
}

const CFaxJob* COutboxScheduler::Active(uint64_t nId) const {
  auto it = m_active.find(nId);
  return it != m_active.end() ? &it->second.job : nullptr;
}

COutboxScheduler::CActive* COutboxScheduler::FindByCall(uint64_t nCallId) {
  auto it = m_calls.find(nCallId);
  if (it == m_calls.end()) return nullptr;
  auto itActive = m_active.find(it->second);
  return itActive != m_active.end() ? &itActive->second : nullptr;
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

void COutboxScheduler::Place(uint64_t nId, const CEntry& entry) {
  if (m_active.count(nId) != 0) return;
  int32_t nStatus = entry.nStatus;
  if (nStatus & (kJobPaused | kJobCanceling | kJobCanceled | kJobRetriesExceeded | kJobCompleted | kJobFailed)) return;
  if (!(nStatus & (kJobPending | kJobRetrying))) return;
  if (entry.nScheduledTimeMs > m_clock.NowMs()) {
    m_waiting.emplace(entry.nScheduledTimeMs, nId);
    return;
  }
  m_ready.insert(KeyOf(nId, entry));
  m_unchecked.insert(KeyOf(nId, entry));
}

void COutboxScheduler::Unplace(uint64_t nId, const CEntry& entry) {
  m_ready.erase(KeyOf(nId, entry));
  m_unchecked.erase(KeyOf(nId, entry));
  m_waiting.erase(std::make_pair(entry.nScheduledTimeMs, nId));
}

void COutboxScheduler::RunQueue() {
  // No entry is held here: the table may move them.
  m_entries.Compact();
  int64_t nNow = m_clock.NowMs();
  // Jobs whose time has come join the sending order.
  while (!m_waiting.empty() && m_waiting.begin()->first <= nNow) {
    uint64_t nId = m_waiting.begin()->second;
    m_waiting.erase(m_waiting.begin());
    if (const CEntry* pEntry = m_entries.Find(nId)) {
      m_ready.insert(KeyOf(nId, *pEntry));
      m_unchecked.insert(KeyOf(nId, *pEntry));
    }
  }
  // Whether a device could ever send a job changes only with the devices'
  // settings; then every waiting job is looked at again.
  std::vector<std::string> senderLines;
  for (const CFaxDevice& device : m_devices.All())
    if (device.m_bSendEnabled) senderLines.push_back(device.m_strLine);
  if (senderLines != m_senderLines) {
    m_senderLines = std::move(senderLines);
    m_unchecked = m_ready;
  }
  auto freeLines = [this] {
    std::vector<std::string> lines;
    for (const CFaxDevice& device : m_devices.All())
      if (device.m_bSendEnabled && !device.IsBusy()) lines.push_back(device.m_strLine);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  auto hasFreeSender = [this] {
    for (const CFaxDevice& device : m_devices.All())
      if (device.m_bSendEnabled && !device.IsBusy()) return true;
    return false;
  };
  // A job can start only on a free device whose line it does not dial. A
  // device that became free may send any job; while none did, a job tried
  // before still cannot start, and a burst costs only its own jobs.
  std::vector<std::string> freeNow = freeLines();
  bool bFreed = !std::includes(m_freeLines.begin(), m_freeLines.end(), freeNow.begin(), freeNow.end());
  auto it = m_ready.begin();
  while (it != m_ready.end()) {
    if (!bFreed || !hasFreeSender()) {
      // Only the jobs still to try matter.
      auto itUnchecked = m_unchecked.lower_bound(*it);
      if (itUnchecked == m_unchecked.end()) break;
      it = m_ready.find(*itUnchecked);
      if (it == m_ready.end()) break;
    }
    CKey key = *it;
    ++it;
    CEntry* pEntry = m_entries.Find(key.nId);
    if (pEntry == nullptr) {
      m_ready.erase(key);
      m_unchecked.erase(key);
      continue;
    }
    CEntry& entry = *pEntry;
    bool bUnchecked = m_unchecked.erase(key) > 0;
    const std::string& strNumber = m_numbers.Text(entry.nNumber);
    if (CFaxDevice* pDevice = m_devices.FindFreeSender(strNumber)) {
      m_ready.erase(key);
      Start(key.nId, entry, *pDevice);
    } else if (bUnchecked && !m_devices.HasSender(strNumber) && !(entry.nStatus & kJobNoLine)) {
      // No device could ever send this one as things are; say so and wait.
      CFaxJob job;
      if (!m_host.LoadOutboxJob(key.nId, job)) continue;
      job.m_nStatus |= kJobNoLine;
      entry.nStatus = job.m_nStatus;
      Changed(job);
    }
  }
  m_freeLines = freeLines();
  if (m_nWakeTimer != 0) m_clock.Cancel(m_nWakeTimer);
  m_nWakeTimer = 0;
  if (!m_waiting.empty()) {
    // A job scheduled for later, or waiting out its retry delay, wakes the queue when it is due.
    m_nWakeTimer = m_clock.Schedule(m_waiting.begin()->first - nNow, [this] {
      m_nWakeTimer = 0;
      Kick();
    });
  }
}

void COutboxScheduler::Start(uint64_t nId, CEntry& entry, CFaxDevice& device) {
  CFaxJob job;
  // A row the store cannot read now is tried again when the queue next runs.
  if (!m_host.LoadOutboxJob(nId, job)) {
    m_unchecked.insert(KeyOf(nId, entry));
    m_ready.insert(KeyOf(nId, entry));
    return;
  }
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
  entry.nStatus = job.m_nStatus;
  CCallRequest request;
  request.m_nCallerDeviceId = device.m_nId;
  request.m_strCallerTSID = job.m_strTSID;
  request.m_strCallerId = device.m_strLine;
  request.m_strNumber = job.m_strRecipientNumber;
  request.m_nPages = job.m_nPages;
  request.m_strImage = m_host.ImagePathOf(job);
  CActive& active = m_active[nId];
  active.job = std::move(job);
  active.nCallId = m_line.PlaceCall(request, this);
  m_calls[active.nCallId] = nId;
  Changed(active.job);
}

void COutboxScheduler::OnCallIdentified(uint64_t nCallId, const std::string& strCSID) {
  if (CActive* pActive = FindByCall(nCallId)) pActive->job.m_strCSID = strCSID;
}

void COutboxScheduler::OnCallPage(uint64_t nCallId, int nPage) {
  CActive* pActive = FindByCall(nCallId);
  if (pActive == nullptr) return;
  pActive->job.m_nExtendedStatusCode = kExtTransmitting;
  pActive->job.m_nCurrentPage = nPage;
  m_host.OnOutboxJobProgress(pActive->job);
}

void COutboxScheduler::OnCallEnded(uint64_t nCallId, const CCallResult& result) {
  CActive* pActive = FindByCall(nCallId);
  if (pActive == nullptr) return;
  m_calls.erase(nCallId);
  // The job leaves the line: from here it is its key and its row again.
  CFaxJob job = std::move(pActive->job);
  m_active.erase(job.m_nId);
  CEntry* pEntry = m_entries.Find(job.m_nId);
  if (pEntry == nullptr) return;
  CEntry& entry = *pEntry;
  if (result.m_eOutcome == ECallOutcome::kCutOff) {
    RequeueCutOffJob(job);
    Update(entry, job);
    Place(job.m_nId, entry);
    Changed(job);
    Kick();
    return;
  }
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
    m_host.OnOutboxJobProgress(job);
    m_numbers.Release(entry.nNumber);
    m_entries.Erase(job.m_nId);
    m_host.OnOutboxJobSent(job);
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
  Update(entry, job);
  Place(job.m_nId, entry);
  Changed(job);
  Kick();
}

bool COutboxScheduler::Cancel(uint64_t nId) {
  CEntry* pEntry = m_entries.Find(nId);
  if (pEntry == nullptr) return false;
  if (pEntry->nStatus & (kJobCanceling | kJobCanceled)) return true;
  CEntry& entry = *pEntry;
  Unplace(nId, entry);
  CFaxJob job;
  auto itActive = m_active.find(nId);
  if (itActive != m_active.end()) {
    // Listeners see the job canceling while the line is hung up, then canceled.
    job = std::move(itActive->second.job);
    uint64_t nCallId = itActive->second.nCallId;
    m_active.erase(itActive);
    m_calls.erase(nCallId);
    job.m_nStatus = entry.nStatus = kJobCanceling;
    Changed(job);
    m_line.Abort(nCallId, CVirtualLine::EAbortedBy::kCaller);
    pEntry = m_entries.Find(nId);
    if (pEntry == nullptr) return true;
    job.m_nExtendedStatusCode = kExtCallAborted;
  } else {
    if (!m_host.LoadOutboxJob(nId, job)) {
      Place(nId, entry);
      return false;
    }
    job.m_nExtendedStatusCode = kExtNone;
  }
  job.m_nStatus = kJobCanceled;
  job.m_strExtendedStatus.clear();
  Changed(job);
  m_numbers.Release(pEntry->nNumber);
  m_entries.Erase(nId);
  m_host.OnOutboxJobCancelled(job);
  Kick();
  return true;
}

bool COutboxScheduler::Restart(uint64_t nId) {
  CEntry* pEntry = m_entries.Find(nId);
  if (pEntry == nullptr || !(pEntry->nStatus & kJobRetriesExceeded)) return false;
  CFaxJob job;
  if (!m_host.LoadOutboxJob(nId, job)) return false;
  CEntry& entry = *pEntry;
  Unplace(nId, entry);
  job.m_nStatus = kJobPending;
  job.m_nExtendedStatusCode = kExtNone;
  job.m_strExtendedStatus.clear();
  job.m_nRetries = 0;
  job.m_nScheduledTimeMs = m_clock.NowMs();
  Update(entry, job);
  Place(nId, entry);
  Changed(job);
  Kick();
  return true;
}

void COutboxScheduler::Clear() {
  std::map<uint64_t, CActive> active;
  active.swap(m_active);
  m_entries.Clear();
  m_numbers.Clear();
  m_ready.clear();
  m_unchecked.clear();
  m_waiting.clear();
  m_calls.clear();
  for (auto& entry : active) m_line.Abort(entry.second.nCallId, CVirtualLine::EAbortedBy::kCaller);
  if (m_nKickTimer != 0) m_clock.Cancel(m_nKickTimer);
  if (m_nWakeTimer != 0) m_clock.Cancel(m_nWakeTimer);
  m_nKickTimer = m_nWakeTimer = 0;
}

}  // namespace faxsvc
