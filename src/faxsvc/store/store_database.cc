#include "faxsvc/store/store_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "faxsvc/store/sync_count.h"

namespace faxsvc {

std::string CStoreError::System(int nErrno) {
  m_nCause = nErrno;
  return std::strerror(nErrno);
}

bool CStoreDatabase::Open(int fdDirectory, const std::string& strDb, bool bSyncs) {
  Close();
  m_fdDirectory = fdDirectory;
  m_strDb = strDb;
  m_bSyncs = bSyncs;
  if (sqlite3_open_v2(strDb.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountingVfs()) != SQLITE_OK)
    return Fail("cannot open the store " + strDb);
  // A folder move that was answered must survive a power cut too. SQLite
  // itself does not sync at a commit (NORMAL); the store syncs the log after
  // each commit that holds more than progress, which is what FULL would do.
  // A page cache of 1 MiB (SQLite's default is 2): the service reads a
  // folder once per listing and a job by its key, and the operating system
  // caches the file anyway; the memory is the service's whole budget for
  // a large Outbox.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec(m_bSyncs ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF") ||
      !Exec("PRAGMA cache_size=-1024")) {
    m_error.m_strText = "cannot open the store " + strDb + ": " + m_error.m_strText;
    return false;
  }
  // The log and its index stay when the store closes (a checkpoint empties
  // the log): a start on a full disk then needs no room to open the store.
  int nPersist = 1;
  sqlite3_file_control(m_pDb, "main", SQLITE_FCNTL_PERSIST_WAL, &nPersist);
  return true;
}

void CStoreDatabase::Close() {
  if (InTransaction()) Run("ROLLBACK");
  for (auto& entry : m_statements) sqlite3_finalize(entry.second);
  m_statements.clear();
  if (m_pDb != nullptr) sqlite3_close(m_pDb);
  m_pDb = nullptr;
  m_wal.Reset();
}

void CStoreDatabase::NoteSqliteCause() {
  m_error.m_nCause = 0;
  if (m_pDb == nullptr) return;
  switch (sqlite3_extended_errcode(m_pDb) & 0xFF) {
    case SQLITE_FULL: m_error.m_nCause = ENOSPC; break;
    case SQLITE_IOERR: {
      int nErrno = sqlite3_system_errno(m_pDb);
      m_error.m_nCause =
          nErrno == ENOSPC || nErrno == EDQUOT ? ENOSPC : nErrno == EACCES || nErrno == EPERM ? EACCES : EIO;
      break;
    }
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: m_error.m_nCause = EACCES; break;
    default: break;
  }
}

bool CStoreDatabase::Fail(const std::string& strWhat) {
  NoteSqliteCause();
  m_error.m_strText = strWhat;
  if (m_pDb != nullptr && sqlite3_errcode(m_pDb) != SQLITE_OK)
    m_error.m_strText += ": " + std::string(sqlite3_errmsg(m_pDb));
  return false;
}

bool CStoreDatabase::Exec(const char* szSql) {
  char* szError = nullptr;
  if (sqlite3_exec(m_pDb, szSql, nullptr, nullptr, &szError) != SQLITE_OK) {
    NoteSqliteCause();
    m_error.m_strText = std::string("store: ") + (szError != nullptr ? szError : "unknown error") + " in: " + szSql;
    sqlite3_free(szError);
    return false;
  }
  return true;
}

bool CStoreDatabase::Run(const char* szSql) {
  sqlite3_stmt* p = Statement(szSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  int nResult = sqlite3_step(p);
  if (nResult == SQLITE_DONE || nResult == SQLITE_ROW) return true;
  return FailIn(szSql);
}

bool CStoreDatabase::FailIn(const std::string& strSql) {
  NoteSqliteCause();
  m_error.m_strText = std::string("store: ") + sqlite3_errmsg(m_pDb) + " in: " + strSql;
  return false;
}

sqlite3_stmt* CStoreDatabase::Statement(const std::string& strSql) {
  auto it = m_statements.find(strSql);
  if (it != m_statements.end()) return it->second;
  sqlite3_stmt* p = nullptr;
  if (sqlite3_prepare_v2(m_pDb, strSql.c_str(), -1, &p, nullptr) != SQLITE_OK) {
    Fail("store: cannot prepare " + strSql);
    return nullptr;
  }
  m_statements.emplace(strSql, p);
  return p;
}

int CStoreDatabase::Step(sqlite3_stmt* p, const CRowValues& values) {
  int n = 1;
  // The values outlive the step (its use resets the bindings), so SQLite need not copy them.
  for (const CStoreValue& value : values) {
    switch (value.m_eKind) {
      case CStoreValue::kInt: sqlite3_bind_int64(p, n, value.m_nValue); break;
      case CStoreValue::kText:
        sqlite3_bind_text(p, n, value.m_strValue.data(), static_cast<int>(value.m_strValue.size()), SQLITE_STATIC);
        break;
      case CStoreValue::kBlob:
        sqlite3_bind_blob(p, n, value.m_strValue.data(), static_cast<int>(value.m_strValue.size()), SQLITE_STATIC);
        break;
      case CStoreValue::kNull: sqlite3_bind_null(p, n); break;
    }
    ++n;
  }
  return sqlite3_step(p);
}

bool CStoreDatabase::SyncLog() {
  if (!m_bSyncs) return true;
  if (!m_wal.IsValid()) {
    m_wal.Reset(openat(m_fdDirectory, "faxsvc.db-wal", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_wal.IsValid()) {
      m_error.m_strText = "cannot open " + m_strDb + "-wal: " + m_error.System(errno);
      return false;
    }
  }
  if (CountedFdatasync(m_wal.Get()) != 0) {
    m_error.m_strText = "cannot sync the store's log: " + m_error.System(errno);
    return false;
  }
  return true;
}

}  // namespace faxsvc
