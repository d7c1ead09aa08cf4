// A faxsvc.db that was changed behind the service's back, with values its
// own writes never leave: the service starts on it and reads what it can,
// or refuses it with a message; it never ends on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "process_runner.h"
#include "store_sql.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

class DamagedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CFaxStore store;
    ASSERT_TRUE(store.Open(m_strDir)) << store.Error();
    ASSERT_TRUE(store.Settings().SaveOutbox(6, 2)) << store.Error();
    CFaxJob job;
    job.m_nId = uint64_t{1} << 56;
    job.m_eFolder = EFolder::kSentItems;
    job.m_nStatus = kJobCompleted;
    job.m_strImage = "sent.tif";
    ASSERT_TRUE(store.Jobs().Save(job)) << store.Error();
  }

  // Changes the closed store as a tool or a broken disk could.
  void Damage(const std::string& strSql) { RunStoreSql(m_strDir + "/faxsvc.db", strSql); }

  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
};

TEST_F(DamagedStoreTest, ASettingWithoutAKeyIsNoSetting) {
  // A text primary key of SQLite takes a null.
  Damage("INSERT INTO settings(key, value) VALUES(NULL, 9)");
  CFaxStore store;
  ASSERT_TRUE(store.Open(m_strDir)) << store.Error();
  CStoreSettings settings;
  ASSERT_TRUE(store.Settings().Load(settings)) << store.Error();
  EXPECT_EQ(6, settings.m_nRetries);
  EXPECT_EQ(2, settings.m_nRetryDelay);
  CManualClock clock;
  CServiceTiming timing;
  CFaxService service(store, clock, timing);
  std::string strError;
  EXPECT_TRUE(service.Start(strError)) << strError;
}

// Damage the service cannot read past: the store is refused with a message
// that names it, and nothing is written outside the state directory.
TEST_F(DamagedStoreTest, AStoreItCannotReadIsRefusedWithTheReason) {
  const struct {
    const char* pszName;
    const char* pszSql;    // run on the store, or
    const char* pszBytes;  // the whole file instead
    const char* pszError;  // %s: the database's path
  } cases[] = {
      {"bytes that are no database", nullptr, "this is not what the service wrote",
       "cannot open the store %s: store: file is not a database in: PRAGMA journal_mode=WAL"},
      {"a store of a later schema", "UPDATE settings SET value = 3 WHERE key = 'schema_version'", nullptr,
       "the store %s has schema version 3; this service reads version 2"},
      {"a pending image outside the image directory",
       "INSERT INTO pending_images(name, data, link_of, grp) VALUES('../outside.tif', x'4949', NULL, 1)", nullptr,
       "the store names a pending image \"../outside.tif\" outside the image directory"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pszName);
    // Each case damages a store of its own.
    for (const auto& entry : std::filesystem::directory_iterator(m_strDir)) std::filesystem::remove_all(entry.path());
    SetUp();
    if (test.pszSql != nullptr) Damage(test.pszSql);
    if (test.pszBytes != nullptr) {
      // The whole store: the log that a closed store keeps beside it would
      // otherwise still hold the pages the bytes replace.
      std::filesystem::remove(m_strDir + "/faxsvc.db-wal");
      std::filesystem::remove(m_strDir + "/faxsvc.db-shm");
      std::ofstream(m_strDir + "/faxsvc.db", std::ios::trunc) << test.pszBytes;
    }
    CFaxStore store;
    EXPECT_FALSE(store.Open(m_strDir));
    std::string strError = test.pszError;
    size_t nAt = strError.find("%s");
    if (nAt != std::string::npos) strError.replace(nAt, 2, m_strDir + "/faxsvc.db");
    EXPECT_EQ(strError, store.Error());
    EXPECT_FALSE(std::filesystem::exists(m_strDir + "/outside.tif"));
  }
}

}  // namespace
}  // namespace faxsvc
