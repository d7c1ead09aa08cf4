/*
 * Keeps fax jobs, devices and settings in a SQLite database, with the job images as separate files
 * in an "images" directory beside it. Open must succeed first: it checks and locks the state
 * directory, opens the database and leaves the descriptors that the other methods work through.
 * Jobs travel between CFaxJob and table rows by position, so the column list, the binding and the
 * reading must agree. An image is written under a temporary name by ImportImage, given its lasting
 * name by PublishImage and tied to a job only by the name in the image column. A method that
 * returns false leaves the reason in m_strError.
 */
#include "faxsvc/fax_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "faxproto/service_paths.h"
#include "faxproto/unique_fd.h"

namespace faxservice {

namespace {

// Zero must stay unused as a version, because Open takes 0 to mean that no version has been stored
// yet.
constexpr int64_t kSchemaVersion = 1;

// The job columns, in the order of binding and reading.
std::string JobColumns() {
  // SaveJob and the job queries all take their column list from here, so a new column must be
  // added at the same place in BindJob and ReadJob. It also needs an entry in JobColumnDefinitions
  // and, if it comes before the sender fields, a higher count in JobColumnCount.
  std::string str =
      "id, folder, status, ext_code, ext_text, job_type, recipient_number, recipient_name, document_name, subject, "
      "note, receipt_address, submission_id, pages, size, current_page, retries, priority, receipt_type, device_id, "
      "device_name, original_scheduled_ms, submission_ms, scheduled_ms, transmission_start_ms, transmission_end_ms, "
      "csid, tsid, caller_id, routing_information, group_broadcast_receipts, image";
  for (int i = 0; i < kSenderFieldCount; ++i) str += std::string(", sender_") + kSenderFieldNames[i];
  return str;
}

// The names must be those of JobColumns, but their order here is free, since the queries name
// their columns. INTEGER PRIMARY KEY makes id the rowid of the table, a signed 64-bit number that
// is unique over all folders.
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

// The 32 is the hand count of the fixed names in JobColumns. SaveJob makes its placeholders from
// this number, so a wrong count makes the INSERT fail to prepare.
int JobColumnCount() { return 32 + kSenderFieldCount; }

// Binds at position n and moves n on, so a run of calls fills the parameters from left to right.
// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call. An empty
// string is stored as '' and not as NULL, because data() is never null.
void BindText(sqlite3_stmt* p, int& n, const std::string& str) {
  sqlite3_bind_text(p, n++, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
}
void BindInt(sqlite3_stmt* p, int& n, int64_t v) { sqlite3_bind_int64(p, n++, v); }

// Bind positions start at 1, while the column positions in ReadJob start at 0. The calls follow
// JobColumns exactly; swapping two of them would put values in the wrong columns without an error,
// as SQLite accepts either type in either column. The sender strings come last and must number
// kSenderFieldCount.
void BindJob(sqlite3_stmt* p, const CFaxJob& job) {
  int n = 1;
  BindInt(p, n, static_cast<int64_t>(job.m_nId));
  BindInt(p, n, static_cast<int32_t>(job.m_eFolder));
  BindInt(p, n, job.m_nStatus);
  BindInt(p, n, job.m_nExtendedStatusCode);
  BindText(p, n, job.m_strExtendedStatus);
  BindInt(p, n, job.m_nJobType);
  BindText(p, n, job.m_strRecipientNumber);
  BindText(p, n, job.m_strRecipientName);
  BindText(p, n, job.m_strDocumentName);
  BindText(p, n, job.m_strSubject);
  BindText(p, n, job.m_strNote);
  BindText(p, n, job.m_strReceiptAddress);
  BindInt(p, n, static_cast<int64_t>(job.m_nSubmissionId));
  BindInt(p, n, job.m_nPages);
  BindInt(p, n, job.m_nSize);
  BindInt(p, n, job.m_nCurrentPage);
  BindInt(p, n, job.m_nRetries);
  BindInt(p, n, job.m_nPriority);
  BindInt(p, n, job.m_nReceiptType);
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
  BindInt(p, n, job.m_bGroupBroadcastReceipts ? 1 : 0);
  BindText(p, n, job.m_strImage);
  for (const std::string& str : job.m_strSender) BindText(p, n, str);
}

std::string ColumnText(sqlite3_stmt* p, int& n) {
  // The text is fetched before its length, because sqlite3_column_text may convert the value and
  // the byte count must be that of the converted text. Taking the length from SQLite keeps text
  // with embedded zero bytes whole. NULL and '' both come back as an empty string.
  const unsigned char* sz = sqlite3_column_text(p, n);
  int nBytes = sqlite3_column_bytes(p, n);
  ++n;
  return sz != nullptr ? std::string(reinterpret_cast<const char*>(sz), static_cast<size_t>(nBytes)) : std::string();
}
int64_t ColumnInt(sqlite3_stmt* p, int& n) { return sqlite3_column_int64(p, n++); }
// Only the low 32 bits of the stored value are kept. A NULL column reads as 0, as it does in
// ColumnInt.
int32_t ColumnInt32(sqlite3_stmt* p, int& n) { return static_cast<int32_t>(sqlite3_column_int64(p, n++)); }

// Must be called while the statement stands on a row. The order of the assignments is the order of
// JobColumns, since each call reads the next column. IDs are stored as signed numbers and cast
// back here, which restores the same 64 bits that BindJob cast.
CFaxJob ReadJob(sqlite3_stmt* p) {
  CFaxJob job;
  int n = 0;
  job.m_nId = static_cast<uint64_t>(ColumnInt(p, n));
  job.m_eFolder = static_cast<EFolder>(ColumnInt32(p, n));
  job.m_nStatus = ColumnInt32(p, n);
  job.m_nExtendedStatusCode = ColumnInt32(p, n);
  job.m_strExtendedStatus = ColumnText(p, n);
  job.m_nJobType = ColumnInt32(p, n);
  job.m_strRecipientNumber = ColumnText(p, n);
  job.m_strRecipientName = ColumnText(p, n);
  job.m_strDocumentName = ColumnText(p, n);
  job.m_strSubject = ColumnText(p, n);
  job.m_strNote = ColumnText(p, n);
  job.m_strReceiptAddress = ColumnText(p, n);
  job.m_nSubmissionId = static_cast<uint64_t>(ColumnInt(p, n));
  job.m_nPages = ColumnInt32(p, n);
  job.m_nSize = ColumnInt32(p, n);
  job.m_nCurrentPage = ColumnInt32(p, n);
  job.m_nRetries = ColumnInt32(p, n);
  job.m_nPriority = ColumnInt32(p, n);
  job.m_nReceiptType = ColumnInt32(p, n);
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
  job.m_bGroupBroadcastReceipts = ColumnInt(p, n) != 0;
  job.m_strImage = ColumnText(p, n);
  for (std::string& str : job.m_strSender) str = ColumnText(p, n);
  return job;
}

// Statements are reset when they leave scope, so a failed step never leaves one busy.
class CStatementUse {
 public:
  explicit CStatementUse(sqlite3_stmt* p) : m_p(p) {}
  // A reset alone keeps the old parameters, so they are cleared as well. SaveSetting binds its key
  // without a copy, and that pointer must not stay in a cached statement after the call. The
  // statement itself lives on in the cache until Close finalizes it.
  ~CStatementUse() {
    if (m_p != nullptr) {
      sqlite3_reset(m_p);
      sqlite3_clear_bindings(m_p);
    }
  }
  // A copy would reset the statement a second time, perhaps while another user of the cached
  // statement is stepping it.
  CStatementUse(const CStatementUse&) = delete;
  CStatementUse& operator=(const CStatementUse&) = delete;

 private:
  sqlite3_stmt* m_p;
};

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
// before any byte was written just repeats the call. On false, part of the data may already be in
// the file and errno still tells why, which the callers put in their message.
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

// With start position 0, rfind can match only at the beginning, so "a.tmp-1" is not temporary. The
// prefix must stay the same as the one in NewTempImageName, or RemoveImagesExcept would no longer
// recognise leftovers.
bool IsTemporaryName(const std::string& strName) { return strName.rfind(".tmp-", 0) == 0; }

// Image names come from the service and its rows; one that would leave the
// image directory is refused rather than resolved.
bool IsPlainName(const std::string& strName) {
  return !strName.empty() && strName != "." && strName != ".." && strName.find('/') == std::string::npos;
}

}  // namespace

CFaxStore::~CFaxStore() { Close(); }

// Adds SQLite's own message when the connection reports an error, so it must run before another
// SQLite call replaces that state. It returns false so that callers can report and leave in one
// statement.
bool CFaxStore::Fail(const std::string& strWhat) {
  m_strError = strWhat;
  if (m_pDb != nullptr && sqlite3_errcode(m_pDb) != SQLITE_OK) m_strError += ": " + std::string(sqlite3_errmsg(m_pDb));
  return false;
}

// Runs one or more statements that need no parameters, and drops any rows they give. m_strError is
// written only on failure, so a successful cleanup call leaves an earlier message in place.
bool CFaxStore::Exec(const char* szSql) {
  char* szError = nullptr;
  if (sqlite3_exec(m_pDb, szSql, nullptr, nullptr, &szError) != SQLITE_OK) {
    m_strError = std::string("store: ") + (szError != nullptr ? szError : "unknown error") + " in: " + szSql;
    sqlite3_free(szError);
    return false;
  }
  return true;
}

// Prepares a statement on first use and returns the cached one afterwards. The store owns the
// pointer, so callers must not finalize it, only reset it through CStatementUse. Two uses of the
// same SQL at once would share one cursor and one set of parameters. A failed prepare is not
// cached, so the next call tries again.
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

// Looks at the database and the side files SQLite may keep next to it. A file that does not exist
// is fine; one that does must be a regular file, owned by this user, with exactly one name. A
// second hard link would let the same data be reached from elsewhere. Open calls this before
// SQLite opens the database and again afterwards, when the side files may have appeared.
bool CFaxStore::CheckStoreFiles(const std::string& strDb) {
  for (const char* szSuffix : {"", "-wal", "-shm", "-journal"}) {
    std::string strName = std::string("faxsvc.db") + szSuffix;
    struct stat info;
    // AT_SYMLINK_NOFOLLOW examines the link itself; otherwise S_ISLNK below could never be true.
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

// The order of the steps matters: directory, lock, image directory, database, schema, version.
// Closing first makes it possible to open another directory with the same object.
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
  // The lock comes before the image directory and the database, so a start that cannot get it
  // leaves both untouched.
  if (!m_lock.AcquireAt(m_directory.Get(), "faxsvc.lock", strDirectory + "/faxsvc.lock", strError)) {
    m_strError = "cannot use the state directory " + strDirectory + ": " + strError;
    Close();
    return false;
  }
  // EEXIST is the usual case on a later start. It does not show that the name is a directory, so
  // the result is opened and checked in the next step.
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
  // EEXIST means there is a database from an earlier run, which CheckStoreFiles has already looked
  // at. A new file is empty, and SQLite treats an empty file as an empty database.
  if (!created.IsValid() && errno != EEXIST) {
    m_strError = "cannot create the store " + strDb + ": " + std::strerror(errno);
    Close();
    return false;
  }
  // This descriptor must be closed before SQLite opens the file. Closing any descriptor of a file
  // drops the POSIX locks the process holds on it, so a later close would take away SQLite's
  // locks.
  created.Reset();
  // Without SQLITE_OPEN_CREATE, a missing file is an error and is not made anew.
  // SQLITE_OPEN_NOMUTEX means the connection has no lock of its own, so two threads must not use
  // the store at the same time.
  if (sqlite3_open_v2(strDb.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    Fail("cannot open the store " + strDb);
    Close();
    return false;
  }
  // FULL sync: a folder move that was answered must survive a power cut too.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL")) {
    m_strError = "cannot open the store " + strDb + ": " + m_strError;
    Close();
    return false;
  }
  // The name SQLite used must still lead to the directory checked, and its
  // files must still be what they were.
  struct stat named, opened;
  if (stat(strDirectory.c_str(), &named) != 0 || fstat(m_directory.Get(), &opened) != 0 ||
      named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    m_strError = "state directory " + strDirectory + " was replaced while the store opened";
    Close();
    return false;
  }
  if (!CheckStoreFiles(strDb)) {
    Close();
    return false;
  }
  // IF NOT EXISTS lets the same text run on every start, but it does not alter a table that is
  // already there. A changed column list therefore needs a new schema version and a way to convert
  // old tables. The index on folder and id serves the folder queries, which filter by the one and
  // sort by the other.
  std::string strSchema = "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                          "CREATE TABLE IF NOT EXISTS devices(id INTEGER PRIMARY KEY, position INTEGER NOT NULL, "
                          "name TEXT, line TEXT, tsid TEXT, csid TEXT, description TEXT, receive_mode INTEGER, "
                          "send_enabled INTEGER, rings INTEGER);"
                          "CREATE TABLE IF NOT EXISTS jobs(" +
                          JobColumnDefinitions() +
                          ");"
                          "CREATE INDEX IF NOT EXISTS jobs_by_folder ON jobs(folder, id);";
  if (!Exec(strSchema.c_str())) {
    m_strError = "cannot open the store " + strDb + ": " + m_strError;
    Close();
    return false;
  }
  sqlite3_stmt* p = Statement("SELECT value FROM settings WHERE key = 'schema_version'");
  if (p == nullptr) return false;
  int64_t nVersion = 0;
  {
    // The inner block resets the statement before the code below writes or closes. If this object
    // were still alive at Close, its destructor would touch a statement that had already been
    // finalized.
    CStatementUse use(p);
    if (sqlite3_step(p) == SQLITE_ROW) nVersion = sqlite3_column_int64(p, 0);
  }
  // No row leaves nVersion at 0, which marks a new database; it gets the current version. Any
  // other difference, older or newer, refuses the store, as there is no conversion.
  if (nVersion == 0) {
    if (!SaveSetting("schema_version", kSchemaVersion)) return false;
  } else if (nVersion != kSchemaVersion) {
    m_strError = "the store " + strDb + " has schema version " + std::to_string(nVersion) + "; this service reads version " +
                 std::to_string(kSchemaVersion);
    Close();
    return false;
  }
  return true;
}

// Statements are finalized first, because sqlite3_close refuses to close a connection that still
// has some. The lock is given up last, after the database and the directories are closed. It may
// be called on a store that is not open or only partly opened, as Open does on its error paths.
void CFaxStore::Close() {
  for (auto& entry : m_statements) sqlite3_finalize(entry.second);
  m_statements.clear();
  if (m_pDb != nullptr) sqlite3_close(m_pDb);
  m_pDb = nullptr;
  m_nTransactionDepth = 0;
  m_images.Reset();
  m_directory.Reset();
  m_lock = CLockFile();
}

// Transactions nest by counting, and only the outermost call reaches SQLite. For example,
// SaveDevices inside a caller's transaction takes the depth from 1 to 2, and its Commit only
// brings it back to 1. BEGIN IMMEDIATE takes the write lock at once, so a busy database shows up
// here and not halfway through the changes.
bool CFaxStore::Begin() {
  if (m_nTransactionDepth++ > 0) return true;
  if (Exec("BEGIN IMMEDIATE")) return true;
  m_nTransactionDepth = 0;
  return false;
}

// An inner call only lowers the depth, so its true does not mean that the data is on disk; that
// comes with the outermost COMMIT. If COMMIT fails, the transaction is rolled back so that the
// next Begin can start a new one, and the message of the failed COMMIT stays unless the rollback
// fails too.
bool CFaxStore::Commit() {
  if (m_nTransactionDepth == 0) return true;
  if (--m_nTransactionDepth > 0) return true;
  if (Exec("COMMIT")) return true;
  Exec("ROLLBACK");
  return false;
}

// Ends the whole transaction at any depth, since there are no savepoints: the changes of the outer
// callers are undone too.
void CFaxStore::Rollback() {
  if (m_nTransactionDepth == 0) return;
  m_nTransactionDepth = 0;
  Exec("ROLLBACK");
}

bool CFaxStore::SaveSetting(const char* szKey, int64_t nValue) {
  sqlite3_stmt* p = Statement("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
  if (p == nullptr) return false;
  CStatementUse use(p);
  // SQLITE_STATIC makes no copy, which is enough here because the key outlives the step and the
  // binding is cleared on return.
  sqlite3_bind_text(p, 1, szKey, -1, SQLITE_STATIC);
  sqlite3_bind_int64(p, 2, nValue);
  if (sqlite3_step(p) != SQLITE_DONE) return Fail(std::string("store: cannot save setting ") + szKey);
  return true;
}

// Starts from the defaults of CStoreSettings, so a key that was never saved keeps its default.
// Keys it does not know, such as schema_version, are passed over. If reading fails partway,
// settings holds what was read so far.
bool CFaxStore::LoadSettings(CStoreSettings& settings) {
  sqlite3_stmt* p = Statement("SELECT key, value FROM settings");
  if (p == nullptr) return false;
  CStatementUse use(p);
  settings = CStoreSettings();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    std::string strKey = reinterpret_cast<const char*>(sqlite3_column_text(p, 0));
    int64_t nValue = sqlite3_column_int64(p, 1);
    if (strKey == "next_id") settings.m_nNextId = static_cast<uint64_t>(nValue);
    else if (strKey == "retries") settings.m_nRetries = static_cast<int32_t>(nValue);
    else if (strKey == "retry_delay") settings.m_nRetryDelay = static_cast<int32_t>(nValue);
    else if (strKey == "devices_saved") settings.m_bDevicesSaved = nValue != 0;
  }
  if (nResult != SQLITE_DONE) return Fail("store: cannot read the settings");
  return true;
}

bool CFaxStore::SaveNextId(uint64_t nNextId) { return SaveSetting("next_id", static_cast<int64_t>(nNextId)); }

// Both values are saved in one transaction, so a failure cannot leave a new retry count with an
// old delay.
bool CFaxStore::SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
  if (!Begin()) return false;
  if (!SaveSetting("retries", nRetries) || !SaveSetting("retry_delay", nRetryDelay)) {
    Rollback();
    return false;
  }
  return Commit();
}

// The reads follow the column order of the SELECT, so the two must change together. The list comes
// back in the order in which SaveDevices was given it, whatever the IDs are.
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

// Replaces the whole table in one transaction, so a failure keeps the old list. Positions record
// the order of the vector: devices with IDs 7 and 3 get positions 1 and 2, and LoadDevices returns
// 7 before 3. Two devices with the same ID make the second INSERT fail and undo everything.
bool CFaxStore::SaveDevices(const std::vector<CFaxDevice>& devices) {
  if (!Begin()) return false;
  if (!Exec("DELETE FROM devices")) {
    Rollback();
    return false;
  }
  sqlite3_stmt* p = Statement(
      "INSERT INTO devices(id, position, name, line, tsid, csid, description, receive_mode, send_enabled, rings) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (p == nullptr) {
    Rollback();
    return false;
  }
  int nPosition = 1;
  for (const CFaxDevice& device : devices) {
    // Made anew for each device, so the statement is reset before the next round binds to it;
    // SQLite refuses to bind to one that has been stepped and not reset.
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
    if (sqlite3_step(p) != SQLITE_DONE) {
      // The message is built before Rollback, because the ROLLBACK statement would replace
      // SQLite's error text.
      Fail("store: cannot save device " + device.m_strName);
      Rollback();
      return false;
    }
  }
  // Set even when the vector is empty, so that a list saved as empty can be told from one that was
  // never saved.
  if (!SaveSetting("devices_saved", 1)) {
    Rollback();
    return false;
  }
  return Commit();
}

// The row is replaced by ID, so saving a job with another m_eFolder moves it to that folder in one
// step and leaves no copy behind. The SQL is built once, with one "?" followed by JobColumnCount()
// - 1 more, to match BindJob.
bool CFaxStore::SaveJob(const CFaxJob& job) {
  static const std::string strSql = [] {
    std::string str = "INSERT OR REPLACE INTO jobs(" + JobColumns() + ") VALUES(?";
    for (int i = 1; i < JobColumnCount(); ++i) str += ", ?";
    return str + ")";
  }();
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  BindJob(p, job);
  if (sqlite3_step(p) != SQLITE_DONE) return Fail("store: cannot save job " + IdToText(job.m_nId));
  return true;
}

// An ID without a row counts as success. The image file stays, as it does in DeleteAllJobs;
// removing it is a separate call.
bool CFaxStore::DeleteJob(uint64_t nId) {
  sqlite3_stmt* p = Statement("DELETE FROM jobs WHERE id = ?");
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int64(p, 1, static_cast<int64_t>(nId));
  if (sqlite3_step(p) != SQLITE_DONE) return Fail("store: cannot delete job " + IdToText(nId));
  return true;
}

bool CFaxStore::DeleteAllJobs() { return Exec("DELETE FROM jobs"); }

// Steps a statement that the caller has prepared and bound, and appends to jobs. Clearing the
// vector and resetting the statement are left to the caller. Ending with anything but SQLITE_DONE
// is an error, and the rows read until then stay in jobs.
bool CFaxStore::ReadJobs(sqlite3_stmt* p, std::vector<CFaxJob>& jobs) {
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) jobs.push_back(ReadJob(p));
  if (nResult != SQLITE_DONE) return Fail("store: cannot read jobs");
  return true;
}

bool CFaxStore::LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs) {
  static const std::string strSql = "SELECT " + JobColumns() + " FROM jobs WHERE folder = ? ORDER BY id";
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  jobs.clear();
  return ReadJobs(p, jobs);
}

// The return value tells whether the query worked, and bFound whether there was a row. A job that
// exists in another folder is not found, and job is then left unchanged.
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

// Reads a folder page by page, where the caller passes the last ID it has seen. With IDs 3, 5, 9
// and 12 and a limit of 2, starting after 0 gives 3 and 5, after 5 gives 9 and 12, and after 12
// gives nothing. Jobs deleted between two calls do not shift the pages, as they would with an
// offset. SQLite takes a negative limit as no limit.
bool CFaxStore::LoadJobsAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs) {
  static const std::string strSql =
      "SELECT " + JobColumns() + " FROM jobs WHERE folder = ? AND id > ? ORDER BY id LIMIT ?";
  sqlite3_stmt* p = Statement(strSql.c_str());
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  // IDs are below 2^63, so the signed comparison of the store orders them as numbers.
  sqlite3_bind_int64(p, 2, static_cast<int64_t>(nAfterId));
  sqlite3_bind_int(p, 3, nLimit);
  jobs.clear();
  return ReadJobs(p, jobs);
}

bool CFaxStore::CountFolder(EFolder eFolder, int64_t& nCount) {
  sqlite3_stmt* p = Statement("SELECT COUNT(*) FROM jobs WHERE folder = ?");
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  // COUNT gives exactly one row even for an empty folder, so anything but SQLITE_ROW is an error.
  if (sqlite3_step(p) != SQLITE_ROW) return Fail("store: cannot count a folder");
  nCount = sqlite3_column_int64(p, 0);
  return true;
}

// Adds to names without clearing it. The comparison with '' also leaves out NULL, so the column
// text is never a null pointer because of a NULL value. Jobs that share a name give one entry, and
// the result has the form RemoveImagesExcept takes.
bool CFaxStore::ReferencedImages(std::set<std::string>& names) {
  sqlite3_stmt* p = Statement("SELECT image FROM jobs WHERE image <> ''");
  if (p == nullptr) return false;
  CStatementUse use(p);
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW)
    names.insert(reinterpret_cast<const char*>(sqlite3_column_text(p, 0)));
  if (nResult != SQLITE_DONE) return Fail("store: cannot read the image names");
  return true;
}

// Used for messages and for callers that need a path. The file operations here use the directory
// descriptor and the bare name instead.
std::string CFaxStore::ImagePath(const std::string& strName) const { return m_strImageDirectory + "/" + strName; }

// The counter makes names differ within one run and the process ID between processes: process 812
// makes ".tmp-812-1" and then ".tmp-812-2".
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
    // Only a name already in use is worth another try, and the next round has a higher counter.
    // Other errors, such as a full disk, would come back each time.
    if (errno != EEXIST) break;
  }
  m_strError = std::string("cannot create a temporary image: ") + std::strerror(errno);
  strName.clear();
  return CUniqueFd();
}

// Leaves an empty file and closes it on return, so the caller fills it by name. An empty result
// means failure.
std::string CFaxStore::CreateTempImage() {
  std::string strName;
  CUniqueFd fd = CreateImageFile(strName);
  return fd.IsValid() ? strName : std::string();
}

// Takes the image from fd, or from strBytes when fd is negative. On success the data is in a
// temporary file that is not yet synced; PublishImage does that and gives it a lasting name. nSize
// is the number of bytes taken from the source, and an image of exactly nMaxBytes is accepted.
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
      m_strError = std::string("cannot write the image: ") + std::strerror(errno);
      bOk = false;
    }
    nSize = static_cast<int64_t>(strBytes.size());
  } else {
    char buffer[65536];
    off_t nOffset = 0;
    for (;;) {
      // pread with its own offset reads from the start of the file, wherever the descriptor
      // stands, and does not move it for others who share it.
      ssize_t n = pread(fd, buffer, sizeof buffer, nOffset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        m_strError = std::string("cannot read the image: ") + std::strerror(errno);
        bOk = false;
        break;
      }
      if (n == 0) break;
      nOffset += n;
      // Checked before the write, so the copy never grows past the limit. With a limit of 100000,
      // a file of 100001 bytes passes the first 65536 and is refused at the second block, when the
      // offset reaches 100001.
      if (nOffset > nMaxBytes) {
        m_strError = "the image is larger than " + std::to_string(nMaxBytes) + " bytes";
        bOk = false;
        break;
      }
      if (!WriteAll(out.Get(), buffer, static_cast<size_t>(n))) {
        m_strError = std::string("cannot write the image: ") + std::strerror(errno);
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

// A new or renamed entry belongs to the directory and not to the file, so syncing the file alone
// would not keep the name after a power cut.
bool CFaxStore::SyncImageDirectory() {
  if (fsync(m_images.Get()) != 0) {
    m_strError = "cannot sync " + m_strImageDirectory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The file is synced before the rename, so the final name cannot survive a power cut while its
// contents are lost. An existing file under the final name is replaced in one step. If only the
// last sync fails, the result is false although the new name is already in place.
bool CFaxStore::PublishImage(const std::string& strTempName, const std::string& strFinalName) {
  if (!IsPlainName(strTempName) || !IsPlainName(strFinalName)) {
    m_strError = "bad image name \"" + strTempName + "\" or \"" + strFinalName + "\"";
    return false;
  }
  CUniqueFd file(openat(m_images.Get(), strTempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.IsValid() || fsync(file.Get()) != 0) {
    m_strError = "cannot sync " + ImagePath(strTempName) + ": " + std::strerror(errno);
    return false;
  }
  if (renameat(m_images.Get(), strTempName.c_str(), m_images.Get(), strFinalName.c_str()) != 0) {
    m_strError = "cannot rename " + ImagePath(strTempName) + " to " + ImagePath(strFinalName) + ": " + std::strerror(errno);
    return false;
  }
  return SyncImageDirectory();
}

// Gives the same file a second name without copying the data. Each name can be removed on its own,
// and the data stays until the last one is gone. Unlike PublishImage, this fails if the new name
// exists. Writing to the file through one name would change it under both.
bool CFaxStore::LinkImage(const std::string& strExistingName, const std::string& strNewName) {
  if (!IsPlainName(strExistingName) || !IsPlainName(strNewName)) {
    m_strError = "bad image name \"" + strExistingName + "\" or \"" + strNewName + "\"";
    return false;
  }
  if (linkat(m_images.Get(), strExistingName.c_str(), m_images.Get(), strNewName.c_str(), 0) != 0) {
    m_strError = "cannot link " + ImagePath(strExistingName) + " to " + ImagePath(strNewName) + ": " + std::strerror(errno);
    return false;
  }
  return SyncImageDirectory();
}

// Reports nothing, so a name that is already gone is no error. A file that also has another name
// from LinkImage keeps its data under that name.
void CFaxStore::RemoveImage(const std::string& strName) {
  if (IsPlainName(strName)) unlinkat(m_images.Get(), strName.c_str(), 0);
}

// Gives -1 for a refused name, a missing file or anything but a regular file, so that 0 can stand
// for an empty image.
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
    // A refused name never reaches openat, so errno would hold a leftover value; ENOENT is
    // reported in its place.
    m_strError = "the image " + strName + " is missing: " + std::strerror(IsPlainName(strName) ? errno : ENOENT);
    return false;
  }
  // The output is emptied first, so an older, longer content leaves no tail behind the copy.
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
      // pwrite places each part at the running offset, so the copy begins at byte 0 wherever the
      // caller's descriptor stands. A short write continues with the rest of the buffer.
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

// Temporary files are removed even if keep lists them, so this must not run between an import and
// its PublishImage. Files that cannot be removed are passed over.
void CFaxStore::RemoveImagesExcept(const std::set<std::string>& keep) {
  // A descriptor of its own: reading the directory moves its offset.
  int nDir = openat(m_images.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nDir < 0) return;
  DIR* pDir = fdopendir(nDir);
  if (pDir == nullptr) {
    // Until fdopendir succeeds the descriptor still belongs to this method; afterwards closedir
    // closes it.
    close(nDir);
    return;
  }
  // Names are collected first and removed after the scan, because deleting entries while readdir
  // runs may affect what it returns.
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
