/*
 * Answers requests about stored messages straight from the store and keeps no copy of them, so
 * each call sees what the store holds at that moment. Deleting goes through a load first, which
 * gives an unknown ID its own error. An image is copied into a descriptor the caller has opened.
 */
#include "faxsvc/service/archives.h"

#include <sys/stat.h>

#include <string>

namespace faxsvc {

CResult CArchives::Load(EFolder eFolder, uint64_t nId, CFaxJob& job) {
  // The return value tells of a failed read and bFound of an absent row, so a store error is not
  // reported as a missing message.
  bool bFound = false;
  if (!m_store.Jobs().Load(eFolder, nId, job, bFound)) return m_records.Failure("cannot read message " + IdToText(nId));
  return bFound ? CResult::Ok() : NotFound(eFolder, nId);
}

CResult CArchives::NotFound(EFolder eFolder, uint64_t nId) {
  return CResult::Error(kHrNotFound, std::string("The ") + FolderName(eFolder) + " folder holds no message " + IdToText(nId));
}

CResult CArchives::LoadAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs,
                             bool bSummary) {
  if (!m_store.Jobs().LoadAfter(eFolder, nAfterId, nLimit, jobs, bSummary)) return m_records.Failure("cannot read messages");
  return CResult::Ok();
}

CResult CArchives::Delete(EFolder eFolder, uint64_t nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CFaxJob job;
  // The records delete by job, not by ID. Loading by folder also makes an ID of the other archive
  // end as not found.
  CResult result = Load(eFolder, nId, job);
  if (!result.Succeeded()) return result;
  if (!m_records.Delete(job)) return m_records.Failure("cannot delete message " + IdToText(nId));
  return CResult::Ok();
}

int64_t CArchives::Count(EFolder eFolder) {
  // The status report this is for shows 0 rather than nothing.
  int64_t nCount = 0;
  m_store.Jobs().CountFolder(eFolder, nCount);
  return nCount;
}

CResult CArchives::CopyImage(uint64_t nId, const std::string& strImage, int fdOut) {
  struct stat info;
  // A pipe or socket is refused here, before a byte is written.
  if (fstat(fdOut, &info) != 0 || !S_ISREG(info.st_mode))
    return CResult::Error(kHrAccessDenied, "The copy must go to a regular file");
  // An empty name means no finished image yet. It is tested before the size so that it gets a
  // different error from an image that is gone.
  if (strImage.empty())
    return CResult::Error(kHrFileAccessDenied, "The image of job " + IdToText(nId) + " is not complete yet");
  if (m_store.Images().Size(strImage) < 0)
    return CResult::Error(kHrFileNotFound, "The image of job " + IdToText(nId) + " is missing");
  if (!m_store.Images().CopyTo(strImage, fdOut)) return CResult::Error(kHrAccessDenied, m_store.Error());
  return CResult::Ok();
}

}  // namespace faxsvc
