// The service's durable state: an SQLite database (WAL) in the state
// directory for settings, devices and the four folders, and the fax images as
// files beside it. An image is written and synced before the database row
// that names it commits, so after a crash a row never names a missing or
// half-written image; an image is removed only once no committed row names it.
//
// The daemon commits in groups: between OpenBatch and CommitBatch every write
// joins one transaction, and CommitBatch makes the whole group durable with at
// most one sync of the image directory's file system and one of the database.
// With a syncer the sync of the log runs on a thread of its own, and an image
// of a group travels in the database with its rows (pending_images) until
// its file is synced; a start writes back the files of such rows.
//
// A group the disk cannot take (full, not writable, failing) is not lost:
// its writes wait in memory, in order, and every later batch writes them
// first, until a commit takes them. Meanwhile the store reads what was
// committed, and the service refuses new work (HasUnwritten).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/lock_file.h"
#include "faxsvc/store/store_syncer.h"
#include "service_protocol/unique_fd.h"

struct sqlite3;
struct sqlite3_stmt;

namespace faxservice {

/// Server-wide settings kept in the store.
struct CStoreSettings {
  /// The next job ID to hand out; 0 in a store that never gave one.
  uint64_t m_nNextId = 0;
  int32_t m_nRetries = 3;
  /// Minutes between the tries of one job.
  int32_t m_nRetryDelay = 10;
  /// False until the first device list was saved (a new store gets the default modems).
  bool m_bDevicesSaved = false;
};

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

class CFaxStore {
 public:
  CFaxStore() = default;
  ~CFaxStore();
  CFaxStore(const CFaxStore&) = delete;
  CFaxStore& operator=(const CFaxStore&) = delete;

  /// Opens the store in an existing directory, creating the database and the
  /// image directory when they are missing, and locks it for this process.
  /// The directory and the image directory must be this user's and closed to
  /// others, and none of the store's files may be a link: faxes are private,
  /// and a name planted by somebody else must never be written through.
  /// False with Error() on failure.
  bool Open(const std::string& strDirectory);
  void Close();
  /// What the last failing call found.
  const std::string& Error() const { return m_strError; }
  /// What the system said of it, as an errno: ENOSPC for a disk without room,
  /// EACCES for a store it may not write, EIO for a failing disk, another
  /// errno of a failed call; 0 for a failure that was none of the system's.
  int ErrorCause() const { return m_nErrorCause; }

  bool LoadSettings(CStoreSettings& settings);
  bool SaveNextId(uint64_t nNextId, bool bDurable = true);
  bool SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay);

  bool LoadDevices(std::vector<CFaxDevice>& devices);
  /// Replaces the whole device list (positions follow the vector's order).
  bool SaveDevices(const std::vector<CFaxDevice>& devices);

  /// Inserts or replaces the job's row (the folder is part of the row).
  /// bDurable false: the row only shows progress (dialing, a page) that a
  /// crash redoes anyway, so a group of such writes is committed without a sync.
  bool SaveJob(const CFaxJob& job, bool bDurable = true);
  bool DeleteJob(uint64_t nId);
  bool DeleteAllJobs();
  /// Every job of a folder in ID order.
  bool LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs);
  /// Each job of a folder in ID order, one at a time (the visit may keep
  /// what it is given, but must not write to the store).
  bool VisitFolder(EFolder eFolder, const std::function<void(CFaxJob&)>& visit);
  /// The job with the ID if the folder holds it; bFound tells.
  bool LoadJob(EFolder eFolder, uint64_t nId, CFaxJob& job, bool& bFound);
  /// Up to nLimit jobs of the folder with IDs above nAfterId, in ID order.
  /// bSummary: without the recipient, the sender, the note, the receipt
  /// address and the image, which an archive's listing does not show.
  bool LoadJobsAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs, bool bSummary = false);
  bool CountFolder(EFolder eFolder, int64_t& nCount);
  /// Image file names that rows name.
  bool ReferencedImages(std::set<std::string>& names);

  /// A transaction around several writes; the writes between Begin and
  /// Commit become durable together. Calls nest: only the outermost commits.
  /// Inside a batch the outermost pair is a savepoint of the batch.
  bool Begin();
  bool Commit();
  void Rollback();

  /// Starts a group of writes that CommitBatch commits together.
  void OpenBatch();
  /// Commits the group: first the images it published are synced, then the
  /// rows commit, with a sync unless every write only showed progress. Images
  /// it removed go after that. False with Error() when the commit failed; the
  /// group is rolled back then. With a syncer the sync of the log comes
  /// later: *pnGroup is the group to wait for (0: nothing to wait for).
  /// A group the disk could not take waits (HasUnwritten): false with
  /// Error() and ErrorCause(), and *pnGroup the group it will be.
  /// eSync (with a syncer): when the log is synced, for this group and for
  /// the groups before it that still wait.
  bool CommitBatch(uint64_t* pnGroup = nullptr, ESync eSync = ESync::kAtOnce);
  /// Writes of groups that could not commit wait for a batch to take them.
  bool HasUnwritten() const { return m_bUnwritten; }
  /// Why the last of them could not commit, and what the system said of it (as ErrorCause).
  const std::string& UnwrittenError() const { return m_strBatchError; }
  int UnwrittenCause() const { return m_nBatchCause; }

  /// Hands the syncs of later batches, and the checkpoints, to threads of
  /// their own; idleCheckpoint: how long without a commit before the log is truncated.
  bool StartSyncer(std::chrono::milliseconds idleCheckpoint = kDefaultIdleCheckpoint);
  /// The syncer's descriptor that polls readable when a group became durable; -1 without one.
  int SyncerFd() const { return m_pSyncer != nullptr ? m_pSyncer->ReadyFd() : -1; }
  /// The last group that is durable.
  uint64_t DurableGroup() const { return m_pSyncer != nullptr ? m_pSyncer->DurableGroup() : m_nGroup; }
  /// Takes note of the syncer's progress, inside a batch: the images of
  /// durable groups leave the database. False with Error() when a sync failed.
  bool OnSyncs();
  /// Writes so far that must be durable before anybody hears of them.
  uint64_t DurableWriteCount() const { return m_nDurableWrites; }

  /// Without syncs the store survives a killed service but not a power cut:
  /// for measuring what the syncs cost, never for real use.
  void SetSyncs(bool bSyncs) { m_bSyncs = bSyncs; }
  /// Runs after every commit (tests take the state a crash would leave there).
  void SetCommitObserver(std::function<void()> observer) { m_commitObserver = std::move(observer); }

  const std::string& Directory() const { return m_strDirectory; }
  std::string ImagePath(const std::string& strName) const;

  /// Copies a regular file (from its start) or the bytes into a new temporary
  /// image file; at most nMaxBytes. The temporary name goes to strTempName.
  bool ImportImage(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName, int64_t& nSize);
  /// Creates an empty temporary image file under a fresh name (exclusively,
  /// never through a link) and returns the name; empty with Error() on failure.
  std::string CreateTempImage();
  /// Renames a temporary image to its final name, synced before the rows
  /// that name it commit (at once, or with the batch).
  bool PublishImage(const std::string& strTempName, const std::string& strFinalName);
  /// Gives an image a second name (another job of the same submission).
  bool LinkImage(const std::string& strExistingName, const std::string& strNewName);
  /// Removes an image; inside a transaction or batch once that has
  /// committed, since the row that names it may be deleted there only.
  void RemoveImage(const std::string& strName);
  /// RemoveImage once no row names the image any more (the jobs of a
  /// submission share one): call it after the deletion of a row that named it.
  void ReleaseImage(const std::string& strName);
  /// Writes the image into a regular file open for writing, replacing its content.
  bool CopyImageTo(const std::string& strName, int fdOut);
  /// Size in bytes of an image file; -1 when it is missing.
  int64_t ImageSize(const std::string& strName) const;
  /// Removes every file of the image directory that is not in keep
  /// (temporary files of a cut-off write, images of deleted rows); inside a
  /// transaction or batch once that has committed.
  void RemoveImagesExcept(const std::set<std::string>& keep);

 private:
  /// Opens the batch's transaction at its first write.
  bool EnsureBatchTransaction();
  /// COMMIT, then the sync of the database when bDurable. bBatch: a COMMIT
  /// the disk refuses fails the batch (BatchFailsOn) and is not rolled back here.
  bool CommitTransaction(bool bDurable, bool bBatch = false);
  /// Whether the SQLite result is one of a disk that cannot take the batch
  /// now; the batch then fails as a whole, and its writes wait.
  bool BatchFailsOn(int nResult);
  /// A write's step, or SQL, that inside a batch is also kept to be made again.
  bool StepWrite(sqlite3_stmt* pStatement);
  bool ExecWrite(const char* szSql);
  /// The errno text, kept as ErrorCause.
  std::string SystemError(int nErrno);
  /// ErrorCause from the connection's last SQLite result.
  void NoteSqliteCause();
  bool SyncDatabase();
  bool SyncImages();
  void MarkWrite(bool bDurable);
  void RemoveImagesNow(const std::set<std::string>& keep);
  /// The bytes of an image file.
  bool ReadImage(const std::string& strName, std::string& strData);
  /// Keeps an image's bytes (or the name it is a link of) with the open batch.
  bool KeepPendingImage(const std::string& strName, const std::string& strLinkOf);
  /// Writes back the image files whose bytes a cut-off run left in the database.
  bool RestorePendingImages();
  /// Runs the action now, or after the open transaction commits (and not at all when it rolls back).
  void AfterCommit(std::function<void()> action);
  void RunAfterCommit(bool bCommitted);
  bool Exec(const char* szSql);
  /// One statement, prepared once and kept.
  bool Run(const char* szSql);
  sqlite3_stmt* Statement(const char* szSql);
  bool Fail(const std::string& strWhat);
  bool ReadJobs(sqlite3_stmt* pStatement, std::vector<CFaxJob>& jobs);
  bool SaveSetting(const char* szKey, int64_t nValue, bool bDurable = true);
  /// Starts a write: one transaction of its own outside any, else it joins.
  bool BeginWrite(bool& bOwn);
  bool EndWrite(bool bOwn, bool bOk);
  bool SyncImageDirectory();
  bool CheckStoreFiles(const std::string& strDb);
  /// After SQLite opened the database by name: the name still leads to the
  /// directory checked, and the store's files are still what they were.
  bool CheckOpenedByName(const std::string& strDb);
  std::string NewTempImageName();
  /// Creates a new file in the image directory, as CreateTempImage does.
  CUniqueFd CreateImageFile(std::string& strName);

  sqlite3* m_pDb = nullptr;
  std::map<std::string, sqlite3_stmt*> m_statements;
  std::string m_strDirectory;
  std::string m_strImageDirectory;
  CUniqueFd m_directory;
  CUniqueFd m_images;
  CLockFile m_lock;
  std::string m_strError;
  int m_nTransactionDepth = 0;
  uint64_t m_nTempCounter = 0;
  /// The write-ahead log, synced by the store itself (SQLite runs with
  /// synchronous NORMAL) so that a group that only shows progress skips the sync.
  CUniqueFd m_wal;
  bool m_bSyncs = true;
  bool m_bBatch = false;
  bool m_bBatchTransaction = false;
  /// What the current transaction (batch or not) holds.
  bool m_bDurableWrites = false;
  bool m_bImagesPublished = false;
  std::vector<std::function<void()>> m_afterCommit;
  /// Actions of committed groups that wait until their group is durable.
  std::vector<std::pair<uint64_t, std::function<void()>>> m_afterDurable;
  std::unique_ptr<CStoreSyncer> m_pSyncer;
  /// Groups committed with durable writes; the last one.
  uint64_t m_nGroup = 0;
  uint64_t m_nImagesCleared = 0;
  bool m_bPendingImages = false;
  /// Rows of pending images stay for this run: a start could not write one back, or delete them.
  bool m_bKeepPendingImages = false;
  uint64_t m_nDurableWrites = 0;
  /// Actions queued before the open unit began (a rolled-back unit drops its own).
  size_t m_nUnitActions = 0;
  std::function<void()> m_commitObserver;
  int m_nErrorCause = 0;
  /// The open batch's writes, as SQL with their values (the waiting ones
  /// first, of which m_nReplay are still to be made again in its transaction).
  std::vector<std::string> m_writes;
  size_t m_nReplay = 0;
  size_t m_nUnitWrites = 0;
  /// The batch cannot commit: later writes are only kept.
  bool m_bBatchFailed = false;
  std::string m_strBatchError;
  int m_nBatchCause = 0;
  /// What failed groups left: their writes, the actions after their commit,
  /// and whether images travel in them.
  std::vector<std::string> m_unwritten;
  std::vector<std::function<void()>> m_unwrittenActions;
  bool m_bUnwrittenImages = false;
  /// Set by a group that could not commit, cleared by the commit that takes it.
  bool m_bUnwritten = false;
};

}  // namespace faxservice
