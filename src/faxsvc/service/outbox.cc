#include "faxsvc/service/outbox.h"

#include <algorithm>

#include "faxsvc/service/body_import.h"
#include "faxsvc/service/service_log.h"

namespace faxsvc {

COutbox::COutbox(CFaxStore& store, CClock& clock, CVirtualLine& line, CDeviceList& devices,
                 const CServiceTiming& timing, CJobRecords& records, CServiceEvents& events)
    : m_store(store),
      m_clock(clock),
      m_records(records),
      m_events(events),
      m_scheduler(clock, line, devices, timing, *this) {}

bool COutbox::Recover(const CStoreSettings& settings, std::string& strError) {
  SetRetryPolicy(settings.m_nRetries, settings.m_nRetryDelay);
  // The Outbox is read row by row into its keys; the few jobs a cut-off run
  // left to finish are changed once the read is over.
  std::vector<CFaxJob> unfinished;
  bool bRead = m_store.Jobs().VisitFolder(EFolder::kOutbox, [&](CFaxJob& job) {
    if (job.m_nStatus & (kJobCanceling | kJobCanceled | kJobCompleted | kJobInProgress)) unfinished.push_back(std::move(job));
    else m_scheduler.Add(job);
  });
  if (!bRead) {
    strError = m_store.Error();
    return false;
  }
  for (CFaxJob& job : unfinished) {
    if (m_records.FinishCancel(job)) continue;
    if (job.m_nStatus & kJobCompleted) {
      // It went through; only its move to Sent Items was cut off.
      job.m_eFolder = EFolder::kSentItems;
      m_store.Jobs().Save(job);
      LogLine("outgoing job " + IdToText(job.m_nId) + " was sent; it moves to Sent Items");
      continue;
    }
    if (job.m_nStatus & kJobInProgress) {
      RequeueCutOffJob(job);
      m_store.Jobs().Save(job);
      LogLine("outgoing job " + IdToText(job.m_nId) + " was cut off; it is sent again");
    }
    m_scheduler.Add(job);
  }
  return true;
}

void COutbox::OnOutboxJobChanged(const CFaxJob& job) {
  // A completed job is never stored in the Outbox: its move to Sent Items
  // follows at once, and the one row changes its folder, so the job is
  // either still to send or sent.
  // A job on the line or being hung up is sent again or removed after a
  // crash whatever it showed, so such a state is not stored at all: the row
  // keeps the state before the call, which a restart sends again just the same.
  if (!(job.m_nStatus & (kJobCompleted | kJobInProgress | kJobCanceling))) m_records.Persist(job);
  m_events.Emit(EEventKind::kOutgoingJobChanged, job);
}

void COutbox::OnOutboxJobSent(const CFaxJob& job) {
  CFaxJob message = job;
  message.m_eFolder = EFolder::kSentItems;
  m_records.Persist(message);
  m_events.Emit(EEventKind::kOutgoingJobRemoved, message);
}

void COutbox::OnOutboxJobCancelled(const CFaxJob& job) {
  if (!m_records.Delete(job)) LogLine("cannot delete job " + IdToText(job.m_nId) + ": " + m_store.Error());
  m_events.Emit(EEventKind::kOutgoingJobRemoved, job);
}

bool COutbox::LoadOutboxJob(uint64_t nId, CFaxJob& job) {
  bool bFound = false;
  if (m_store.Jobs().Load(EFolder::kOutbox, nId, job, bFound) && bFound) return true;
  LogLine("cannot read outgoing job " + IdToText(nId) + ": " + (bFound ? m_store.Error() : "its row is missing"));
  return false;
}

const CFaxJob* COutbox::Find(uint64_t nId) {
  if (const CFaxJob* pActive = m_scheduler.Active(nId)) return pActive;
  CFaxJob job;
  if (!m_scheduler.Find(nId, job)) return nullptr;
  m_found = std::move(job);
  return &m_found;
}

std::vector<CFaxJob> COutbox::Jobs() {
  // One read of the folder, with the jobs on the line as they are now.
  std::vector<CFaxJob> jobs;
  jobs.reserve(m_scheduler.Size());
  if (!m_store.Jobs().VisitFolder(EFolder::kOutbox, [&](CFaxJob& job) {
        if (!m_scheduler.Holds(job.m_nId)) return;
        const CFaxJob* pActive = m_scheduler.Active(job.m_nId);
        jobs.push_back(pActive != nullptr ? *pActive : std::move(job));
      }))
    LogLine("cannot read the Outbox: " + m_store.Error());
  return jobs;
}

CResult COutbox::Cancel(uint64_t nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  const CFaxJob* pJob = Find(nId);
  if (pJob == nullptr) return CResult::Error(kHrNotFound, "The Outbox holds no job " + IdToText(nId));
  if (!(pJob->m_nStatus & (kJobCanceling | kJobCanceled))) {
    CResult result = m_records.MarkCanceling(*pJob);
    if (!result.Succeeded()) return result;
  }
  m_scheduler.Cancel(nId);
  return CResult::Ok();
}

CResult COutbox::Restart(uint64_t nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (!m_scheduler.Holds(nId)) return CResult::Error(kHrNotFound, "The Outbox holds no job " + IdToText(nId));
  if (!m_scheduler.Restart(nId))
    return CResult::Error(kHrInvalidArg, "Only a job that used up its retries can be restarted");
  return CResult::Ok();
}

CResult COutbox::Submit(const CSubmission& submission, const CValue& body, std::vector<std::string>& ids) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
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
  CResult result = ImportBody(m_store, body, strTempName, nSize, nPages);
  if (!result.Succeeded()) return result;

  int64_t nNow = m_clock.NowMs();
  int64_t nScheduled = nNow;
  if (submission.m_nScheduleType == 1) nScheduled = std::max(nNow, DateToMs(submission.m_dScheduleTime));
  uint64_t nSubmissionId = m_records.AllocateId();
  std::vector<CFaxJob> jobs;
  for (const auto& recipient : submission.m_recipients) {
    CFaxJob job;
    job.m_nId = m_records.AllocateId();
    job.m_eFolder = EFolder::kOutbox;
    job.m_nStatus = kJobPending;
    job.m_nJobType = kJobTypeSend;
    job.m_strRecipientNumber = recipient.first;
    job.m_strRecipientName = recipient.second;
    TakeDocumentFields(submission, job);
    job.m_nSubmissionId = nSubmissionId;
    job.m_nPages = nPages;
    job.m_nSize = static_cast<int32_t>(nSize);
    job.m_nOriginalScheduledTimeMs = nScheduled;
    job.m_nScheduledTimeMs = nScheduled;
    job.m_nSubmissionTimeMs = nNow;
    // One file for the whole submission, named after it; it goes with the
    // last of its jobs.
    job.m_strImage = IdToText(nSubmissionId) + ".tif";
    jobs.push_back(job);
  }
  // The image is in place and synced before the rows naming it commit.
  if (!m_store.Images().Publish(strTempName, jobs.front().m_strImage)) {
    m_store.Images().Remove(strTempName);
    m_store.Images().Remove(jobs.front().m_strImage);
    return m_records.Failure("cannot store the body");
  }
  if (!m_records.PersistNew(jobs)) {
    m_store.Images().Remove(jobs.front().m_strImage);
    return m_records.Failure("cannot store the submission");
  }
  ids.clear();
  for (const CFaxJob& job : jobs) {
    ids.push_back(IdToText(job.m_nId));
    m_scheduler.Add(job);
  }
  for (const CFaxJob& job : jobs) m_events.Emit(EEventKind::kOutgoingJobAdded, job);
  return CResult::Ok();
}

void COutbox::SetRetryPolicy(int32_t nRetries, int32_t nRetryDelay) {
  m_scheduler.SetRetryPolicy(nRetries, nRetryDelay);
  if (m_onRetryPolicy) m_onRetryPolicy(nRetries, nRetryDelay);
}

CResult COutbox::SaveSettings(int32_t nRetries, int32_t nRetryDelay) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (nRetries < 0 || nRetries > 99) return CResult::Error(kHrInvalidArg, "Retries must be between 0 and 99");
  if (nRetryDelay < 0 || nRetryDelay > 999)
    return CResult::Error(kHrInvalidArg, "The retry delay must be between 0 and 999 minutes");
  if (!m_store.Settings().SaveOutbox(nRetries, nRetryDelay)) return m_records.Failure("cannot store the outbox settings");
  SetRetryPolicy(nRetries, nRetryDelay);
  return CResult::Ok();
}

}  // namespace faxsvc
