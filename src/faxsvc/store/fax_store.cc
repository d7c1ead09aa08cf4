#include "faxsvc/store/fax_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service_protocol/service_paths.h"
#include "faxsvc/store/store_schema.h"
#include "faxsvc/store/sync_count.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// How long the loop's connection waits for a lock the checkpoints hold.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

CFaxStore::CFaxStore()
    : m_db(m_error),
      m_imageDirectory(m_error),
      m_groups(m_db, m_imageDirectory, m_error),
      m_settings(m_db, m_groups),
      m_devices(m_db, m_groups, m_settings),
      m_ptyModems(m_db, m_groups),
      m_images(m_db, m_groups, m_imageDirectory),
      m_jobs(m_db, m_groups, m_images) {}

CFaxStore::~CFaxStore() { Close(); }

bool CFaxStore::CheckStoreFiles(const std::string& strDb) {
  for (const char* szSuffix : {"", "-wal", "-shm", "-journal"}) {
    std::string strName = std::string("faxsvc.db") + szSuffix;
    struct stat info;
    if (fstatat(m_directory.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      m_error.m_strText = "cannot open the store " + strDb + szSuffix + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode)) {
      m_error.m_strText = "the store " + strDb + szSuffix + " is " +
                          (S_ISLNK(info.st_mode) ? "a symbolic link" : "no regular file") +
                          "; the service does not use it";
      return false;
    }
    if (info.st_uid != getuid() || info.st_nlink != 1) {
      m_error.m_strText = "the store " + strDb + szSuffix + " belongs to " + UserText(info.st_uid) +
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
    m_error.m_strText = "state directory " + m_strDirectory + " was replaced while the store opened";
    return false;
  }
  return CheckStoreFiles(strDb);
}

bool CFaxStore::Open(const std::string& strDirectory) {
  Close();
  if (OpenParts(strDirectory)) return true;
  // What failed stays the error; whatever the steps opened is closed again.
  CStoreError error = m_error;
  Close();
  m_error = error;
  return false;
}

bool CFaxStore::OpenParts(const std::string& strDirectory) {
  m_strDirectory = strDirectory;
  std::string strError;
  // Everything below goes through these descriptors, so the directories
  // checked are the ones written, whatever happens to their names.
  m_directory = OpenPrivateDirectory(AT_FDCWD, strDirectory, "state directory " + strDirectory, strError);
  if (!m_directory.IsValid()) {
    m_error.m_strText = strError;
    return false;
  }
  if (faccessat(m_directory.Get(), ".", R_OK | W_OK | X_OK, 0) != 0) {
    m_error.m_strText = "state directory " + strDirectory + " is not readable and writable: " + std::strerror(errno);
    return false;
  }
  if (!m_lock.AcquireAt(m_directory.Get(), "faxsvc.lock", strDirectory + "/faxsvc.lock", strError)) {
    m_error.m_strText = "cannot use the state directory " + strDirectory + ": " + strError;
    return false;
  }
  if (!m_imageDirectory.Open(m_directory.Get(), strDirectory + "/images", m_bSyncs)) return false;
  std::string strDb = strDirectory + "/faxsvc.db";
  if (!CheckStoreFiles(strDb)) return false;
  // SQLite opens by name, so the database is made here, exclusively, and
  // SQLite only ever opens the file this directory holds.
  CUniqueFd created(openat(m_directory.Get(), "faxsvc.db", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!created.IsValid() && errno != EEXIST) {
    m_error.m_strText = "cannot create the store " + strDb + ": " + std::strerror(errno);
    return false;
  }
  created.Reset();
  if (!m_db.Open(m_directory.Get(), strDb, m_bSyncs) || !CheckOpenedByName(strDb)) return false;
  CStoreSchema schema(m_db, m_groups, m_settings);
  bool bNew = false;
  if (!schema.Prepare(strDb, bNew)) return false;
  return bNew || m_images.RestorePending();
}

void CFaxStore::Close() {
  m_groups.Close();
  m_db.Close();
  m_images.Close();
  m_imageDirectory.Close();
  m_directory.Reset();
  m_lock = CLockFile();
}

bool CFaxStore::StartSyncer(std::chrono::milliseconds idleCheckpoint) {
  if (!m_bSyncs || m_db.Handle() == nullptr) return true;
  if (!m_db.SyncLog()) return false;
  // The checkpoints get a connection of their own, opened by name as the
  // loop's is, and checked the same way.
  std::string strDb = m_strDirectory + "/faxsvc.db";
  sqlite3* pCheckpoints = nullptr;
  if (sqlite3_open_v2(strDb.c_str(), &pCheckpoints, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountingVfs()) != SQLITE_OK) {
    m_error.m_strText = "cannot open the store " + strDb + " for its checkpoints: " + sqlite3_errmsg(pCheckpoints);
    sqlite3_close(pCheckpoints);
    return false;
  }
  // A connection learns that the database is in WAL mode only when it first
  // reads it; until then its checkpoints do nothing and say nothing.
  char* szError = nullptr;
  if (sqlite3_exec(pCheckpoints, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &szError) != SQLITE_OK) {
    m_error.m_strText = "cannot read the store " + strDb + " for its checkpoints: " + (szError != nullptr ? szError : "");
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
  sqlite3_busy_timeout(m_db.Handle(), kBusyTimeoutMs);
  sqlite3_busy_timeout(pCheckpoints, kBusyTimeoutMs);
  auto pSyncer = std::make_unique<CStoreSyncer>(m_db.LogFd(), m_imageDirectory.Fd(), pCheckpoints, idleCheckpoint);
  // The checkpoints leave the loop too: each commit tells the syncer how
  // long the log is, and it checkpoints past the bound and when idle.
  sqlite3_wal_hook(
      m_db.Handle(),
      [](void* pSyncer, sqlite3*, const char*, int nPages) {
        static_cast<CStoreSyncer*>(pSyncer)->OnLogWritten(nPages);
        return SQLITE_OK;
      },
      pSyncer.get());
  m_groups.AttachSyncer(std::move(pSyncer));
  return true;
}

bool CFaxStore::OnSyncs() {
  CStoreSyncer* pSyncer = m_groups.Syncer();
  if (pSyncer == nullptr) return true;
  std::string strError = pSyncer->Error();
  if (!strError.empty()) {
    m_error.m_strText = strError;
    return false;
  }
  m_groups.OnSyncs();
  return m_images.ClearSynced(std::min(pSyncer->DurableGroup(), pSyncer->ImagesDurableGroup()));
}

}  // namespace faxsvc
