// The store's tables and its schema version. The version has two parts: a
// generation for what the lists cannot say (version 2 shares one image
// among the jobs of a submission and finds the rows that name an image by
// an index), and the columns, a hash of the tables the record lists make,
// which changes whenever a list does. A store of an earlier generation or
// other columns is brought to this one when every column it has is one of
// this service's (the columns it lacks are added with the fields'
// defaults); a store of a later generation, or with a column this service
// does not know, is refused by name, never half-read.
#pragma once

#include <cstdint>
#include <string>

#include "faxsvc/store/setting_rows.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/store_records.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

class CStoreSchema {
 public:
  static constexpr int64_t kGeneration = 2;
  /// The hash of the record lists' tables.
  static uint32_t ColumnsVersion();
  /// "2 (columns 1a2b3c4d)", or without the columns for a store that has none recorded.
  static std::string VersionText(int64_t nGeneration, bool bHasColumns, int64_t nColumns);

  CStoreSchema(CStoreDatabase& db, CWriteGroups& groups, CSettingRows& settings)
      : m_db(db), m_groups(groups), m_settings(settings) {}

  /// Creates the tables a store lacks and brings it to this version, or
  /// refuses it. bNew: the store had no version (it was new).
  bool Prepare(const std::string& strDb, bool& bNew);

 private:
  /// The columns of the table that the store lacks, as ALTER TABLE statements;
  /// strUnknown: the first column of the store this service does not know.
  bool CompareColumns(const CStoreTable& table, std::string& strAdd, std::string& strUnknown);

  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
  CSettingRows& m_settings;
};

}  // namespace faxsvc
