#include "faxsvc/store/write_groups.h"

namespace faxsvc {

bool CWriteGroups::Begin() {
  if (m_nTransactionDepth++ > 0) return true;
  m_actions.MarkUnit();
  if (m_bBatch) {
    // A unit inside the batch: its failure rolls back the unit, not the batch.
    m_nUnitWrites = m_writes.Count();
    if (EnsureBatchTransaction() && (m_bBatchFailed || m_db.Run("SAVEPOINT unit"))) return true;
    if (BatchFailsOn(m_db.LastResult())) return true;
  } else if (m_db.Run("BEGIN IMMEDIATE")) {
    m_bDurableWrites = false;
    return true;
  }
  m_nTransactionDepth = 0;
  return false;
}

bool CWriteGroups::Commit() {
  if (m_nTransactionDepth == 0) return true;
  if (--m_nTransactionDepth > 0) return true;
  if (m_bBatch) {
    if (m_bBatchFailed || m_db.Run("RELEASE unit") || BatchFailsOn(m_db.LastResult())) return true;
    Rollback();
    return false;
  }
  bool bOk = CommitTransaction(m_bDurableWrites);
  m_actions.Finish(bOk);
  return bOk;
}

void CWriteGroups::Rollback() {
  if (m_nTransactionDepth == 0) return;
  m_nTransactionDepth = 0;
  // What the unit meant to remove stays: its rows stay too.
  m_actions.DropUnit();
  if (m_bBatch) {
    m_writes.Truncate(m_nUnitWrites);
    if (m_bBatchFailed) return;
  }
  // What made the caller roll back stays the error.
  CStoreError error = m_error;
  if (m_bBatch) {
    m_db.Run("ROLLBACK TO unit");
    m_db.Run("RELEASE unit");
  } else if (m_db.InTransaction()) {
    m_db.Run("ROLLBACK");
  }
  m_error = error;
}

void CWriteGroups::AfterCommit(std::function<void()> action) {
  if (m_bBatch || m_nTransactionDepth > 0) m_actions.Add(std::move(action));
  else action();
}

void CWriteGroups::OpenBatch() {
  if (m_bBatch || m_db.Handle() == nullptr) return;
  m_bBatch = true;
  m_bBatchFailed = false;
  // The changes of groups that could not commit come first, in their order,
  // and with them what was to follow their commit.
  m_writes.OpenBatch();
  m_actions.Resume();
  if (m_bUnwrittenImages) m_bPendingImages = true;
}

bool CWriteGroups::EnsureBatchTransaction() {
  if (m_bBatchTransaction || m_bBatchFailed) return true;
  if (!m_db.Run("BEGIN IMMEDIATE")) return BatchFailsOn(m_db.LastResult());
  m_bBatchTransaction = true;
  m_bDurableWrites = false;
  m_bImagesPublished = false;
  if (!m_writes.HasReplay()) return true;
  int nResult = m_writes.Replay(m_db);
  if (nResult != SQLITE_DONE && !BatchFailsOn(nResult)) {
    // Written once already, so it cannot be wrong now; a store that says
    // so is damaged, and the start's checks are the place to find out.
    m_db.Fail("store: cannot write again a change that waited");
    BatchFailsOn(SQLITE_CORRUPT);
  }
  // Whoever reads the store after this reads those changes, which are not durable yet.
  MarkWrite(true);
  return true;
}

bool CWriteGroups::BatchFailsOn(int nResult) {
  switch (nResult & 0xFF) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
      break;
    default:
      return false;
  }
  if (!m_bBatchFailed) {
    m_bBatchFailed = true;
    m_db.NoteSqliteCause();
    if (m_db.Handle() != nullptr) m_strBatchError = std::string("store: ") + sqlite3_errmsg(m_db.Handle());
    m_nBatchCause = m_error.m_nCause;
  }
  return true;
}

bool CWriteGroups::Write(sqlite3_stmt* p, CRowValues values) {
  CStatementUse use(p);
  if (!m_bBatch) return m_db.Step(p, values) == SQLITE_DONE;
  if (!EnsureBatchTransaction()) return false;
  // Kept with its values, to be made again should the batch not commit.
  const CRowValues& kept = m_writes.Keep(p, std::move(values));
  if (m_bBatchFailed) return true;
  if (m_db.Step(p, kept) == SQLITE_DONE || BatchFailsOn(m_db.LastResult())) return true;
  m_writes.DropLast();
  return false;
}

void CWriteGroups::KeepFailedGroup() {
  // Nothing of the group is lost: it waits in memory with what was to
  // follow its commit, and the next batch writes it first. What anybody
  // hears of it waits for the group, which keeps its number.
  if (m_bBatchTransaction && m_db.InTransaction()) m_db.Run("ROLLBACK");
  m_bBatchTransaction = false;
  m_writes.Wait();
  m_actions.Wait();
  m_bUnwrittenImages = m_bPendingImages;
  m_bPendingImages = false;
  m_error.m_nCause = m_nBatchCause;
  m_error.m_strText = m_strBatchError;
  m_bUnwritten = true;
}

bool CWriteGroups::CommitBatch(uint64_t* pnGroup, ESync eSync) {
  if (pnGroup != nullptr) *pnGroup = 0;
  if (!m_bBatch) return true;
  // A unit still open here is a unit that never finished: it does not commit.
  Rollback();
  m_bBatch = false;
  bool bOk = true;
  bool bDurable = m_bBatchTransaction && m_bDurableWrites;
  // Changes that waited are tried again in every batch, whether or not it wrote anything itself.
  if (m_writes.HasReplay() && EnsureBatchTransaction()) bDurable = true;
  if (m_bBatchTransaction && !m_bBatchFailed && !m_db.InTransaction()) {
    // SQLite itself rolled the transaction back on a failed write.
    BatchFailsOn(m_db.LastResult() != SQLITE_OK ? m_db.LastResult() : SQLITE_IOERR);
  }
  if (m_bBatchTransaction && !m_bBatchFailed) {
    m_bBatchTransaction = false;
    // The images the rows name are on disk before the rows can be (those
    // whose bytes travel with the rows need not be).
    bOk = !m_bImagesPublished || m_images.SyncAll();
    if (bOk) {
      bOk = CommitTransaction(bDurable && m_pSyncer == nullptr, true);
    } else {
      m_db.Run("ROLLBACK");
    }
  }
  if (m_bBatchFailed) {
    KeepFailedGroup();
    if (pnGroup != nullptr) *pnGroup = m_nGroup + 1;
    return false;
  }
  m_writes.Committed();
  m_bUnwrittenImages = false;
  if (bOk) m_bUnwritten = false;
  if (bOk && bDurable) {
    ++m_nGroup;
    if (m_pSyncer != nullptr) {
      // A failed sync here is the syncer's error, which the next OnSyncs reports.
      if (eSync == ESync::kHere) m_pSyncer->SyncHere(m_nGroup);
      m_pSyncer->Request(m_nGroup, m_bPendingImages, eSync != ESync::kLater);
      if (pnGroup != nullptr) *pnGroup = m_nGroup;
      // What the group removed goes once the group is durable: a power cut
      // before would bring back rows that name it.
      m_actions.HoldUntilDurable(m_nGroup);
    }
  }
  // Groups that wait for a delayed sync go now when somebody is answered.
  if (bOk && !bDurable && m_pSyncer != nullptr && eSync != ESync::kLater && m_pSyncer->DurableGroup() < m_nGroup) {
    if (eSync == ESync::kHere) m_pSyncer->SyncHere(m_nGroup);
    m_pSyncer->Request(m_nGroup, false);
  }
  m_bPendingImages = false;
  m_actions.Finish(bOk);
  return bOk;
}

bool CWriteGroups::CommitTransaction(bool bDurable, bool bBatch) {
  if (!m_db.Run("COMMIT")) {
    if (bBatch && BatchFailsOn(m_db.LastResult())) return false;
    // SQLite may have rolled back already (a full disk does): what failed is the COMMIT's.
    CStoreError error = m_error;
    if (m_db.InTransaction()) m_db.Run("ROLLBACK");
    m_error = error;
    return false;
  }
  bool bOk = !bDurable || m_db.SyncLog();
  if (m_pSyncer != nullptr) m_pSyncer->WaitWhileRestarting();
  if (m_commitObserver) m_commitObserver();
  return bOk;
}

void CWriteGroups::MarkWrite(bool bDurable) {
  if (!bDurable) return;
  m_bDurableWrites = true;
  ++m_nDurableWrites;
}

void CWriteGroups::NoteImages(bool bTravel) {
  if (bTravel) m_bPendingImages = true;
  else m_bImagesPublished = true;
}

bool CWriteGroups::BeginWrite(bool& bOwn) {
  // A write outside any transaction gets one of its own, with its sync.
  bOwn = m_nTransactionDepth == 0 && !m_bBatch;
  if (bOwn) return Begin();
  return !m_bBatch || EnsureBatchTransaction();
}

bool CWriteGroups::EndWrite(bool bOwn, bool bOk) {
  if (!bOwn) return bOk;
  if (!bOk) {
    Rollback();
    return false;
  }
  return Commit();
}

void CWriteGroups::AttachSyncer(std::unique_ptr<CStoreSyncer> pSyncer) {
  m_pSyncer = std::move(pSyncer);
  m_nGroup = 0;
}

void CWriteGroups::OnSyncs() { m_actions.RunDurable(m_pSyncer->DurableGroup()); }

void CWriteGroups::Close() {
  if (m_db.Handle() != nullptr && m_pSyncer != nullptr) sqlite3_wal_hook(m_db.Handle(), nullptr, nullptr);
  m_pSyncer.reset();
  m_actions.Clear();
  m_nTransactionDepth = 0;
  m_bBatch = m_bBatchTransaction = false;
  m_writes.Clear();
  m_bUnwritten = m_bUnwrittenImages = m_bBatchFailed = false;
}

bool ReplaceRows(CWriteGroups& groups, CStoreDatabase& db, const char* szTable, const std::string& strInsertSql,
                 std::vector<CRowValues> rows, const std::function<std::string(size_t)>& what) {
  if (!groups.Begin()) return false;
  const std::string strDelete = std::string("DELETE FROM ") + szTable;
  sqlite3_stmt* pDelete = db.Statement(strDelete);
  if (pDelete == nullptr || !groups.Write(pDelete, {})) {
    if (pDelete != nullptr) db.FailIn(strDelete);
    groups.Rollback();
    return false;
  }
  groups.MarkWrite(true);
  sqlite3_stmt* p = db.Statement(strInsertSql);
  if (p == nullptr) {
    groups.Rollback();
    return false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!groups.Write(p, std::move(rows[i]))) {
      db.Fail(what(i));
      groups.Rollback();
      return false;
    }
  }
  return groups.Commit();
}

}  // namespace faxsvc
