#include "faxsvc/store/sync_count.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"

namespace faxsvc {
namespace {

class SyncCountTest : public ::testing::Test {
 protected:
  // A database in WAL mode through the counting VFS, with the given synchronous setting.
  sqlite3* OpenCounted(const char* szSynchronous) {
    sqlite3* pDb = nullptr;
    std::string strDb = m_dir.File("test.db");
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(strDb.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, CountingVfs()));
    std::string strSetUp = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + szSynchronous +
                           "; CREATE TABLE IF NOT EXISTS t(v TEXT);";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(pDb, strSetUp.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(pDb);
    return pDb;
  }

  CTempDir m_dir;
};

TEST_F(SyncCountTest, EachSyncOfAFileOrItsFileSystemCountsOnce) {
  int fd = open(m_dir.File("file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_LE(0, fd);
  uint64_t nBefore = SyncCount();
  EXPECT_EQ(0, CountedFdatasync(fd));
  EXPECT_EQ(0, CountedFsync(fd));
  EXPECT_EQ(0, CountedSyncfs(fd));
  EXPECT_EQ(nBefore + 3, SyncCount());
  close(fd);
  // A failed sync was made all the same.
  EXPECT_NE(0, CountedFdatasync(fd));
  EXPECT_EQ(nBefore + 4, SyncCount());
}

TEST_F(SyncCountTest, SqliteSyncsThroughTheCountingVfsAreCountedAndItsDataIsTheDatabasesOwn) {
  sqlite3* pDb = OpenCounted("FULL");
  // A commit of a synchronous=FULL log syncs it.
  uint64_t nBefore = SyncCount();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(pDb, "INSERT INTO t VALUES('synced')", nullptr, nullptr, nullptr));
  uint64_t nAfterFull = SyncCount();
  EXPECT_LT(nBefore, nAfterFull);
  sqlite3_close(pDb);
  // Without syncs a commit counts none.
  pDb = OpenCounted("OFF");
  uint64_t nOpened = SyncCount();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(pDb, "INSERT INTO t VALUES('not synced')", nullptr, nullptr, nullptr));
  EXPECT_EQ(nOpened, SyncCount());
  // A checkpoint's syncs (the log's and the database's) count too.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(pDb, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr));
  uint64_t nBeforeCheckpoint = SyncCount();
  ASSERT_EQ(SQLITE_OK, sqlite3_wal_checkpoint_v2(pDb, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr));
  EXPECT_LT(nBeforeCheckpoint, SyncCount());
  sqlite3_close(pDb);
  // A connection through the default VFS reads what went through the counting one.
  sqlite3* pPlain = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(m_dir.File("test.db").c_str(), &pPlain, SQLITE_OPEN_READONLY, nullptr));
  std::string strRows;
  sqlite3_exec(
      pPlain, "SELECT v FROM t ORDER BY rowid",
      [](void* pRows, int, char** values, char**) {
        *static_cast<std::string*>(pRows) += std::string(values[0]) + ";";
        return 0;
      },
      &strRows, nullptr);
  EXPECT_EQ("synced;not synced;", strRows);
  sqlite3_close(pPlain);
}

}  // namespace
}  // namespace faxsvc
