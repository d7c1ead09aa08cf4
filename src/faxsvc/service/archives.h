// The archives: Sent Items and the Inbox, whose messages live in the store
// only, and the copies of any fax's image that clients ask for.
#pragma once

#include <cstdint>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;

class CArchives {
 public:
  CArchives(CFaxStore& store, CJobRecords& records) : m_store(store), m_records(records) {}

  /// The message; 0x80041B61 when the archive has no such ID.
  CResult Load(EFolder eFolder, uint64_t nId, CFaxJob& job);
  /// Load's answer for an ID the archive does not hold.
  static CResult NotFound(EFolder eFolder, uint64_t nId);
  /// bSummary: only what a listing shows (see CFaxStore::LoadJobsAfter).
  CResult LoadAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs, bool bSummary = false);
  CResult Delete(EFolder eFolder, uint64_t nId);
  /// How many messages the archive holds; 0 when the store cannot tell.
  int64_t Count(EFolder eFolder);
  /// Writes the stored image of job nId into a regular file open for writing.
  CResult CopyImage(uint64_t nId, const std::string& strImage, int fdOut);

 private:
  CFaxStore& m_store;
  CJobRecords& m_records;
};

}  // namespace faxsvc
