// The store's SQLite connection: its statements, prepared once and kept,
// the values a write binds, and the error of the last failing call, which
// every part of the store reports through.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// What the last failing call of the store found, and what the system said
/// of it as an errno (see CFaxStore::ErrorCause).
struct CStoreError {
  std::string m_strText;
  int m_nCause = 0;

  /// The errno's text; the errno becomes the cause.
  std::string System(int nErrno);
};

/// One value a statement binds.
struct CStoreValue {
  enum EKind { kInt, kText, kBlob, kNull };
  EKind m_eKind = kNull;
  int64_t m_nValue = 0;
  std::string m_strValue;
};

/// The values of a write in the order of its parameters. A write of a batch
/// keeps them, so that it can be made again should the batch not commit.
using CRowValues = std::vector<CStoreValue>;

inline void AddValue(CRowValues& values, const std::string& str) {
  values.push_back({CStoreValue::kText, 0, str});
}
template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
void AddValue(CRowValues& values, T nValue) {
  values.push_back({CStoreValue::kInt, static_cast<int64_t>(nValue), {}});
}

/// Reads column n into a field of the type the record has.
inline void ReadColumn(sqlite3_stmt* p, int n, std::string& str) {
  const unsigned char* sz = sqlite3_column_text(p, n);
  int nBytes = sqlite3_column_bytes(p, n);
  str = sz != nullptr ? std::string(reinterpret_cast<const char*>(sz), static_cast<size_t>(nBytes)) : std::string();
}
inline void ReadColumn(sqlite3_stmt* p, int n, bool& b) { b = sqlite3_column_int64(p, n) != 0; }
template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
void ReadColumn(sqlite3_stmt* p, int n, T& value) {
  if constexpr (std::is_enum_v<T>)
    value = static_cast<T>(static_cast<std::underlying_type_t<T>>(sqlite3_column_int64(p, n)));
  else
    value = static_cast<T>(sqlite3_column_int64(p, n));
}

/// Statements are reset when they leave scope, so a failed step never leaves one busy.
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

class CStoreDatabase {
 public:
  explicit CStoreDatabase(CStoreError& error) : m_error(error) {}
  ~CStoreDatabase() { Close(); }
  CStoreDatabase(const CStoreDatabase&) = delete;
  CStoreDatabase& operator=(const CStoreDatabase&) = delete;

  /// Opens the database strDb, which the directory fdDirectory holds, in WAL
  /// mode; bSyncs false: never synced (see CFaxStore::SetSyncs).
  bool Open(int fdDirectory, const std::string& strDb, bool bSyncs);
  void Close();
  sqlite3* Handle() const { return m_pDb; }
  CStoreError& Error() const { return m_error; }
  bool Syncs() const { return m_bSyncs; }

  /// SQL without results; the error names the SQL.
  bool Exec(const char* szSql);
  /// One statement, prepared once and kept; the error names the SQL.
  bool Run(const char* szSql);
  sqlite3_stmt* Statement(const std::string& strSql);
  /// Binds the values (which must outlive the step) and steps once.
  int Step(sqlite3_stmt* p, const CRowValues& values);
  /// The error strWhat with SQLite's text of the connection's last result; false.
  bool Fail(const std::string& strWhat);
  /// The error of the connection's last result in the SQL strSql; false.
  bool FailIn(const std::string& strSql);
  /// The cause from the connection's last SQLite result.
  void NoteSqliteCause();
  int LastResult() const { return sqlite3_extended_errcode(m_pDb); }
  bool InTransaction() const { return m_pDb != nullptr && sqlite3_get_autocommit(m_pDb) == 0; }

  /// Syncs the write-ahead log (the store syncs it itself: SQLite runs with
  /// synchronous NORMAL, so that a group that only shows progress skips the sync).
  bool SyncLog();
  int LogFd() const { return m_wal.Get(); }

 private:
  CStoreError& m_error;
  sqlite3* m_pDb = nullptr;
  std::map<std::string, sqlite3_stmt*> m_statements;
  int m_fdDirectory = -1;
  std::string m_strDb;
  CUniqueFd m_wal;
  bool m_bSyncs = true;
};

}  // namespace faxsvc
