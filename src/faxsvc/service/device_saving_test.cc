// What the service writes to the store when one device changes: that
// device's row, never the whole device table again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/time/clock.h"
#include "process_runner.h"
#include "store_sql.h"

namespace faxsvc {
namespace {

// Each case starts a service twice on a directory of its own. The first start fills the store; the
// second runs under the row counter and makes one change. A start that wrote devices again would
// raise the count too.
TEST(DeviceSavingTest, ADeviceChangedAddedOrRemovedWritesOnlyItsOwnRow) {
  const struct {
    const char* pszName;
    std::function<CResult(CFaxService&)> change;
    // Rows counted as written: 1 for a changed or added device. Removal gives 0, as a deleted row
    // is not a written one and the remaining device must not be saved again.
    int64_t nRowsWritten;
  } cases[] = {
      {"settings saved",
       [](CFaxService& service) {
         // A copy of the first device, so that the live list changes through Save and not here.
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
    CTempDir dir;
    const std::string& strDir = dir.Path();
    CManualClock clock;
    CServiceTiming timing;
    std::string strError;
    {
      // This start stores the default devices. It ends with its block, before counting begins, so
      // those rows are left out.
      CFaxStore store;
      ASSERT_TRUE(store.Open(strDir)) << store.Error();
      CFaxService service(store, clock, timing);
      ASSERT_TRUE(service.Start(strError)) << strError;
    }
    CountDeviceRowsWritten(strDir + "/faxsvc.db");
    {
      CFaxStore store;
      ASSERT_TRUE(store.Open(strDir)) << store.Error();
      CFaxService service(store, clock, timing);
      ASSERT_TRUE(service.Start(strError)) << strError;
      CResult result = test.change(service);
      ASSERT_TRUE(result.Succeeded()) << result.strDescription;
    }
    // Read after the service and the store have closed, so writes made while shutting down would
    // count as well.
    EXPECT_EQ(test.nRowsWritten, DeviceRowsWritten(strDir + "/faxsvc.db"));
  }
}

}  // namespace
}  // namespace faxsvc
