// The server-wide settings of the store: one row of a key and a number each.
#pragma once

#include <cstdint>

#include "faxsvc/store/store_database.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

/// Server-wide settings kept in the store.
struct CStoreSettings {
  /// The next job ID to hand out; 0 in a store that never gave one.
  uint64_t m_nNextId = 0;
  int32_t m_nRetries = 3;
  /// Minutes between the tries of one job.
  int32_t m_nRetryDelay = 10;
  /// False until the first device list was saved (a new store gets the default modems).
  bool m_bDevicesSaved = false;
};

class CSettingRows {
 public:
  CSettingRows(CStoreDatabase& db, CWriteGroups& groups) : m_db(db), m_groups(groups) {}

  bool Load(CStoreSettings& settings);
  /// bDurable false: see CJobRows::Save.
  bool SaveNextId(uint64_t nNextId, bool bDurable = true);
  bool SaveOutbox(int32_t nRetries, int32_t nRetryDelay);
  bool Save(const char* szKey, int64_t nValue, bool bDurable = true);
  /// The value of a key; bFound false (and nValue 0) when the store has none.
  bool LoadValue(const char* szKey, int64_t& nValue, bool& bFound);

 private:
  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
};

}  // namespace faxsvc
