#include "faxsvc/store/device_rows.h"

#include "faxsvc/store/store_records.h"

namespace faxsvc {

bool CDeviceRows::Load(std::vector<CFaxDevice>& devices) {
  static const std::string strSql = "SELECT " + DeviceTable().ColumnNames() + " FROM devices ORDER BY position";
  sqlite3_stmt* p = m_db.Statement(strSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  devices.clear();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) devices.push_back(ReadDevice(p));
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read the devices");
  return true;
}

bool CDeviceRows::SaveAll(const std::vector<CFaxDevice>& devices) {
  std::vector<CRowValues> rows;
  int nPosition = 1;
  for (const CFaxDevice& device : devices) {
    rows.push_back(DeviceValues(device));
    AddValue(rows.back(), nPosition++);
  }
  if (!m_groups.Begin()) return false;
  if (!ReplaceRows(m_groups, m_db, "devices", DeviceTable().InsertSql(), std::move(rows),
                   [&](size_t i) { return "store: cannot save device " + devices[i].m_strName; }) ||
      !m_settings.Save("devices_saved", 1)) {
    m_groups.Rollback();
    return false;
  }
  return m_groups.Commit();
}

bool CDeviceRows::Save(const CFaxDevice& device) {
  static const std::string strSql = [] {
    // The position is the last column; the first value is the device's ID.
    std::string strValues;
    for (size_t i = 1; i < DeviceTable().m_columns.size(); ++i) strValues += "?, ";
    return "INSERT OR REPLACE INTO devices(" + DeviceTable().ColumnNames() + ") VALUES(" + strValues +
           "COALESCE((SELECT position FROM devices WHERE id = ?1), (SELECT MAX(position) + 1 FROM devices), 1))";
  }();
  return WriteRow(m_groups, m_db, m_db.Statement(strSql), DeviceValues(device), true,
                           [&] { return "store: cannot save device " + device.m_strName; });
}

bool CDeviceRows::Delete(int32_t nId) {
  CRowValues values;
  AddValue(values, nId);
  return WriteRow(m_groups, m_db, m_db.Statement("DELETE FROM devices WHERE id = ?"), std::move(values), true,
                           [&] { return "store: cannot delete device " + std::to_string(nId); });
}

}  // namespace faxsvc
