#include "faxsvc/store/device_rows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "faxsvc/store/fax_store.h"
#include "process_runner.h"
#include "store_sql.h"

namespace faxsvc {
namespace {

class DeviceRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.emplace();
    m_strDir = m_dir->Path();
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
    ASSERT_TRUE(m_store.Devices().SaveAll({Device(11, "A"), Device(12, "B"), Device(13, "C")})) << m_store.Error();
    // Counts the rows the store writes into the device table from now on.
    m_store.Close();
    CountDeviceRowsWritten(m_strDir + "/faxsvc.db");
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  }
  void TearDown() override {
    m_store.Close();
    m_dir.reset();
  }
  static CFaxDevice Device(int32_t nId, const std::string& strName) {
    CFaxDevice device;
    device.m_nId = nId;
    device.m_strName = strName;
    device.m_strLine = std::to_string(nId + 100);
    return device;
  }
  // The names and rings of the stored devices in collection order.
  std::string Stored() {
    std::vector<CFaxDevice> devices;
    EXPECT_TRUE(m_store.Devices().Load(devices)) << m_store.Error();
    std::string str;
    for (const CFaxDevice& device : devices) str += device.m_strName + ":" + std::to_string(device.m_nRings) + " ";
    return str;
  }

  std::optional<CTempDir> m_dir;
  std::string m_strDir;
  CFaxStore m_store;
};

TEST_F(DeviceRowsTest, SavingOneDeviceWritesItsRowAndKeepsTheOrder) {
  const struct {
    const char* pszName;
    std::function<bool(CDeviceRows&)> change;
    const char* pszStored;
    int64_t nRowsWritten;
  } cases[] = {
      {"a changed device keeps its place",
       [](CDeviceRows& rows) {
         CFaxDevice device = Device(12, "B");
         device.m_nRings = 5;
         return rows.Save(device);
       },
       "A:2 B:5 C:2 ", 1},
      {"a new device goes last", [](CDeviceRows& rows) { return rows.Save(Device(14, "D")); }, "A:2 B:2 C:2 D:2 ", 1},
      {"a removed device leaves the others", [](CDeviceRows& rows) { return rows.Delete(11); }, "B:2 C:2 ", 0},
      {"a new device after a removal goes last, not into the gap",
       [](CDeviceRows& rows) { return rows.Delete(12) && rows.Save(Device(14, "D")); }, "A:2 C:2 D:2 ", 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pszName);
    TearDown();
    SetUp();
    ASSERT_EQ("A:2 B:2 C:2 ", Stored());
    ASSERT_TRUE(test.change(m_store.Devices())) << m_store.Error();
    EXPECT_EQ(test.pszStored, Stored());
    m_store.Close();
    EXPECT_EQ(test.nRowsWritten, DeviceRowsWritten(m_strDir + "/faxsvc.db"));
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
    EXPECT_EQ(test.pszStored, Stored()) << "after a restart";
  }
}

}  // namespace
}  // namespace faxsvc
