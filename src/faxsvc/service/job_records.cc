#include "faxsvc/service/job_records.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "faxsvc/service/service_log.h"

namespace faxsvc {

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

uint64_t CJobRecords::FirstIdOfANewStore() {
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

bool CJobRecords::Start(uint64_t nStoredNextId, std::string& strError) {
  if (nStoredNextId == 0) {
    nStoredNextId = FirstIdOfANewStore();
    if (!m_store.Settings().SaveNextId(nStoredNextId)) {
      strError = m_store.Error();
      return false;
    }
  }
  m_nNextId = m_nSavedNextId = nStoredNextId;
  return true;
}

bool CJobRecords::Persist(const CFaxJob& job, bool bDurable) {
  // The counter goes with the job that took an ID; other changes leave it be.
  bool bCounter = m_nNextId != m_nSavedNextId;
  if (!m_store.Begin() || (bCounter && !m_store.Settings().SaveNextId(m_nNextId, bDurable)) || !m_store.Jobs().Save(job, bDurable)) {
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

bool CJobRecords::PersistNew(const std::vector<CFaxJob>& jobs) {
  bool bStored = m_store.Begin() && m_store.Settings().SaveNextId(m_nNextId);
  for (const CFaxJob& job : jobs) bStored = bStored && m_store.Jobs().Save(job);
  bStored = bStored && m_store.Commit();
  if (!bStored) {
    m_store.Rollback();
    return false;
  }
  m_nSavedNextId = m_nNextId;
  return true;
}

bool CJobRecords::Delete(const CFaxJob& job) {
  if (!m_store.Jobs().Delete(job.m_nId)) return false;
  m_store.Jobs().ReleaseImage(job.m_strImage);
  return true;
}

CResult CJobRecords::MarkCanceling(const CFaxJob& job) {
  CFaxJob marked = job;
  marked.m_nStatus = kJobCanceling;
  if (!m_store.Jobs().Save(marked)) return Failure("cannot cancel job " + IdToText(job.m_nId));
  return CResult::Ok();
}

bool CJobRecords::FinishCancel(const CFaxJob& job) {
  if (!(job.m_nStatus & (kJobCanceling | kJobCanceled))) return false;
  // A cancel that was under way, or whose row the store failed to remove:
  // finish what the user asked for. A row that stays keeps its image.
  if (!Delete(job)) LogLine("cannot delete cancelled job " + IdToText(job.m_nId) + ": " + m_store.Error());
  return true;
}

bool CJobRecords::RemoveStrayImages(std::string& strError) {
  std::set<std::string> keep;
  if (!m_store.Jobs().ReferencedImages(keep)) {
    strError = m_store.Error();
    return false;
  }
  m_store.Images().RemoveAllExcept(keep);
  return true;
}

bool CJobRecords::Reset(const std::vector<CFaxDevice>& devices, const CStoreSettings& settings) {
  bool bOk = m_store.Begin() && m_store.Jobs().DeleteAll() && m_store.Devices().SaveAll(devices) &&
             m_store.Settings().SaveOutbox(settings.m_nRetries, settings.m_nRetryDelay) &&
             m_store.Settings().SaveNextId(m_nNextId) && m_store.Commit();
  if (!bOk) {
    m_store.Rollback();
    return false;
  }
  m_nSavedNextId = m_nNextId;
  m_store.Images().RemoveAllExcept({});
  return true;
}

void CJobRecords::BeginStep() {
  if (!m_store.Begin()) LogLine("cannot begin a transaction: " + m_store.Error());
}

void CJobRecords::EndStep() {
  if (!m_store.Commit()) LogLine("cannot commit a transaction: " + m_store.Error());
}

CResult CJobRecords::Failure(const std::string& strWhat) {
  LogLine(strWhat + ": " + m_store.Error());
  return CResult::Error(HrOfStoreCause(m_store.ErrorCause(), kHrFail), strWhat + ": " + m_store.Error());
}

CResult CJobRecords::RefuseWhileChangesWait() const {
  if (!m_store.Groups().HasUnwritten()) return CResult::Ok();
  // Its answer would wait with them for the disk, so new work is not taken at all.
  return CResult::Error(HrOfStoreCause(m_store.Groups().UnwrittenCause(), kHrFail),
                        "The fax service takes no new work until its disk takes the changes that wait: " +
                            m_store.Groups().UnwrittenError());
}

}  // namespace faxsvc
