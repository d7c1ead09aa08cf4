// The records the store keeps as rows, expanded from their lists
// (records/fax_job_fields.def with the sender fields of fax_sender.def,
// records/fax_device_fields.def): the columns with their types and
// defaults, the values a row binds, and the reading of a row.
#pragma once

#include <string>
#include <vector>

#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/store_database.h"

namespace faxsvc {

struct CStoreColumn {
  std::string m_strName;
  /// INTEGER or TEXT.
  std::string m_strType;
  std::string m_strConstraint;
  /// The default as an SQL literal: the record's initial value of the field.
  std::string m_strDefault;
  /// A job column that an archive's listing shows.
  bool m_bListed = true;

  /// The column's definition in CREATE TABLE and ALTER TABLE.
  std::string Definition() const;
};

/// A table the lists make, its columns in the order of binding and reading.
struct CStoreTable {
  const char* m_szName;
  std::vector<CStoreColumn> m_columns;

  /// The column names, joined by ", " (bListedOnly: those a listing shows).
  std::string ColumnNames(bool bListedOnly = false) const;
  /// INSERT OR REPLACE of a whole row, its values bound in column order.
  std::string InsertSql() const;
  std::string CreateSql() const;
  /// The table's columns as a text that changes whenever the list does.
  std::string Signature() const;
};

/// The table "jobs": the fields of fax_job_fields.def, then the sender's.
const CStoreTable& JobTable();
/// The table "devices": the fields of fax_device_fields.def, then the position.
const CStoreTable& DeviceTable();

CRowValues JobValues(const CFaxJob& job);
/// Reads the columns of JobTable (bListedOnly: those a listing shows) from the first on.
CFaxJob ReadJob(sqlite3_stmt* p, bool bListedOnly = false);
CRowValues DeviceValues(const CFaxDevice& device);
CFaxDevice ReadDevice(sqlite3_stmt* p);

}  // namespace faxsvc
