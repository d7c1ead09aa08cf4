// The store's transactions and the groups in which the daemon commits.
// Between OpenBatch and CommitBatch every write joins one transaction, and
// CommitBatch makes the whole group durable with at most one sync of the
// image directory's file system and one of the database. With a syncer the
// sync of the log runs on a thread of its own, and what a group's commit
// was to be followed by waits until the group is durable.
//
// A group the disk cannot take (full, not writable, failing) is not lost:
// its writes wait (CKeptWrites), in order, and every later batch writes
// them first, until a commit takes them. Meanwhile the store reads what was
// committed, and the service refuses new work (HasUnwritten).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "faxsvc/store/commit_actions.h"
#include "faxsvc/store/image_directory.h"
#include "faxsvc/store/kept_writes.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/store_syncer.h"

namespace faxsvc {

/// When a batch's group is synced.
enum class ESync {
  /// By the syncer's thread, at once.
  kAtOnce,
  /// On the committing thread, before CommitBatch returns (the caller has
  /// nothing else to serve): the group is durable then, without hand-offs.
  kHere,
  /// By the syncer's thread, after a moment that later groups may share
  /// (only events tell of this group; nobody waits for an answer).
  kLater,
};

class CWriteGroups {
 public:
  CWriteGroups(CStoreDatabase& db, CImageDirectory& images, CStoreError& error)
      : m_db(db), m_images(images), m_error(error) {}

  /// A transaction (see CFaxStore::Begin).
  bool Begin();
  bool Commit();
  void Rollback();
  /// Starts a group of writes that CommitBatch commits together.
  void OpenBatch();
  /// Commits the group: first the images it published are synced, then the
  /// rows commit, with a sync unless every write only showed progress. Images
  /// it removed go after that. False with the store's error when the commit
  /// failed; the group is rolled back then. With a syncer the sync of the log
  /// comes later: *pnGroup is the group to wait for (0: nothing to wait for).
  /// A group the disk could not take waits (HasUnwritten): false with the
  /// error and its cause, and *pnGroup the group it will be.
  /// eSync (with a syncer): when the log is synced, for this group and for
  /// the groups before it that still wait.
  bool CommitBatch(uint64_t* pnGroup = nullptr, ESync eSync = ESync::kAtOnce);
  bool InBatch() const { return m_bBatch; }
  /// Writes of groups that could not commit wait for a batch to take them.
  bool HasUnwritten() const { return m_bUnwritten; }
  /// Why the last of them could not commit, and what the system said of it (as CFaxStore::ErrorCause).
  const std::string& UnwrittenError() const { return m_strBatchError; }
  int UnwrittenCause() const { return m_nBatchCause; }

  /// Starts a write: one transaction of its own outside any, else it joins.
  bool BeginWrite(bool& bOwn);
  bool EndWrite(bool bOwn, bool bOk);
  /// Binds the values and steps; inside a batch the write is also kept, to
  /// be made again should the batch not commit. False when it failed (the
  /// caller says what failed); a write the disk refuses fails the batch
  /// instead, as a whole, later.
  bool Write(sqlite3_stmt* p, CRowValues values);
  /// The write is one that must be durable before anybody hears of it.
  void MarkWrite(bool bDurable);
  uint64_t DurableWriteCount() const { return m_nDurableWrites; }
  /// Runs the action now, or after the open transaction commits (and not at all when it rolls back).
  void AfterCommit(std::function<void()> action);
  /// The batch published images: bTravel, their bytes travel with its rows;
  /// else their files are synced before its rows commit.
  void NoteImages(bool bTravel);

  /// Hands the syncs of later groups to the syncer.
  void AttachSyncer(std::unique_ptr<CStoreSyncer> pSyncer);
  CStoreSyncer* Syncer() const { return m_pSyncer.get(); }
  /// The last group that is durable; the one the open batch will be.
  uint64_t DurableGroup() const { return m_pSyncer != nullptr ? m_pSyncer->DurableGroup() : m_nGroup; }
  uint64_t NextGroup() const { return m_nGroup + 1; }
  /// Runs what waited for the groups that are durable now.
  void OnSyncs();
  void SetCommitObserver(std::function<void()> observer) { m_commitObserver = std::move(observer); }
  /// The connection closes: the syncer stops, and what waits is gone.
  void Close();

 private:
  /// Opens the batch's transaction at its first write.
  bool EnsureBatchTransaction();
  /// COMMIT, then the sync of the database when bDurable. bBatch: a COMMIT
  /// the disk refuses fails the batch (BatchFailsOn) and is not rolled back here.
  bool CommitTransaction(bool bDurable, bool bBatch = false);
  /// Whether the SQLite result is one of a disk that cannot take the batch
  /// now; the batch then fails as a whole, and its writes wait.
  bool BatchFailsOn(int nResult);
  /// The batch could not commit: its writes and actions wait for the next.
  void KeepFailedGroup();

  CStoreDatabase& m_db;
  CImageDirectory& m_images;
  CStoreError& m_error;
  int m_nTransactionDepth = 0;
  bool m_bBatch = false;
  bool m_bBatchTransaction = false;
  /// What the current transaction (batch or not) holds.
  bool m_bDurableWrites = false;
  bool m_bImagesPublished = false;
  bool m_bPendingImages = false;
  uint64_t m_nDurableWrites = 0;
  CCommitActions m_actions;
  /// The writes of the batch before its open unit began.
  size_t m_nUnitWrites = 0;
  std::unique_ptr<CStoreSyncer> m_pSyncer;
  /// Groups committed with durable writes; the last one.
  uint64_t m_nGroup = 0;
  std::function<void()> m_commitObserver;
  CKeptWrites m_writes;
  /// The batch cannot commit: later writes are only kept.
  bool m_bBatchFailed = false;
  std::string m_strBatchError;
  int m_nBatchCause = 0;
  /// Whether images travel in the groups that failed.
  bool m_bUnwrittenImages = false;
  /// Set by a group that could not commit, cleared by the commit that takes it.
  bool m_bUnwritten = false;
};

/// One write, in a transaction of its own outside any; what() is the error
/// when it fails (made only then).
template <class TWhat>
bool WriteRow(CWriteGroups& groups, CStoreDatabase& db, sqlite3_stmt* p, CRowValues values, bool bDurable, TWhat what) {
  if (p == nullptr) return false;
  bool bOwn = false;
  if (!groups.BeginWrite(bOwn)) return false;
  bool bOk = groups.Write(p, std::move(values)) || db.Fail(what());
  if (bOk) groups.MarkWrite(bDurable);
  return groups.EndWrite(bOwn, bOk);
}

/// Replaces every row of a table with the rows given, in order, in one
/// transaction (inside the caller's, when there is one); what(i) is the error
/// when row i cannot be written.
bool ReplaceRows(CWriteGroups& groups, CStoreDatabase& db, const char* szTable, const std::string& strInsertSql,
                 std::vector<CRowValues> rows, const std::function<std::string(size_t)>& what);

}  // namespace faxsvc
