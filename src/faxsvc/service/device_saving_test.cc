// What the service writes to the store when one device changes: that
// device's row, never the whole device table again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/time/clock.h"

namespace faxservice {
namespace {

// The rows written into the device table since the trigger was made.
int64_t DeviceRowsWritten(const std::string& strDb, bool bMakeTrigger) {
  sqlite3* pDb = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(strDb.c_str(), &pDb));
  if (bMakeTrigger) {
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(pDb,
                           "CREATE TABLE written(n INTEGER); INSERT INTO written VALUES(0);"
                           "CREATE TRIGGER count_written AFTER INSERT ON devices BEGIN UPDATE written SET n = n + 1; END;",
                           nullptr, nullptr, nullptr));
  }
  int64_t n = -1;
  sqlite3_exec(
      pDb, "SELECT n FROM written",
      [](void* p, int, char** values, char**) {
        *static_cast<int64_t*>(p) = std::stoll(values[0]);
        return 0;
      },
      &n, nullptr);
  sqlite3_close(pDb);
  return n;
}

TEST(DeviceSavingTest, ADeviceChangedAddedOrRemovedWritesOnlyItsOwnRow) {
  const struct {
    const char* pszName;
    std::function<CResult(CFaxService&)> change;
    int64_t nRowsWritten;
  } cases[] = {
      {"settings saved",
       [](CFaxService& service) {
         CFaxDevice settings = service.Devices().All().front();
         settings.m_nRings = 4;
         return service.DeviceSettings().Save(settings);
       },
       1},
      {"a device added",
       [](CFaxService& service) {
         CFaxDevice device;
         device.m_strName = "Third";
         device.m_strLine = "103";
         int32_t nId = 0;
         return service.DeviceSettings().Add(device, nId);
       },
       1},
      {"a device removed",
       [](CFaxService& service) { return service.DeviceSettings().Remove(service.Devices().All().front().m_nId); }, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pszName);
    char szTemplate[] = "/tmp/device-saving-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    const std::string strDir = szTemplate;
    CManualClock clock;
    CServiceTiming timing;
    std::string strError;
    {
      CFaxStore store;
      ASSERT_TRUE(store.Open(strDir)) << store.Error();
      CFaxService service(store, clock, timing);
      ASSERT_TRUE(service.Start(strError)) << strError;
    }
    DeviceRowsWritten(strDir + "/faxsvc.db", true);
    {
      CFaxStore store;
      ASSERT_TRUE(store.Open(strDir)) << store.Error();
      CFaxService service(store, clock, timing);
      ASSERT_TRUE(service.Start(strError)) << strError;
      CResult result = test.change(service);
      ASSERT_TRUE(result.Succeeded()) << result.strDescription;
    }
    EXPECT_EQ(test.nRowsWritten, DeviceRowsWritten(strDir + "/faxsvc.db", false));
    std::filesystem::remove_all(strDir);
  }
}

}  // namespace
}  // namespace faxservice
