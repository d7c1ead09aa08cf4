// The writes of a batch, kept with their bound values so that a group the
// disk refused (full, not writable, failing) is made again, in order, by
// the next batch: nothing of it is lost while the disk cannot take it.
#pragma once

#include <cstddef>
#include <vector>

#include "faxsvc/store/store_database.h"

namespace faxsvc {

class CKeptWrites {
 public:
  /// A write of the open batch: the store's kept statement and its values,
  /// which the write then binds.
  const CRowValues& Keep(sqlite3_stmt* p, CRowValues values) {
    m_writes.push_back({p, std::move(values)});
    return m_writes.back().m_values;
  }
  void DropLast() { m_writes.pop_back(); }
  /// The writes of the open batch so far, those that waited included.
  size_t Count() const { return m_writes.size(); }
  /// Drops the writes after the first nCount (a unit of the batch rolled back).
  void Truncate(size_t nCount) { m_writes.resize(nCount); }

  /// A batch opens: the writes that wait are its first, to be made again.
  void OpenBatch();
  /// Writes that waited are still to be made again in the batch's transaction.
  bool HasReplay() const { return m_nReplay > 0; }
  /// Makes them again, in order, up to the first that fails: SQLITE_DONE
  /// when all were made, else the SQLite result of the one that failed.
  int Replay(CStoreDatabase& db);
  /// The batch could not commit: its writes wait for the next one.
  void Wait();
  /// The batch committed: its writes are made.
  void Committed() { m_writes.clear(); }
  /// The connection closes: what waits is gone with the statements.
  void Clear();

 private:
  struct CWrite {
    sqlite3_stmt* m_pStatement;
    CRowValues m_values;
  };
  /// The open batch's writes (those that waited first, of which m_nReplay
  /// are still to be made again in its transaction).
  std::vector<CWrite> m_writes;
  size_t m_nReplay = 0;
  /// The writes of groups that could not commit, in order.
  std::vector<CWrite> m_waiting;
};

}  // namespace faxsvc
