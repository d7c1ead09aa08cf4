/*
 * Passes a batch's writes between two lists: OpenBatch takes up the waiting ones, Replay makes
 * them again, and Wait puts them back with the batch's new ones behind.
 */
#include "faxsvc/store/kept_writes.h"

namespace faxsvc {

void CKeptWrites::OpenBatch() {
  m_writes = std::move(m_waiting);
  m_waiting.clear();
  m_nReplay = m_writes.size();
}

int CKeptWrites::Replay(CStoreDatabase& db) {
  size_t nReplay = m_nReplay;
  // Reset before the first step, so HasReplay is false afterwards even if a write fails.
  m_nReplay = 0;
  for (size_t i = 0; i < nReplay; ++i) {
    CStatementUse use(m_writes[i].m_pStatement);
    int nResult = db.Step(m_writes[i].m_pStatement, m_writes[i].m_values);
    if (nResult != SQLITE_DONE && nResult != SQLITE_ROW) return nResult;
  }
  return SQLITE_DONE;
}

void CKeptWrites::Wait() {
  m_waiting = std::move(m_writes);
  m_writes.clear();
  m_nReplay = 0;
}

void CKeptWrites::Clear() {
  m_writes.clear();
  m_waiting.clear();
  m_nReplay = 0;
}

}  // namespace faxsvc
