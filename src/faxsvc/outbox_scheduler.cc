/*
 * Holds the outgoing jobs and decides which one is sent next and on which device. A job outside a
 * call waits in m_ready, in sending order, or in m_waiting until it is due; m_unchecked marks the
 * ready jobs still to be tried. Changes call Kick, which has the clock run RunQueue later. That
 * starts calls on the line, whose callbacks find their job again through m_calls. Sent and
 * cancelled jobs leave m_entries before the host gets a copy. Unplace must run before a placed
 * job's time or order changes, because it works out the keys from the job itself.
 */
#include "faxsvc/outbox_scheduler.h"

#include <algorithm>

#include "faxproto/fax_codes.h"

namespace faxservice {

// The retry count and the scheduled time stay as they are, so a cut-off call uses up no retry and
// the job is due again at once.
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

// Applies from the next failed call on; a job already waiting for its retry keeps the time it was
// given.
void COutboxScheduler::SetRetryPolicy(int32_t nRetries, int32_t nRetryDelayMinutes) {
  m_nRetries = nRetries;
  m_nRetryDelay = nRetryDelayMinutes;
}

void COutboxScheduler::Add(const CFaxJob& job) {
  auto it = m_entries.find(job.m_nId);
  // The old copy is unplaced, since the new one may have other keys. A replaced job that is in a
  // call keeps its nCallId, so Place leaves it out of the queue.
  if (it != m_entries.end()) Unplace(it->second.job);
  CEntry& entry = m_entries[job.m_nId];
  entry.job = job;
  Place(entry);
  Kick();
}

// The pointer leads into m_entries and holds only until the job is sent, cancelled or cleared.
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

// Gives null for a call that was cancelled or has ended, so late callbacks for it are ignored.
COutboxScheduler::CEntry* COutboxScheduler::FindByCall(uint64_t nCallId) {
  auto it = m_calls.find(nCallId);
  if (it == m_calls.end()) return nullptr;
  auto itEntry = m_entries.find(it->second);
  return itEntry != m_entries.end() ? &itEntry->second : nullptr;
}

void COutboxScheduler::Kick() {
  // Deferred, so that a job never starts inside the callback of another
  // call's end, and several reasons in one turn make one run.
  if (m_nKickTimer != 0) return;
  m_nKickTimer = m_clock.Schedule(0, [this] {
    // Reset before the run, so that a Kick during RunQueue schedules another run instead of being
    // lost.
    m_nKickTimer = 0;
    RunQueue();
  });
}

// Expects a job that is in none of the sets. Status bits can be combined, so a job both pending
// and paused is held back by the first test.
void COutboxScheduler::Place(const CEntry& entry) {
  const CFaxJob& job = entry.job;
  if (entry.nCallId != 0) return;
  if (job.m_nStatus & (kJobPaused | kJobCanceling | kJobCanceled | kJobRetriesExceeded | kJobCompleted | kJobFailed))
    return;
  if (!(job.m_nStatus & (kJobPending | kJobRetrying))) return;
  // A job due exactly now counts as ready.
  if (job.m_nScheduledTimeMs > m_clock.NowMs()) {
    m_waiting.emplace(job.m_nScheduledTimeMs, job.m_nId);
    return;
  }
  m_ready.insert(KeyOf(job));
  m_unchecked.insert(KeyOf(job));
}

// Erasing a key that is absent does nothing, so callers need not know where the job was placed.
void COutboxScheduler::Unplace(const CFaxJob& job) {
  m_ready.erase(KeyOf(job));
  m_unchecked.erase(KeyOf(job));
  m_waiting.erase(std::make_pair(job.m_nScheduledTimeMs, job.m_nId));
}

void COutboxScheduler::RunQueue() {
  int64_t nNow = m_clock.NowMs();
  // Jobs whose time has come join the sending order.
  while (!m_waiting.empty() && m_waiting.begin()->first <= nNow) {
    auto it = m_entries.find(m_waiting.begin()->second);
    m_waiting.erase(m_waiting.begin());
    if (it != m_entries.end()) {
      m_ready.insert(KeyOf(it->second.job));
      m_unchecked.insert(KeyOf(it->second.job));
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
    // std::includes below needs both lists sorted.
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
  // True if a line is free now that was not free after the last run: {A} then {A, B} gives true,
  // {A, B} then {A} gives false.
  bool bFreed = !std::includes(m_freeLines.begin(), m_freeLines.end(), freeNow.begin(), freeNow.end());
  auto it = m_ready.begin();
  while (it != m_ready.end()) {
    // With no newly freed line, or no free sender left, the walk jumps from one unchecked job to
    // the next. These are still visited so that one no device could send gets its kJobNoLine.
    if (!bFreed || !hasFreeSender()) {
      // Only the jobs still to try matter.
      auto itUnchecked = m_unchecked.lower_bound(*it);
      if (itUnchecked == m_unchecked.end()) break;
      it = m_ready.find(*itUnchecked);
      if (it == m_ready.end()) break;
    }
    // Copied and stepped past first, because erasing the key from m_ready makes an iterator to it
    // invalid.
    CKey key = *it;
    ++it;
    auto itEntry = m_entries.find(key.nId);
    if (itEntry == m_entries.end()) {
      m_ready.erase(key);
      m_unchecked.erase(key);
      continue;
    }
    CEntry& entry = itEntry->second;
    CFaxJob& job = entry.job;
    // Each job is tested for having no possible sender once per check, and the kJobNoLine bit
    // prevents a second announcement. The job stays in m_ready, and Start's new status clears the
    // bit.
    bool bUnchecked = m_unchecked.erase(key) > 0;
    if (CFaxDevice* pDevice = m_devices.FindFreeSender(job.m_strRecipientNumber)) {
      m_ready.erase(key);
      Start(entry, *pDevice);
    } else if (bUnchecked && !m_devices.HasSender(job.m_strRecipientNumber) && !(job.m_nStatus & kJobNoLine)) {
      // No device could ever send this one as things are; say so and wait.
      job.m_nStatus |= kJobNoLine;
      Changed(entry);
    }
  }
  // Taken after the starts: if A and B were free and A now sends, {B} is kept, and A counts as
  // freed when its call ends.
  m_freeLines = freeLines();
  // Set anew each run for the earliest waiting job. Due jobs were moved out above, so the delay is
  // greater than 0.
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

void COutboxScheduler::Start(CEntry& entry, CFaxDevice& device) {
  CFaxJob& job = entry.job;
  // Replaces the whole status, so the pending, retrying and no-line bits all go.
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
  // Callbacks carry only the call ID; one that came before this entry exists would find no job.
  m_calls[entry.nCallId] = job.m_nId;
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
  m_calls.erase(nCallId);
  // Must be cleared before Place, which passes over a job that is in a call.
  pEntry->nCallId = 0;
  CFaxJob& job = pEntry->job;
  if (result.m_eOutcome == ECallOutcome::kCutOff) {
    RequeueCutOffJob(job);
    Place(*pEntry);
    Changed(*pEntry);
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
    Progressed(*pEntry);
    // A copy, because erasing the entry destroys what job refers to.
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
  // With m_nRetries at 3, the first three failures are retried and the fourth ends in
  // kJobRetriesExceeded, so a job gets four tries.
  if (job.m_nRetries < m_nRetries) {
    ++job.m_nRetries;
    job.m_nStatus = kJobRetrying;
    // The cast makes the product 64-bit: a delay of 10 with a minute of 60000 ms makes the job due
    // 600000 ms from now.
    job.m_nScheduledTimeMs = m_clock.NowMs() + static_cast<int64_t>(m_nRetryDelay) * m_timing.m_nMinuteMs;
  } else {
    job.m_nStatus = kJobRetriesExceeded;
  }
  // Queues only the retrying job, under its new time. One out of retries enters no set and stays
  // in m_entries for Restart or Cancel.
  Place(*pEntry);
  Changed(*pEntry);
  Kick();
}

// False means only that the ID is unknown; a job already being cancelled gives true and is left
// alone.
bool COutboxScheduler::Cancel(uint64_t nId) {
  auto it = m_entries.find(nId);
  if (it == m_entries.end()) return false;
  CEntry& entry = it->second;
  if (entry.job.m_nStatus & (kJobCanceling | kJobCanceled)) return true;
  Unplace(entry.job);
  if (entry.nCallId != 0) {
    // Listeners see the job canceling while the line is hung up, then canceled.
    entry.job.m_nStatus = kJobCanceling;
    Changed(entry);
    uint64_t nCallId = entry.nCallId;
    // The call is forgotten before the line is hung up, so an end reported for it finds no job and
    // cannot put it back in the queue.
    m_calls.erase(nCallId);
    entry.nCallId = 0;
    m_line.Abort(nCallId, CVirtualLine::EAbortedBy::kCaller);
    // Looked up again, because the entry may have been removed while the call was being aborted.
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
  // The host gets a copy after the entry is gone, so it no longer finds the job here when told.
  CFaxJob job = cancelled.job;
  m_entries.erase(it);
  m_host.OnOutboxJobCancelled(job);
  Kick();
  return true;
}

bool COutboxScheduler::Restart(uint64_t nId) {
  auto it = m_entries.find(nId);
  // Only a job that has used up its retries can be restarted; others are left unchanged.
  if (it == m_entries.end() || !(it->second.job.m_nStatus & kJobRetriesExceeded)) return false;
  CFaxJob& job = it->second.job;
  // Comes before the new scheduled time, which is part of the key in m_waiting.
  Unplace(job);
  job.m_nStatus = kJobPending;
  job.m_nExtendedStatusCode = kExtNone;
  job.m_strExtendedStatus.clear();
  job.m_nRetries = 0;
  // Due now, so Place puts it straight into m_ready, with its full number of retries again.
  job.m_nScheduledTimeMs = m_clock.NowMs();
  Place(it->second);
  Changed(it->second);
  Kick();
  return true;
}

void COutboxScheduler::Clear() {
  std::map<uint64_t, CEntry> entries;
  // Everything is emptied before the calls are aborted, so callbacks from the line find no job to
  // change. The host is not told about the jobs dropped.
  entries.swap(m_entries);
  m_ready.clear();
  m_unchecked.clear();
  m_waiting.clear();
  m_calls.clear();
  for (auto& entry : entries)
    if (entry.second.nCallId != 0) m_line.Abort(entry.second.nCallId, CVirtualLine::EAbortedBy::kCaller);
  // Cancelled last, so a timer set during the aborts goes too. Both timers' callbacks use this
  // object and must not fire after it is destroyed.
  if (m_nKickTimer != 0) m_clock.Cancel(m_nKickTimer);
  if (m_nWakeTimer != 0) m_clock.Cancel(m_nWakeTimer);
  m_nKickTimer = m_nWakeTimer = 0;
}

}  // namespace faxservice
