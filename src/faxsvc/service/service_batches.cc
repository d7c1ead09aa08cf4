#include "faxsvc/service/service_batches.h"

#include "faxsvc/service/service_log.h"

namespace faxsvc {

bool CServiceBatches::CommitBatch(uint64_t* pnGroup, ESync eSync) {
  if (m_store.Groups().CommitBatch(pnGroup, eSync)) return true;
  // Changes that wait are the daemon's to report, once in a while.
  if (!m_store.Groups().HasUnwritten()) LogLine("cannot commit the changes: " + m_store.Error());
  return false;
}

bool CServiceBatches::OnSyncs() {
  if (m_store.OnSyncs()) return true;
  LogLine("cannot make the changes durable: " + m_store.Error());
  return false;
}

}  // namespace faxsvc
