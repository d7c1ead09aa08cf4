// The devices of the store, one row each, in the order of the collection.
#pragma once

#include <vector>

#include "faxsvc/records/fax_device.h"
#include "faxsvc/store/setting_rows.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

class CDeviceRows {
 public:
  CDeviceRows(CStoreDatabase& db, CWriteGroups& groups, CSettingRows& settings)
      : m_db(db), m_groups(groups), m_settings(settings) {}

  /// The devices in collection order.
  bool Load(std::vector<CFaxDevice>& devices);
  /// Replaces the whole device list (positions follow the vector's order).
  bool SaveAll(const std::vector<CFaxDevice>& devices);
  /// Writes one device's row: a device the store has keeps its place, a new one goes last.
  bool Save(const CFaxDevice& device);
  bool Delete(int32_t nId);

 private:
  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
  CSettingRows& m_settings;
};

}  // namespace faxsvc
