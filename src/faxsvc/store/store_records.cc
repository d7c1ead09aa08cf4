/*
 * Describes the job and device tables and converts their records to and from rows. The field lists
 * in the .def files are expanded several times with different macros: once for the columns, once
 * for the values to bind and once for reading. That keeps the three in the same order, on which
 * everything here rests, since values and columns are matched by position alone. The table methods
 * turn the column descriptions into SQL text.
 */
#include "faxsvc/store/store_records.h"

#include <type_traits>

namespace faxsvc {

namespace {

constexpr bool kListed = true;

// Whether an archive's listing shows a job field (its Shown in the list).
#define FAX_JOB_SHOWN_listed true
// The field list's Shown word is pasted onto this prefix, so a word other than these two does not
// compile.
#define FAX_JOB_SHOWN_detail false

// Doubles each single quote, as SQL asks: it's becomes 'it''s', and an empty string becomes ''.
std::string SqlLiteral(const std::string& str) {
  std::string strQuoted = "'";
  for (char ch : str) strQuoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  return strQuoted + "'";
}
// Numbers, booleans and enums become plain integers, true giving 1. A std::string takes the
// overload above, since a plain function wins over an equally good template.
template <class T>
std::string SqlLiteral(T value) {
  return std::to_string(static_cast<int64_t>(value));
}

template <class T>
CStoreColumn Column(const char* szName, const T& defaultValue, const char* szConstraint, bool bListed) {
  return {szName, std::is_same_v<T, std::string> ? "TEXT" : "INTEGER", szConstraint, SqlLiteral(defaultValue),
          bListed};
}

}  // namespace

// The device column "position" gives: position INTEGER NOT NULL DEFAULT 0.
std::string CStoreColumn::Definition() const {
  std::string str = m_strName + " " + m_strType;
  if (!m_strConstraint.empty()) str += " " + m_strConstraint;
  // A key takes no default: every row gives it.
  if (m_strConstraint.find("PRIMARY KEY") == std::string::npos) str += " DEFAULT " + m_strDefault;
  return str;
}

std::string CStoreTable::ColumnNames(bool bListedOnly) const {
  std::string str;
  for (const CStoreColumn& column : m_columns) {
    if (bListedOnly && !column.m_bListed) continue;
    str += (str.empty() ? "" : ", ") + column.m_strName;
  }
  return str;
}

// One placeholder per column, listed or not; three columns give VALUES(?, ?, ?). A row whose key
// exists is replaced whole, so a write must bind all the values.
std::string CStoreTable::InsertSql() const {
  std::string strValues;
  for (size_t i = 0; i < m_columns.size(); ++i) strValues += i == 0 ? "?" : ", ?";
  return std::string("INSERT OR REPLACE INTO ") + m_szName + "(" + ColumnNames() + ") VALUES(" + strValues + ")";
}

std::string CStoreTable::CreateSql() const {
  std::string str;
  for (const CStoreColumn& column : m_columns) str += (str.empty() ? "" : ", ") + column.Definition();
  return std::string("CREATE TABLE IF NOT EXISTS ") + m_szName + "(" + str + ");";
}

// Changes with a column's name, type, constraint, default or place, but not with its listed flag,
// which does not alter the table.
std::string CStoreTable::Signature() const {
  std::string str = m_szName;
  for (const CStoreColumn& column : m_columns) str += ";" + column.Definition();
  return str;
}

const CStoreTable& JobTable() {
  static const CStoreTable table = [] {
    CStoreTable jobs{"jobs", {}};
    const CFaxJob defaults;
#define FAX_JOB_FIELD(Type, Member, Column_, Default, Constraint, Shown, From) \
  jobs.m_columns.push_back(Column(#Column_, defaults.Member, Constraint, FAX_JOB_SHOWN_##Shown));
#include "faxsvc/records/fax_job_fields.def"
    // The sender columns come last and are never listed; JobValues and ReadJob handle them after
    // the other fields to match.
    for (int i = 0; i < kSenderFieldCount; ++i)
      jobs.m_columns.push_back(Column(("sender_" + std::string(kSenderFieldNames[i])).c_str(), std::string(), "", false));
    return jobs;
  }();
  return table;
}

const CStoreTable& DeviceTable() {
  static const CStoreTable table = [] {
    CStoreTable devices{"devices", {}};
    const CFaxDevice defaults;
#define FAX_DEVICE_FIELD(Type, Member, Column_, Default, Constraint, Kind) \
  devices.m_columns.push_back(Column(#Column_, defaults.Member, Constraint, kListed));
#include "faxsvc/records/fax_device_fields.def"
    // The device's place in the collection, which the list's order is.
    devices.m_columns.push_back({"position", "INTEGER", "NOT NULL", "0", kListed});
    return devices;
  }();
  return table;
}

CRowValues JobValues(const CFaxJob& job) {
  CRowValues values;
  values.reserve(JobTable().m_columns.size());
#define FAX_JOB_FIELD(Type, Member, Column_, Default, Constraint, Shown, From) AddValue(values, job.Member);
#include "faxsvc/records/fax_job_fields.def"
  for (const std::string& str : job.m_strSender) AddValue(values, str);
  return values;
}

// bListedOnly must be the same as in the ColumnNames call that built the SELECT. The index
// advances only for fields that are read: with listed, detail, listed, columns 0 and 1 fill the
// first and third field, and the second keeps its default.
CFaxJob ReadJob(sqlite3_stmt* p, bool bListedOnly) {
  CFaxJob job;
  int n = 0;
#define FAX_JOB_FIELD(Type, Member, Column_, Default, Constraint, Shown, From) \
  if (!bListedOnly || FAX_JOB_SHOWN_##Shown) ReadColumn(p, n++, job.Member);
#include "faxsvc/records/fax_job_fields.def"
  if (!bListedOnly)
    for (std::string& str : job.m_strSender) ReadColumn(p, n++, str);
  return job;
}

// The position is not among these values, as the record's field list does not hold it; its
// parameter in InsertSql comes after them.
CRowValues DeviceValues(const CFaxDevice& device) {
  CRowValues values;
#define FAX_DEVICE_FIELD(Type, Member, Column_, Default, Constraint, Kind) AddValue(values, device.Member);
#include "faxsvc/records/fax_device_fields.def"
  return values;
}

// Reads from column 0 in field order; a position selected after the fields is left unread.
CFaxDevice ReadDevice(sqlite3_stmt* p) {
  CFaxDevice device;
  int n = 0;
#define FAX_DEVICE_FIELD(Type, Member, Column_, Default, Constraint, Kind) ReadColumn(p, n++, device.Member);
#include "faxsvc/records/fax_device_fields.def"
  return device;
}

}  // namespace faxsvc
