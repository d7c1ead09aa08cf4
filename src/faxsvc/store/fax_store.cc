#include "faxsvc/store/fax_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "service_protocol/service_paths.h"
#include "service_protocol/unique_fd.h"
#include "faxsvc/store/sync_count.h"

namespace faxservice {

namespace {

constexpr int64_t kSchemaVersion = 2;
// How long the loop's connection waits for a lock the checkpoints hold.
constexpr int kBusyTimeoutMs = 10000;
// Images up to this size travel in the database until their files are synced.
constexpr int64_t kMaxPendingImageBytes = 1024 * 1024;

// What an archive's listing shows of a job, first of the job columns and in
// the order ReadSummary reads them.
const char kSummaryColumns[] =
    "id, folder, status, ext_code, ext_text, job_type, document_name, subject, submission_id, pages, size, "
    "current_page, retries, priority, device_id, device_name, original_scheduled_ms, submission_ms, scheduled_ms, "
    "transmission_start_ms, transmission_end_ms, csid, tsid, caller_id, routing_information";

// The job columns, in the order of binding and reading.
std::string JobColumns() {
  std::string str = std::string(kSummaryColumns) +
                    ", recipient_number, recipient_name, note, receipt_address, receipt_type, "
                    "group_broadcast_receipts, image";
  for (int i = 0; i < kSenderFieldCount; ++i) str += std::string(", sender_") + kSenderFieldNames[i];
  return str;
}

std::string JobColumnDefinitions() {
  std::string str =
      "id INTEGER PRIMARY KEY, folder INTEGER NOT NULL, status INTEGER, ext_code INTEGER, ext_text TEXT, "
      "job_type INTEGER, recipient_number TEXT, recipient_name TEXT, document_name TEXT, subject TEXT, note TEXT, "
      "receipt_address TEXT, submission_id INTEGER, pages INTEGER, size INTEGER, current_page INTEGER, "
      "retries INTEGER, priority INTEGER, receipt_type INTEGER, device_id INTEGER, device_name TEXT, "
      "original_scheduled_ms INTEGER, submission_ms INTEGER, scheduled_ms INTEGER, transmission_start_ms INTEGER, "
      "transmission_end_ms INTEGER, csid TEXT, tsid TEXT, caller_id TEXT, routing_information TEXT, "
      "group_broadcast_receipts INTEGER, image TEXT";
  for (int i = 0; i < kSenderFieldCount; ++i) str += std::string(", sender_") + kSenderFieldNames[i] + " TEXT";
  return str;
}

int JobColumnCount() { return 32 + kSenderFieldCount; }

// The texts outlive the statement's step (its use resets the bindings), so
// SQLite need not copy them.
void BindText(sqlite3_stmt* p, int& n, const std::string& str) {
  sqlite3_bind_text(p, n++, str.data(), static_cast<int>(str.size()), SQLITE_STATIC);
}
void BindInt(sqlite3_stmt* p, int& n, int64_t v) { sqlite3_bind_int64(p, n++, v); }

void BindJob(sqlite3_stmt* p, const CFaxJob& job) {
  int n = 1;
  BindInt(p, n, static_cast<int64_t>(job.m_nId));
  BindInt(p, n, static_cast<int32_t>(job.m_eFolder));
  BindInt(p, n, job.m_nStatus);
  BindInt(p, n, job.m_nExtendedStatusCode);
  BindText(p, n, job.m_strExtendedStatus);
  BindInt(p, n, job.m_nJobType);
  BindText(p, n, job.m_strDocumentName);
  BindText(p, n, job.m_strSubject);
  BindInt(p, n, static_cast<int64_t>(job.m_nSubmissionId));
  BindInt(p, n, job.m_nPages);
  BindInt(p, n, job.m_nSize);
  BindInt(p, n, job.m_nCurrentPage);
  BindInt(p, n, job.m_nRetries);
  BindInt(p, n, job.m_nPriority);
  BindInt(p, n, job.m_nDeviceId);
  BindText(p, n, job.m_strDeviceName);
  BindInt(p, n, job.m_nOriginalScheduledTimeMs);
  BindInt(p, n, job.m_nSubmissionTimeMs);
  BindInt(p, n, job.m_nScheduledTimeMs);
  BindInt(p, n, job.m_nTransmissionStartMs);
  BindInt(p, n, job.m_nTransmissionEndMs);
  BindText(p, n, job.m_strCSID);
  BindText(p, n, job.m_strTSID);
  BindText(p, n, job.m_strCallerId);
  BindText(p, n, job.m_strRoutingInformation);
  BindText(p, n, job.m_strRecipientNumber);
  BindText(p, n, job.m_strRecipientName);
  BindText(p, n, job.m_strNote);
  BindText(p, n, job.m_strReceiptAddress);
  BindInt(p, n, job.m_nReceiptType);
  BindInt(p, n, job.m_bGroupBroadcastReceipts ? 1 : 0);
  BindText(p, n, job.m_strImage);
  for (const std::string& str : job.m_strSender) BindText(p, n, str);
}

std::string ColumnText(sqlite3_stmt* p, int& n) {
  const unsigned char* sz = sqlite3_column_text(p, n);
  int nBytes = sqlite3_column_bytes(p, n);
  ++n;
  return sz != nullptr ? std::string(reinterpret_cast<const char*>(sz), static_cast<size_t>(nBytes)) : std::string();
}
int64_t ColumnInt(sqlite3_stmt* p, int& n) { return sqlite3_column_int64(p, n++); }
int32_t ColumnInt32(sqlite3_stmt* p, int& n) { return static_cast<int32_t>(sqlite3_column_int64(p, n++)); }

// Reads the summary columns from column n on.
CFaxJob ReadSummary(sqlite3_stmt* p, int& n) {
  CFaxJob job;
  job.m_nId = static_cast<uint64_t>(ColumnInt(p, n));
  job.m_eFolder = static_cast<EFolder>(ColumnInt32(p, n));
  job.m_nStatus = ColumnInt32(p, n);
  job.m_nExtendedStatusCode = ColumnInt32(p, n);
  job.m_strExtendedStatus = ColumnText(p, n);
  job.m_nJobType = ColumnInt32(p, n);
  job.m_strDocumentName = ColumnText(p, n);
  job.m_strSubject = ColumnText(p, n);
  job.m_nSubmissionId = static_cast<uint64_t>(ColumnInt(p, n));
  job.m_nPages = ColumnInt32(p, n);
  job.m_nSize = ColumnInt32(p, n);
  job.m_nCurrentPage = ColumnInt32(p, n);
  job.m_nRetries = ColumnInt32(p, n);
  job.m_nPriority = ColumnInt32(p, n);
  job.m_nDeviceId = ColumnInt32(p, n);
  job.m_strDeviceName = ColumnText(p, n);
  job.m_nOriginalScheduledTimeMs = ColumnInt(p, n);
  job.m_nSubmissionTimeMs = ColumnInt(p, n);
  job.m_nScheduledTimeMs = ColumnInt(p, n);
  job.m_nTransmissionStartMs = ColumnInt(p, n);
  job.m_nTransmissionEndMs = ColumnInt(p, n);
  job.m_strCSID = ColumnText(p, n);
  job.m_strTSID = ColumnText(p, n);
  job.m_strCallerId = ColumnText(p, n);
  job.m_strRoutingInformation = ColumnText(p, n);
  return job;
}

CFaxJob ReadJob(sqlite3_stmt* p) {
  int n = 0;
  CFaxJob job = ReadSummary(p, n);
  job.m_strRecipientNumber = ColumnText(p, n);
  job.m_strRecipientName = ColumnText(p, n);
  job.m_strNote = ColumnText(p, n);
  job.m_strReceiptAddress = ColumnText(p, n);
  job.m_nReceiptType = ColumnInt32(p, n);
  job.m_bGroupBroadcastReceipts = ColumnInt(p, n) != 0;
  job.m_strImage = ColumnText(p, n);
  for (std::string& str : job.m_strSender) str = ColumnText(p, n);
  return job;
}

// Statements are reset when they leave scope, so a failed step never leaves one busy.
class CStatementUse {
 public:
  explicit CStatementUse(sqlite3_stmt* p) : m_p(p) {}
  ~CStatementUse() {
    if (m_p != nullptr) {
      sqlite3_reset(m_p);
      sqlite3_clear_bindings(m_p);
    }
  }
  CStatementUse(const CStatementUse&) = delete;
  CStatementUse& operator=(const CStatementUse&) = delete;

 private:
  sqlite3_stmt* m_p;
};

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t nWritten = write(fd, p, n);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += nWritten;
    n -= static_cast<size_t>(nWritten);
  }
  return true;
}

bool IsTemporaryName(const std::string& strName) { return strName.rfind(".tmp-", 0) == 0; }

// Image names come from the service and its rows; one that would leave the
// image directory is refused rather than resolved.
bool IsPlainName(const std::string& strName) {
  return !strName.empty() && strName != "." && strName != ".." && strName.find('/') == std::string::npos;
}

}  // namespace

CFaxStore::~CFaxStore() { Close(); }

std::string CFaxStore::SystemError(int nErrno) {
  m_nErrorCause = nErrno;
  return std::strerror(nErrno);
}

void CFaxStore::NoteSqliteCause() {
  m_nErrorCause = 0;
  if (m_pDb == nullptr) return;
  switch (sqlite3_extended_errcode(m_pDb) & 0xFF) {
    case SQLITE_FULL: m_nErrorCause = ENOSPC; break;
    case SQLITE_IOERR: {
      int nErrno = sqlite3_system_errno(m_pDb);
      m_nErrorCause = nErrno == ENOSPC || nErrno == EDQUOT ? ENOSPC : nErrno == EACCES || nErrno == EPERM ? EACCES : EIO;
      break;
    }
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: m_nErrorCause = EACCES; break;
    default: break;
  }
}

bool CFaxStore::Fail(const std::string& strWhat) {
  NoteSqliteCause();
  m_strError = strWhat;
  if (m_pDb != nullptr && sqlite3_errcode(m_pDb) != SQLITE_OK) m_strError += ": " + std::string(sqlite3_errmsg(m_pDb));
  return false;
}

bool CFaxStore::Exec(const char* szSql) {
  char* szError = nullptr;
  if (sqlite3_exec(m_pDb, szSql, nullptr, nullptr, &szError) != SQLITE_OK) {
    NoteSqliteCause();
    m_strError = std::string("store: ") + (szError != nullptr ? szError : "unknown error") + " in: " + szSql;
    sqlite3_free(szError);
    return false;
  }
  return true;
}

bool CFaxStore::Run(const char* szSql) {
  sqlite3_stmt* p = Statement(szSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  int nResult = sqlite3_step(p);
  if (nResult == SQLITE_DONE || nResult == SQLITE_ROW) return true;
  NoteSqliteCause();
  m_strError = std::string("store: ") + sqlite3_errmsg(m_pDb) + " in: " + szSql;
  return false;
}

sqlite3_stmt* CFaxStore::Statement(const char* szSql) {
  auto it = m_statements.find(szSql);
  if (it != m_statements.end()) return it->second;
  sqlite3_stmt* p = nullptr;
  if (sqlite3_prepare_v2(m_pDb, szSql, -1, &p, nullptr) != SQLITE_OK) {
    Fail(std::string("store: cannot prepare ") + szSql);
    return nullptr;
  }
  m_statements.emplace(szSql, p);
  return p;
}

bool CFaxStore::CheckStoreFiles(const std::string& strDb) {
  for (const char* szSuffix : {"", "-wal", "-shm", "-journal"}) {
    std::string strName = std::string("faxsvc.db") + szSuffix;
    struct stat info;
    if (fstatat(m_directory.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      m_strError = "cannot open the store " + strDb + szSuffix + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode)) {
      m_strError = "the store " + strDb + szSuffix + " is " +
                   (S_ISLNK(info.st_mode) ? "a symbolic link" : "no regular file") + "; the service does not use it";
      return false;
    }
    if (info.st_uid != getuid() || info.st_nlink != 1) {
      m_strError = "the store " + strDb + szSuffix + " belongs to " + UserText(info.st_uid) +
                   (info.st_nlink != 1 ? " and has other names" : "") + "; the service does not use it";
      return false;
    }
  }
  return true;
}

bool CFaxStore::CheckOpenedByName(const std::string& strDb) {
  struct stat named, opened;
  if (stat(m_strDirectory.c_str(), &named) != 0 || fstat(m_directory.Get(), &opened) != 0 ||
      named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    m_strError = "state directory " + m_strDirectory + " was replaced while the store opened";
    return false;
  }
  return CheckStoreFiles(strDb);
}

bool CFaxStore::Open(const std::string& strDirectory) {
  Close();
  m_strDirectory = strDirectory;
  m_strImageDirectory = strDirectory + "/images";
  std::string strError;
  // Everything below goes through these descriptors, so the directories
  // checked are the ones written, whatever happens to their names.
  m_directory = OpenPrivateDirectory(AT_FDCWD, strDirectory, "state directory " + strDirectory, strError);
  if (!m_directory.IsValid()) {
    m_strError = strError;
    return false;
  }
  if (faccessat(m_directory.Get(), ".", R_OK | W_OK | X_OK, 0) != 0) {
    m_strError = "state directory " + strDirectory + " is not readable and writable: " + std::strerror(errno);
    Close();
    return false;
  }
  if (!m_lock.AcquireAt(m_directory.Get(), "faxsvc.lock", strDirectory + "/faxsvc.lock", strError)) {
    m_strError = "cannot use the state directory " + strDirectory + ": " + strError;
    Close();
    return false;
  }
  if (mkdirat(m_directory.Get(), "images", 0700) != 0 && errno != EEXIST) {
    m_strError = "image directory " + m_strImageDirectory + ": " + std::strerror(errno);
    Close();
    return false;
  }
  m_images = OpenPrivateDirectory(m_directory.Get(), "images", "image directory " + m_strImageDirectory, strError);
  if (!m_images.IsValid()) {
    m_strError = strError;
    Close();
    return false;
  }
  std::string strDb = strDirectory + "/faxsvc.db";
  if (!CheckStoreFiles(strDb)) {
    Close();
    return false;
  }
  // SQLite opens by name, so the database is made here, exclusively, and
  // SQLite only ever opens the file this directory holds.
  CUniqueFd created(openat(m_directory.Get(), "faxsvc.db", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!created.IsValid() && errno != EEXIST) {
    m_strError = "cannot create the store " + strDb + ": " + std::strerror(errno);
    Close();
    return false;
  }
  created.Reset();
  if (sqlite3_open_v2(strDb.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountingVfs()) != SQLITE_OK) {
    Fail("cannot open the store " + strDb);
    Close();
    return false;
  }
  // A folder move that was answered must survive a power cut too. SQLite
  // itself does not sync at a commit (NORMAL); the store syncs the log after
  // each commit that holds more than progress, which is what FULL would do.
  // A page cache of 1 MiB (SQLite's default is 2): the service reads a
  // folder once per listing and a job by its key, and the operating system
  // caches the file anyway; the memory is the service's whole budget for
  // a large Outbox.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec(m_bSyncs ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF") ||
      !Exec("PRAGMA cache_size=-1024")) {
    m_strError = "cannot open the store " + strDb + ": " + m_strError;
    Close();
    return false;
  }
  if (!CheckOpenedByName(strDb)) {
    Close();
    return false;
  }
  // The log and its index stay when the store closes (a checkpoint empties
  // the log): a start on a full disk then needs no room to open the store.
  int nPersist = 1;
  sqlite3_file_control(m_pDb, "main", SQLITE_FCNTL_PERSIST_WAL, &nPersist);
  std::string strSchema = "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                          "CREATE TABLE IF NOT EXISTS devices(id INTEGER PRIMARY KEY, position INTEGER NOT NULL, "
                          "name TEXT, line TEXT, tsid TEXT, csid TEXT, description TEXT, receive_mode INTEGER, "
                          "send_enabled INTEGER, rings INTEGER);"
                          "CREATE TABLE IF NOT EXISTS jobs(" +
                          JobColumnDefinitions() +
                          ");"
                          "CREATE INDEX IF NOT EXISTS jobs_by_folder ON jobs(folder, id);"
                          // Images of groups whose files are not synced yet: their bytes, or the
                          // image a link names, with the group that wrote them.
                          "CREATE TABLE IF NOT EXISTS pending_images(name TEXT PRIMARY KEY, data BLOB, "
                          "link_of TEXT, grp INTEGER NOT NULL);";
  if (!Exec(strSchema.c_str())) {
    m_strError = "cannot open the store " + strDb + ": " + m_strError;
    Close();
    return false;
  }
  sqlite3_stmt* p = Statement("SELECT value FROM settings WHERE key = 'schema_version'");
  if (p == nullptr) return false;
  int64_t nVersion = 0;
  {
    CStatementUse use(p);
    if (sqlite3_step(p) == SQLITE_ROW) nVersion = sqlite3_column_int64(p, 0);
  }
  // Version 1 gave every job of a submission an image file (a link) of its
  // own; from version 2 they name one file, removed with the last row that
  // names it, and the index finds those rows. A version 1 store is valid as
  // it is once it has the index. A later version is not read at all.
  if (nVersion < 0 || nVersion > kSchemaVersion) {
    m_strError = "the store " + strDb + " has schema version " + std::to_string(nVersion) + "; this service reads version " +
                 std::to_string(kSchemaVersion);
    Close();
    return false;
  }
  if (nVersion < kSchemaVersion) {
    bool bOk = Begin() && Exec("CREATE INDEX IF NOT EXISTS jobs_by_image ON jobs(image)");
    if (bOk) MarkWrite(true);
    bOk = bOk && SaveSetting("schema_version", kSchemaVersion) && Commit();
    if (!bOk) {
      Rollback();
      m_strError = "cannot bring the store " + strDb + " from schema version " + std::to_string(nVersion) +
                   " to version " + std::to_string(kSchemaVersion) + ": " + m_strError;
      Close();
      return false;
    }
  }
  if (nVersion != 0 && !RestorePendingImages()) {
    Close();
    return false;
  }
  return true;
}

void CFaxStore::Close() {
  if (m_pDb != nullptr && m_pSyncer != nullptr) sqlite3_wal_hook(m_pDb, nullptr, nullptr);
  m_pSyncer.reset();
  m_afterDurable.clear();
  if (m_pDb != nullptr && sqlite3_get_autocommit(m_pDb) == 0) Run("ROLLBACK");
  for (auto& entry : m_statements) sqlite3_finalize(entry.second);
  m_statements.clear();
  if (m_pDb != nullptr) sqlite3_close(m_pDb);
  m_pDb = nullptr;
  m_nTransactionDepth = 0;
  m_bBatch = m_bBatchTransaction = false;
  m_afterCommit.clear();
  m_writes.clear();
  m_unwritten.clear();
  m_unwrittenActions.clear();
  m_nReplay = 0;
  m_bUnwritten = m_bUnwrittenImages = m_bBatchFailed = m_bKeepPendingImages = false;
  m_wal.Reset();
  m_images.Reset();
  m_directory.Reset();
  m_lock = CLockFile();
}

bool CFaxStore::Begin() {
  if (m_nTransactionDepth++ > 0) return true;
  m_nUnitActions = m_afterCommit.size();
  if (m_bBatch) {
    // A unit inside the batch: its failure rolls back the unit, not the batch.
    m_nUnitWrites = m_writes.size();
    if (EnsureBatchTransaction() && (m_bBatchFailed || Run("SAVEPOINT unit"))) return true;
    if (BatchFailsOn(sqlite3_extended_errcode(m_pDb))) return true;
  } else if (Run("BEGIN IMMEDIATE")) {
    m_bDurableWrites = false;
    return true;
  }
  m_nTransactionDepth = 0;
  return false;
}

bool CFaxStore::Commit() {
  if (m_nTransactionDepth == 0) return true;
  if (--m_nTransactionDepth > 0) return true;
  if (m_bBatch) {
    if (m_bBatchFailed || Run("RELEASE unit") || BatchFailsOn(sqlite3_extended_errcode(m_pDb))) return true;
    std::string strError = m_strError;
    Rollback();
    m_strError = strError;
    return false;
  }
  bool bOk = CommitTransaction(m_bDurableWrites);
  RunAfterCommit(bOk);
  return bOk;
}

void CFaxStore::Rollback() {
  if (m_nTransactionDepth == 0) return;
  m_nTransactionDepth = 0;
  // What the unit meant to remove stays: its rows stay too.
  m_afterCommit.resize(m_nUnitActions);
  if (m_bBatch) {
    m_writes.resize(m_nUnitWrites);
    if (m_bBatchFailed) return;
  }
  // What made the caller roll back stays the error.
  std::string strError = m_strError;
  int nCause = m_nErrorCause;
  if (m_bBatch) {
    Run("ROLLBACK TO unit");
    Run("RELEASE unit");
  } else if (sqlite3_get_autocommit(m_pDb) == 0) {
    Run("ROLLBACK");
  }
  m_strError = strError;
  m_nErrorCause = nCause;
}

void CFaxStore::AfterCommit(std::function<void()> action) {
  if (m_bBatch || m_nTransactionDepth > 0) m_afterCommit.push_back(std::move(action));
  else action();
}

void CFaxStore::RunAfterCommit(bool bCommitted) {
  std::vector<std::function<void()>> actions;
  actions.swap(m_afterCommit);
  // After a failed commit the rows still name the images; removing nothing
  // is safe, the next start removes what no row names.
  if (bCommitted)
    for (auto& action : actions) action();
}

void CFaxStore::OpenBatch() {
  if (m_bBatch || m_pDb == nullptr) return;
  m_bBatch = true;
  m_bBatchFailed = false;
  // The changes of groups that could not commit come first, in their order,
  // and with them what was to follow their commit.
  m_writes = std::move(m_unwritten);
  m_unwritten.clear();
  m_nReplay = m_writes.size();
  m_afterCommit = std::move(m_unwrittenActions);
  m_unwrittenActions.clear();
  if (m_bUnwrittenImages) m_bPendingImages = true;
}

bool CFaxStore::EnsureBatchTransaction() {
  if (m_bBatchTransaction || m_bBatchFailed) return true;
  if (!Run("BEGIN IMMEDIATE")) return BatchFailsOn(sqlite3_extended_errcode(m_pDb));
  m_bBatchTransaction = true;
  m_bDurableWrites = false;
  m_bImagesPublished = false;
  if (m_nReplay == 0) return true;
  size_t nReplay = m_nReplay;
  m_nReplay = 0;
  for (size_t i = 0; i < nReplay && !m_bBatchFailed; ++i) {
    char* szError = nullptr;
    int nResult = sqlite3_exec(m_pDb, m_writes[i].c_str(), nullptr, nullptr, &szError);
    sqlite3_free(szError);
    if (nResult != SQLITE_OK && !BatchFailsOn(nResult)) {
      // Written once already, so it cannot be wrong now; a store that says
      // so is damaged, and the start's checks are the place to find out.
      Fail("store: cannot write again a change that waited");
      BatchFailsOn(SQLITE_CORRUPT);
    }
  }
  // Whoever reads the store after this reads those changes, which are not durable yet.
  MarkWrite(true);
  return true;
}

bool CFaxStore::BatchFailsOn(int nResult) {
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
    NoteSqliteCause();
    if (m_pDb != nullptr) m_strBatchError = std::string("store: ") + sqlite3_errmsg(m_pDb);
    m_nBatchCause = m_nErrorCause;
  }
  return true;
}

bool CFaxStore::StepWrite(sqlite3_stmt* p) {
  if (!m_bBatch) return sqlite3_step(p) == SQLITE_DONE;
  // The write as text with its values, to be made again should the batch not commit.
  char* szSql = sqlite3_expanded_sql(p);
  if (szSql == nullptr) return false;
  m_writes.emplace_back(szSql);
  sqlite3_free(szSql);
  if (m_bBatchFailed) return true;
  int nResult = sqlite3_step(p);
  if (nResult == SQLITE_DONE || BatchFailsOn(sqlite3_extended_errcode(m_pDb))) return true;
  m_writes.pop_back();
  return false;
}

bool CFaxStore::ExecWrite(const char* szSql) {
  if (!m_bBatch) return Exec(szSql);
  m_writes.emplace_back(szSql);
  if (m_bBatchFailed) return true;
  if (Exec(szSql) || BatchFailsOn(sqlite3_extended_errcode(m_pDb))) return true;
  m_writes.pop_back();
  return false;
}

bool CFaxStore::CommitBatch(uint64_t* pnGroup, ESync eSync) {
  if (pnGroup != nullptr) *pnGroup = 0;
  if (!m_bBatch) return true;
  // A unit still open here is a unit that never finished: it does not commit.
  Rollback();
  m_bBatch = false;
  bool bOk = true;
  bool bDurable = m_bBatchTransaction && m_bDurableWrites;
  // Changes that waited are tried again in every batch, whether or not it wrote anything itself.
  if (m_nReplay > 0 && EnsureBatchTransaction()) bDurable = true;
  if (m_bBatchTransaction && !m_bBatchFailed && sqlite3_get_autocommit(m_pDb) != 0) {
    // SQLite itself rolled the transaction back on a failed write.
    BatchFailsOn(sqlite3_extended_errcode(m_pDb) != SQLITE_OK ? sqlite3_extended_errcode(m_pDb) : SQLITE_IOERR);
  }
  if (m_bBatchTransaction && !m_bBatchFailed) {
    m_bBatchTransaction = false;
    // The images the rows name are on disk before the rows can be (those
    // whose bytes travel with the rows need not be).
    bOk = !m_bImagesPublished || SyncImages();
    if (bOk) {
      bOk = CommitTransaction(bDurable && m_pSyncer == nullptr, true);
    } else {
      Run("ROLLBACK");
    }
  }
  if (m_bBatchFailed) {
    // Nothing of the group is lost: it waits in memory with what was to
    // follow its commit, and the next batch writes it first. What anybody
    // hears of it waits for the group, which keeps its number.
    if (m_bBatchTransaction && sqlite3_get_autocommit(m_pDb) == 0) Run("ROLLBACK");
    m_bBatchTransaction = false;
    m_unwritten = std::move(m_writes);
    m_writes.clear();
    m_unwrittenActions = std::move(m_afterCommit);
    m_afterCommit.clear();
    m_bUnwrittenImages = m_bPendingImages;
    m_bPendingImages = false;
    m_nErrorCause = m_nBatchCause;
    m_strError = m_strBatchError;
    m_bUnwritten = true;
    if (pnGroup != nullptr) *pnGroup = m_nGroup + 1;
    return false;
  }
  m_writes.clear();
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
      std::vector<std::function<void()>> actions;
      actions.swap(m_afterCommit);
      for (auto& action : actions) m_afterDurable.emplace_back(m_nGroup, std::move(action));
    }
  }
  // Groups that wait for a delayed sync go now when somebody is answered.
  if (bOk && !bDurable && m_pSyncer != nullptr && eSync != ESync::kLater && m_pSyncer->DurableGroup() < m_nGroup) {
    if (eSync == ESync::kHere) m_pSyncer->SyncHere(m_nGroup);
    m_pSyncer->Request(m_nGroup, false);
  }
  m_bPendingImages = false;
  RunAfterCommit(bOk);
  return bOk;
}

bool CFaxStore::StartSyncer(std::chrono::milliseconds idleCheckpoint) {
  if (!m_bSyncs || m_pDb == nullptr) return true;
  if (!SyncDatabase()) return false;
  // The checkpoints get a connection of their own, opened by name as the
  // loop's is, and checked the same way.
  std::string strDb = m_strDirectory + "/faxsvc.db";
  sqlite3* pCheckpoints = nullptr;
  if (sqlite3_open_v2(strDb.c_str(), &pCheckpoints, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountingVfs()) != SQLITE_OK) {
    m_strError = "cannot open the store " + strDb + " for its checkpoints: " + sqlite3_errmsg(pCheckpoints);
    sqlite3_close(pCheckpoints);
    return false;
  }
  // A connection learns that the database is in WAL mode only when it first
  // reads it; until then its checkpoints do nothing and say nothing.
  char* szError = nullptr;
  if (sqlite3_exec(pCheckpoints, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &szError) != SQLITE_OK) {
    m_strError = "cannot read the store " + strDb + " for its checkpoints: " + (szError != nullptr ? szError : "");
    sqlite3_free(szError);
    sqlite3_close(pCheckpoints);
    return false;
  }
  if (!CheckOpenedByName(strDb)) {
    sqlite3_close(pCheckpoints);
    return false;
  }
  // A checkpoint that starts the log over holds the write lock for a moment:
  // the loop waits for it rather than fail its commit, and it waits for the
  // loop's transaction to end.
  sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs);
  sqlite3_busy_timeout(pCheckpoints, kBusyTimeoutMs);
  m_pSyncer = std::make_unique<CStoreSyncer>(m_wal.Get(), m_images.Get(), pCheckpoints, idleCheckpoint);
  m_nGroup = 0;
  // The checkpoints leave the loop too: each commit tells the syncer how
  // long the log is, and it checkpoints past the bound and when idle.
  sqlite3_wal_hook(
      m_pDb,
      [](void* pSyncer, sqlite3*, const char*, int nPages) {
        static_cast<CStoreSyncer*>(pSyncer)->OnLogWritten(nPages);
        return SQLITE_OK;
      },
      m_pSyncer.get());
  return true;
}

bool CFaxStore::OnSyncs() {
  if (m_pSyncer == nullptr) return true;
  std::string strError = m_pSyncer->Error();
  if (!strError.empty()) {
    m_strError = strError;
    return false;
  }
  uint64_t nDurable = m_pSyncer->DurableGroup();
  size_t nDone = 0;
  while (nDone < m_afterDurable.size() && m_afterDurable[nDone].first <= nDurable) m_afterDurable[nDone++].second();
  m_afterDurable.erase(m_afterDurable.begin(), m_afterDurable.begin() + static_cast<ptrdiff_t>(nDone));
  uint64_t nImages = std::min(nDurable, m_pSyncer->ImagesDurableGroup());
  if (nImages > m_nImagesCleared && m_bBatch && !m_bKeepPendingImages) {
    // Their files are on disk now; a crash before this commits only writes them again.
    sqlite3_stmt* p = Statement("DELETE FROM pending_images WHERE grp <= ?");
    if (p == nullptr || !EnsureBatchTransaction()) return false;
    CStatementUse use(p);
    sqlite3_bind_int64(p, 1, static_cast<int64_t>(nImages));
    if (!StepWrite(p)) return Fail("store: cannot clear the synced images");
    m_nImagesCleared = nImages;
  }
  return true;
}

bool CFaxStore::ReadImage(const std::string& strName, std::string& strData) {
  CUniqueFd in(openat(m_images.Get(), strName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!in.IsValid() || fstat(in.Get(), &info) != 0) {
    m_strError = "cannot read " + ImagePath(strName) + ": " + std::strerror(errno);
    return false;
  }
  strData.resize(static_cast<size_t>(info.st_size));
  size_t nDone = 0;
  while (nDone < strData.size()) {
    ssize_t n = read(in.Get(), &strData[nDone], strData.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_strError = "cannot read " + ImagePath(strName) + ": " + (n < 0 ? std::strerror(errno) : "it is cut short");
      return false;
    }
    nDone += static_cast<size_t>(n);
  }
  return true;
}

bool CFaxStore::KeepPendingImage(const std::string& strName, const std::string& strLinkOf) {
  std::string strData;
  if (strLinkOf.empty() && !ReadImage(strName, strData)) return false;
  sqlite3_stmt* p = Statement("INSERT OR REPLACE INTO pending_images(name, data, link_of, grp) VALUES(?, ?, ?, ?)");
  if (p == nullptr || !EnsureBatchTransaction()) return false;
  CStatementUse use(p);
  sqlite3_bind_text(p, 1, strName.data(), static_cast<int>(strName.size()), SQLITE_STATIC);
  if (strLinkOf.empty()) {
    sqlite3_bind_blob(p, 2, strData.data(), static_cast<int>(strData.size()), SQLITE_STATIC);
    sqlite3_bind_null(p, 3);
  } else {
    sqlite3_bind_null(p, 2);
    sqlite3_bind_text(p, 3, strLinkOf.data(), static_cast<int>(strLinkOf.size()), SQLITE_TRANSIENT);
  }
  sqlite3_bind_int64(p, 4, static_cast<int64_t>(m_nGroup + 1));
  if (!StepWrite(p)) return Fail("store: cannot keep image " + strName);
  MarkWrite(true);
  m_bPendingImages = true;
  return true;
}

bool CFaxStore::RestorePendingImages() {
  sqlite3_stmt* p = Statement("SELECT name, data, link_of FROM pending_images ORDER BY link_of IS NOT NULL");
  if (p == nullptr) return false;
  bool bAny = false;
  // A disk without room for an image that is missing: the start goes on (the
  // store is read as it is, and its images that are there are served), and
  // the rows stay for the next start to write the image back.
  auto NoRoom = [this] { return m_nErrorCause == ENOSPC || m_nErrorCause == EDQUOT; };
  {
    CStatementUse use(p);
    int nResult;
    while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
      bAny = true;
      int n = 0;
      std::string strName = ColumnText(p, n);
      if (!IsPlainName(strName)) {
        m_strError = "the store names a pending image \"" + strName + "\" outside the image directory";
        return false;
      }
      if (sqlite3_column_type(p, 2) == SQLITE_NULL) {
        const char* pData = static_cast<const char*>(sqlite3_column_blob(p, 1));
        size_t nData = static_cast<size_t>(sqlite3_column_bytes(p, 1));
        // A killed service leaves its files whole (only a power cut loses
        // them): such a file needs no writing, which a full disk would refuse.
        std::string strHeld;
        if (ReadImage(strName, strHeld) && strHeld.size() == nData && std::memcmp(strHeld.data(), pData, nData) == 0)
          continue;
        // The file may be missing or cut short: it is written again, whole,
        // under a new name that nothing else can have made, then renamed.
        std::string strTemp;
        CUniqueFd out = CreateImageFile(strTemp);
        bool bWritten = out.IsValid() && WriteAll(out.Get(), pData != nullptr ? pData : "", nData) &&
                        renameat(m_images.Get(), strTemp.c_str(), m_images.Get(), strName.c_str()) == 0;
        if (!bWritten) {
          m_strError = "cannot write back the image " + ImagePath(strName) + ": " + SystemError(errno);
          if (!strTemp.empty()) unlinkat(m_images.Get(), strTemp.c_str(), 0);
          if (!NoRoom()) return false;
          m_bKeepPendingImages = true;
        }
      } else {
        n = 2;
        std::string strLinkOf = ColumnText(p, n);
        struct stat info;
        if (!IsPlainName(strLinkOf)) {
          m_strError = "the store names a pending image \"" + strLinkOf + "\" outside the image directory";
          return false;
        }
        if (fstatat(m_images.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
            linkat(m_images.Get(), strLinkOf.c_str(), m_images.Get(), strName.c_str(), 0) != 0) {
          m_strError = "cannot write back the image " + ImagePath(strName) + ": " + SystemError(errno);
          if (!NoRoom()) return false;
          m_bKeepPendingImages = true;
        }
      }
    }
    if (nResult != SQLITE_DONE) return Fail("store: cannot read the pending images");
  }
  if (!bAny) return true;
  if (!SyncImages()) return false;
  // The rows of images not written back stay, and so, for this run, do all
  // (the clearing of synced groups goes by group numbers, which start again).
  if (m_bKeepPendingImages) return true;
  bool bOwn = false;
  if (!BeginWrite(bOwn)) return false;
  bool bOk = Exec("DELETE FROM pending_images");
  if (bOk) MarkWrite(true);
  if (EndWrite(bOwn, bOk)) return true;
  // The files are whole and synced, so rows that stay only cost room; a
  // store that cannot take the deletion now is still read.
  if (m_nErrorCause == 0) return false;
  m_bKeepPendingImages = true;
  return true;
}

bool CFaxStore::CommitTransaction(bool bDurable, bool bBatch) {
  if (!Run("COMMIT")) {
    if (bBatch && BatchFailsOn(sqlite3_extended_errcode(m_pDb))) return false;
    // SQLite may have rolled back already (a full disk does): what failed is the COMMIT's.
    std::string strError = m_strError;
    int nCause = m_nErrorCause;
    if (sqlite3_get_autocommit(m_pDb) == 0) Run("ROLLBACK");
    m_strError = strError;
    m_nErrorCause = nCause;
    return false;
  }
  bool bOk = !bDurable || SyncDatabase();
  if (m_pSyncer != nullptr) m_pSyncer->WaitWhileRestarting();
  if (m_commitObserver) m_commitObserver();
  return bOk;
}

bool CFaxStore::SyncDatabase() {
  if (!m_bSyncs) return true;
  if (!m_wal.IsValid()) {
    std::string strWal = m_strDirectory + "/faxsvc.db-wal";
    m_wal.Reset(openat(m_directory.Get(), "faxsvc.db-wal", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_wal.IsValid()) {
      m_strError = "cannot open " + strWal + ": " + SystemError(errno);
      return false;
    }
  }
  if (CountedFdatasync(m_wal.Get()) != 0) {
    m_strError = "cannot sync the store's log: " + SystemError(errno);
    return false;
  }
  return true;
}

bool CFaxStore::SyncImages() {
  if (!m_bSyncs) return true;
  // One sync for every image of the batch and the directory entries that name them.
  if (CountedSyncfs(m_images.Get()) != 0) {
    m_strError = "cannot sync the images: " + SystemError(errno);
    return false;
  }
  return true;
}

void CFaxStore::MarkWrite(bool bDurable) {
  if (!bDurable) return;
  m_bDurableWrites = true;
  ++m_nDurableWrites;
}

bool CFaxStore::BeginWrite(bool& bOwn) {
  // A write outside any transaction gets one of its own, with its sync.
  bOwn = m_nTransactionDepth == 0 && !m_bBatch;
  if (bOwn) return Begin();
  return !m_bBatch || EnsureBatchTransaction();
}

bool CFaxStore::EndWrite(bool bOwn, bool bOk) {
  if (!bOwn) return bOk;
  if (!bOk) {
    std::string strError = m_strError;
    int nCause = m_nErrorCause;
    Rollback();
    m_strError = strError;
    m_nErrorCause = nCause;
    return false;
  }
  return Commit();
}

bool CFaxStore::SaveSetting(const char* szKey, int64_t nValue, bool bDurable) {
  sqlite3_stmt* p = Statement("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  if (p == nullptr) return false;
  bool bOwn = false;
  if (!BeginWrite(bOwn)) return false;
  bool bOk;
  {
    CStatementUse use(p);
    sqlite3_bind_text(p, 1, szKey, -1, SQLITE_STATIC);
    sqlite3_bind_int64(p, 2, nValue);
    bOk = StepWrite(p) || Fail(std::string("store: cannot save setting ") + szKey);
  }
  if (bOk) MarkWrite(bDurable);
  return EndWrite(bOwn, bOk);
}

bool CFaxStore::LoadSettings(CStoreSettings& settings) {
  sqlite3_stmt* p = Statement("SELECT key, value FROM settings");
  if (p == nullptr) return false;
  CStatementUse use(p);
  settings = CStoreSettings();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    // A damaged store may hold a row without a key: it is no setting.
    int n = 0;
    std::string strKey = ColumnText(p, n);
    int64_t nValue = ColumnInt(p, n);
    if (strKey == "next_id") settings.m_nNextId = static_cast<uint64_t>(nValue);
    else if (strKey == "retries") settings.m_nRetries = static_cast<int32_t>(nValue);
    else if (strKey == "retry_delay") settings.m_nRetryDelay = static_cast<int32_t>(nValue);
    else if (strKey == "devices_saved") settings.m_bDevicesSaved = nValue != 0;
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read the settings");
  return true;
}

bool CFaxStore::SaveNextId(uint64_t nNextId, bool bDurable) {
  return SaveSetting("next_id", static_cast<int64_t>(nNextId), bDurable);
}

bool CFaxStore::SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
  if (!Begin()) return false;
  if (!SaveSetting("retries", nRetries) || !SaveSetting("retry_delay", nRetryDelay)) {
    Rollback();
    return false;
  }
  return Commit();
}

bool CFaxStore::LoadDevices(std::vector<CFaxDevice>& devices) {
  sqlite3_stmt* p = Statement(
      "SELECT id, name, line, tsid, csid, description, receive_mode, send_enabled, rings FROM devices ORDER BY position");
  if (p == nullptr) return false;
  CStatementUse use(p);
  devices.clear();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    CFaxDevice device;
    int n = 0;
    device.m_nId = ColumnInt32(p, n);
    device.m_strName = ColumnText(p, n);
    device.m_strLine = ColumnText(p, n);
    device.m_strTSID = ColumnText(p, n);
    device.m_strCSID = ColumnText(p, n);
    device.m_strDescription = ColumnText(p, n);
    device.m_nReceiveMode = ColumnInt32(p, n);
    device.m_bSendEnabled = ColumnInt(p, n) != 0;
    device.m_nRings = ColumnInt32(p, n);
    devices.push_back(device);
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read the devices");
  return true;
}

bool CFaxStore::SaveDevices(const std::vector<CFaxDevice>& devices) {
  if (!Begin()) return false;
  if (!ExecWrite("DELETE FROM devices")) {
    Rollback();
    return false;
  }
  MarkWrite(true);
  sqlite3_stmt* p = Statement(
      "INSERT INTO devices(id, position, name, line, tsid, csid, description, receive_mode, send_enabled, rings) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (p == nullptr) {
    Rollback();
    return false;
  }
  int nPosition = 1;
  for (const CFaxDevice& device : devices) {
    CStatementUse use(p);
    int n = 1;
    BindInt(p, n, device.m_nId);
    BindInt(p, n, nPosition++);
    BindText(p, n, device.m_strName);
    BindText(p, n, device.m_strLine);
    BindText(p, n, device.m_strTSID);
    BindText(p, n, device.m_strCSID);
    BindText(p, n, device.m_strDescription);
    BindInt(p, n, device.m_nReceiveMode);
    BindInt(p, n, device.m_bSendEnabled ? 1 : 0);
    BindInt(p, n, device.m_nRings);
    if (!StepWrite(p)) {
      Fail("store: cannot save device " + device.m_strName);
      Rollback();
      return false;
    }
  }
  if (!SaveSetting("devices_saved", 1)) {
    Rollback();
    return false;
  }
  return Commit();
}

bool CFaxStore::SaveJob(const CFaxJob& job, bool bDurable) {
  static const std::string strSql = [] {
    std::string str = "INSERT OR REPLACE INTO jobs(" + JobColumns() + ") VALUES(?";
    for (int i = 1; i < JobColumnCount(); ++i) str += ", ?";
    return str + ")";
  }();
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  bool bOwn = false;
  if (!BeginWrite(bOwn)) return false;
  bool bOk;
  {
    CStatementUse use(p);
    BindJob(p, job);
    bOk = StepWrite(p) || Fail("store: cannot save job " + IdToText(job.m_nId));
  }
  if (bOk) MarkWrite(bDurable);
  return EndWrite(bOwn, bOk);
}

bool CFaxStore::DeleteJob(uint64_t nId) {
  sqlite3_stmt* p = Statement("DELETE FROM jobs WHERE id = ?");
  if (p == nullptr) return false;
  bool bOwn = false;
  if (!BeginWrite(bOwn)) return false;
  bool bOk;
  {
    CStatementUse use(p);
    sqlite3_bind_int64(p, 1, static_cast<int64_t>(nId));
    bOk = StepWrite(p) || Fail("store: cannot delete job " + IdToText(nId));
  }
  if (bOk) MarkWrite(true);
  return EndWrite(bOwn, bOk);
}

bool CFaxStore::DeleteAllJobs() {
  bool bOwn = false;
  if (!BeginWrite(bOwn)) return false;
  bool bOk = ExecWrite("DELETE FROM jobs");
  if (bOk) MarkWrite(true);
  return EndWrite(bOwn, bOk);
}

bool CFaxStore::ReadJobs(sqlite3_stmt* p, std::vector<CFaxJob>& jobs) {
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) jobs.push_back(ReadJob(p));
  if (nResult != SQLITE_DONE) return Fail("store: cannot read jobs");
  return true;
}

bool CFaxStore::LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs) {
  jobs.clear();
  return VisitFolder(eFolder, [&](CFaxJob& job) { jobs.push_back(std::move(job)); });
}

bool CFaxStore::VisitFolder(EFolder eFolder, const std::function<void(CFaxJob&)>& visit) {
  static const std::string strSql = "SELECT " + JobColumns() + " FROM jobs WHERE folder = ? ORDER BY id";
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    CFaxJob job = ReadJob(p);
    visit(job);
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read jobs");
  return true;
}

bool CFaxStore::LoadJob(EFolder eFolder, uint64_t nId, CFaxJob& job, bool& bFound) {
  static const std::string strSql = "SELECT " + JobColumns() + " FROM jobs WHERE id = ? AND folder = ?";
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int64(p, 1, static_cast<int64_t>(nId));
  sqlite3_bind_int(p, 2, static_cast<int32_t>(eFolder));
  int nResult = sqlite3_step(p);
  bFound = nResult == SQLITE_ROW;
  if (bFound) {
    job = ReadJob(p);
    return true;
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read job " + IdToText(nId));
  return true;
}

bool CFaxStore::LoadJobsAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs,
                              bool bSummary) {
  static const std::string strSql =
      "SELECT " + JobColumns() + " FROM jobs WHERE folder = ? AND id > ? ORDER BY id LIMIT ?";
  static const std::string strSummarySql = std::string("SELECT ") + kSummaryColumns +
                                           " FROM jobs WHERE folder = ? AND id > ? ORDER BY id LIMIT ?";
  sqlite3_stmt* p = Statement(bSummary ? strSummarySql.c_str() : strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  // IDs are below 2^63, so the signed comparison of the store orders them as numbers.
  sqlite3_bind_int64(p, 2, static_cast<int64_t>(nAfterId));
  sqlite3_bind_int(p, 3, nLimit);
  jobs.clear();
  if (!bSummary) return ReadJobs(p, jobs);
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    int n = 0;
    jobs.push_back(ReadSummary(p, n));
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read jobs");
  return true;
}

bool CFaxStore::CountFolder(EFolder eFolder, int64_t& nCount) {
  sqlite3_stmt* p = Statement("SELECT COUNT(*) FROM jobs WHERE folder = ?");
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  if (sqlite3_step(p) != SQLITE_ROW) return Fail("store: cannot count a folder");
  nCount = sqlite3_column_int64(p, 0);
  return true;
}

bool CFaxStore::ReferencedImages(std::set<std::string>& names) {
  sqlite3_stmt* p = Statement("SELECT DISTINCT image FROM jobs WHERE image <> ''");
  if (p == nullptr) return false;
  CStatementUse use(p);
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW)
    names.insert(reinterpret_cast<const char*>(sqlite3_column_text(p, 0)));
  if (nResult != SQLITE_DONE) return Fail("store: cannot read the image names");
  return true;
}

std::string CFaxStore::ImagePath(const std::string& strName) const { return m_strImageDirectory + "/" + strName; }

std::string CFaxStore::NewTempImageName() {
  return ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++m_nTempCounter);
}

CUniqueFd CFaxStore::CreateImageFile(std::string& strName) {
  // O_EXCL and O_NOFOLLOW: a name that exists (a link planted before the
  // directory was private, a file of a crashed run) is skipped, never written.
  for (int nTry = 0; nTry < 100; ++nTry) {
    strName = NewTempImageName();
    CUniqueFd fd(openat(m_images.Get(), strName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.IsValid()) return fd;
    if (errno != EEXIST) break;
  }
  m_strError = std::string("cannot create a temporary image: ") + SystemError(errno);
  strName.clear();
  return CUniqueFd();
}

std::string CFaxStore::CreateTempImage() {
  std::string strName;
  CUniqueFd fd = CreateImageFile(strName);
  return fd.IsValid() ? strName : std::string();
}

bool CFaxStore::ImportImage(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName,
                            int64_t& nSize) {
  // The texts say "the image", not its path: they reach the client, to whom
  // the service's spool means nothing.
  CUniqueFd out = CreateImageFile(strTempName);
  if (!out.IsValid()) return false;
  nSize = 0;
  bool bOk = true;
  if (fd < 0) {
    if (static_cast<int64_t>(strBytes.size()) > nMaxBytes) {
      m_strError = "the image is larger than " + std::to_string(nMaxBytes) + " bytes";
      bOk = false;
    } else if (!WriteAll(out.Get(), strBytes.data(), strBytes.size())) {
      m_strError = std::string("cannot write the image: ") + SystemError(errno);
      bOk = false;
    }
    nSize = static_cast<int64_t>(strBytes.size());
  } else {
    char buffer[65536];
    off_t nOffset = 0;
    for (;;) {
      ssize_t n = pread(fd, buffer, sizeof buffer, nOffset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        m_strError = std::string("cannot read the image: ") + std::strerror(errno);
        bOk = false;
        break;
      }
      if (n == 0) break;
      nOffset += n;
      if (nOffset > nMaxBytes) {
        m_strError = "the image is larger than " + std::to_string(nMaxBytes) + " bytes";
        bOk = false;
        break;
      }
      if (!WriteAll(out.Get(), buffer, static_cast<size_t>(n))) {
        m_strError = std::string("cannot write the image: ") + SystemError(errno);
        bOk = false;
        break;
      }
    }
    nSize = nOffset;
  }
  if (!bOk) {
    out.Reset();
    unlinkat(m_images.Get(), strTempName.c_str(), 0);
  }
  return bOk;
}

bool CFaxStore::SyncImageDirectory() {
  if (!m_bSyncs) return true;
  if (CountedFsync(m_images.Get()) != 0) {
    m_strError = "cannot sync " + m_strImageDirectory + ": " + SystemError(errno);
    return false;
  }
  return true;
}

bool CFaxStore::PublishImage(const std::string& strTempName, const std::string& strFinalName) {
  if (!IsPlainName(strTempName) || !IsPlainName(strFinalName)) {
    m_strError = "bad image name \"" + strTempName + "\" or \"" + strFinalName + "\"";
    return false;
  }
  // In a batch the rename may come before the sync: only a committed row
  // makes the final name count, and the batch syncs the images before it commits.
  if (!m_bBatch && m_bSyncs) {
    CUniqueFd file(openat(m_images.Get(), strTempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsValid() || CountedFsync(file.Get()) != 0) {
      m_strError = "cannot sync " + ImagePath(strTempName) + ": " + SystemError(errno);
      return false;
    }
  }
  if (renameat(m_images.Get(), strTempName.c_str(), m_images.Get(), strFinalName.c_str()) != 0) {
    m_strError = "cannot rename " + ImagePath(strTempName) + " to " + ImagePath(strFinalName) + ": " + SystemError(errno);
    return false;
  }
  if (m_bBatch) {
    // With a syncer a small image travels with its rows; a large one is
    // synced before they commit.
    if (m_pSyncer != nullptr && ImageSize(strFinalName) <= kMaxPendingImageBytes)
      return KeepPendingImage(strFinalName, "");
    m_bImagesPublished = true;
    return true;
  }
  return SyncImageDirectory();
}

bool CFaxStore::LinkImage(const std::string& strExistingName, const std::string& strNewName) {
  if (!IsPlainName(strExistingName) || !IsPlainName(strNewName)) {
    m_strError = "bad image name \"" + strExistingName + "\" or \"" + strNewName + "\"";
    return false;
  }
  if (linkat(m_images.Get(), strExistingName.c_str(), m_images.Get(), strNewName.c_str(), 0) != 0) {
    m_strError = "cannot link " + ImagePath(strExistingName) + " to " + ImagePath(strNewName) + ": " + SystemError(errno);
    return false;
  }
  if (m_bBatch) {
    if (m_pSyncer != nullptr) return KeepPendingImage(strNewName, strExistingName);
    m_bImagesPublished = true;
    return true;
  }
  return SyncImageDirectory();
}

void CFaxStore::RemoveImage(const std::string& strName) {
  if (!IsPlainName(strName)) return;
  if (m_pSyncer != nullptr && m_bBatch) {
    // Its bytes stay while a link still needs them to come back after a crash.
    sqlite3_stmt* p = Statement(
        "DELETE FROM pending_images WHERE name = ?1 AND NOT EXISTS (SELECT 1 FROM pending_images WHERE link_of = ?1)");
    if (p != nullptr && EnsureBatchTransaction()) {
      CStatementUse use(p);
      sqlite3_bind_text(p, 1, strName.data(), static_cast<int>(strName.size()), SQLITE_TRANSIENT);
      StepWrite(p);
    }
  }
  // The row that names it may go in the open transaction only: the image
  // goes once that has committed.
  AfterCommit([this, strName] { unlinkat(m_images.Get(), strName.c_str(), 0); });
}

void CFaxStore::ReleaseImage(const std::string& strName) {
  if (!IsPlainName(strName)) return;
  sqlite3_stmt* p = Statement("SELECT 1 FROM jobs WHERE image = ? LIMIT 1");
  if (p == nullptr) return;
  int nResult;
  {
    CStatementUse use(p);
    sqlite3_bind_text(p, 1, strName.data(), static_cast<int>(strName.size()), SQLITE_STATIC);
    nResult = sqlite3_step(p);
  }
  // Another job of the submission still names it; a store that cannot say
  // keeps it too, and the next start removes what no row names.
  if (nResult == SQLITE_DONE) RemoveImage(strName);
}

int64_t CFaxStore::ImageSize(const std::string& strName) const {
  struct stat info;
  if (!IsPlainName(strName) || fstatat(m_images.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

bool CFaxStore::CopyImageTo(const std::string& strName, int fdOut) {
  std::string strPath = ImagePath(strName);
  CUniqueFd in(IsPlainName(strName) ? openat(m_images.Get(), strName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (!in.IsValid()) {
    m_strError = "the image " + strName + " is missing: " + std::strerror(IsPlainName(strName) ? errno : ENOENT);
    return false;
  }
  if (ftruncate(fdOut, 0) != 0) {
    m_strError = std::string("cannot write the copy: ") + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  off_t nOffset = 0;
  for (;;) {
    ssize_t n = read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_strError = "cannot read " + strPath + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    for (ssize_t nDone = 0; nDone < n;) {
      ssize_t nWritten = pwrite(fdOut, buffer + nDone, static_cast<size_t>(n - nDone), nOffset);
      if (nWritten < 0 && errno == EINTR) continue;
      if (nWritten < 0) {
        m_strError = std::string("cannot write the copy: ") + std::strerror(errno);
        return false;
      }
      nDone += nWritten;
      nOffset += nWritten;
    }
  }
  return true;
}

void CFaxStore::RemoveImagesExcept(const std::set<std::string>& keep) {
  AfterCommit([this, keep] { RemoveImagesNow(keep); });
}

void CFaxStore::RemoveImagesNow(const std::set<std::string>& keep) {
  // A descriptor of its own: reading the directory moves its offset.
  int nDir = openat(m_images.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nDir < 0) return;
  DIR* pDir = fdopendir(nDir);
  if (pDir == nullptr) {
    close(nDir);
    return;
  }
  std::vector<std::string> remove;
  while (dirent* pEntry = readdir(pDir)) {
    std::string strName = pEntry->d_name;
    if (strName == "." || strName == "..") continue;
    if (IsTemporaryName(strName) || keep.count(strName) == 0) remove.push_back(strName);
  }
  closedir(pDir);
  for (const std::string& strName : remove) unlinkat(m_images.Get(), strName.c_str(), 0);
}

}  // namespace faxservice
