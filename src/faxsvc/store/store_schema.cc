#include "faxsvc/store/store_schema.h"

#include <strings.h>

#include <cstdio>

#include "faxsvc/store/pty_modem_rows.h"
#include "faxsvc/store/store_records.h"

namespace faxsvc {

namespace {

// A table added later is created in a store without it, and its columns
// join the version, so that a service before it refuses such a store.
const CStoreTable* const kListTables[] = {&JobTable(), &DeviceTable(), &PtyModemTable()};

}  // namespace

uint32_t CStoreSchema::ColumnsVersion() {
  static const uint32_t nVersion = [] {
    // FNV-1a over the tables' columns with their types, constraints and defaults.
    uint32_t nHash = 2166136261u;
    for (const CStoreTable* pTable : kListTables)
      for (char ch : pTable->Signature() + "\n") nHash = (nHash ^ static_cast<unsigned char>(ch)) * 16777619u;
    return nHash;
  }();
  return nVersion;
}

std::string CStoreSchema::VersionText(int64_t nGeneration, bool bHasColumns, int64_t nColumns) {
  std::string str = std::to_string(nGeneration);
  if (!bHasColumns) return str;
  char szColumns[16];
  std::snprintf(szColumns, sizeof szColumns, "%08x", static_cast<uint32_t>(nColumns));
  return str + " (columns " + szColumns + ")";
}

bool CStoreSchema::CompareColumns(const CStoreTable& table, std::string& strAdd, std::string& strUnknown) {
  sqlite3_stmt* p = m_db.Statement(std::string("PRAGMA table_info(") + table.m_szName + ")");
  if (p == nullptr) return false;
  std::vector<bool> held(table.m_columns.size(), false);
  {
    CStatementUse use(p);
    int nResult;
    while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
      std::string strName, strType;
      ReadColumn(p, 1, strName);
      ReadColumn(p, 2, strType);
      size_t i = 0;
      while (i < table.m_columns.size() && (strcasecmp(table.m_columns[i].m_strName.c_str(), strName.c_str()) != 0 ||
                                            strcasecmp(table.m_columns[i].m_strType.c_str(), strType.c_str()) != 0))
        ++i;
      if (i == table.m_columns.size()) {
        if (strUnknown.empty()) strUnknown = std::string(table.m_szName) + "." + strName + " " + strType;
      } else {
        held[i] = true;
      }
    }
    if (nResult != SQLITE_DONE) return m_db.Fail(std::string("store: cannot read the columns of ") + table.m_szName);
  }
  for (size_t i = 0; i < held.size(); ++i)
    if (!held[i])
      strAdd += std::string("ALTER TABLE ") + table.m_szName + " ADD COLUMN " + table.m_columns[i].Definition() + ";";
  return true;
}

bool CStoreSchema::Prepare(const std::string& strDb, bool& bNew) {
  std::string strSchema = "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);" +
                          DeviceTable().CreateSql() + JobTable().CreateSql() + PtyModemTable().CreateSql() +
                          "CREATE INDEX IF NOT EXISTS jobs_by_folder ON jobs(folder, id);"
                          // Images of groups whose files are not synced yet: their bytes, or the
                          // image a link names, with the group that wrote them.
                          "CREATE TABLE IF NOT EXISTS pending_images(name TEXT PRIMARY KEY, data BLOB, "
                          "link_of TEXT, grp INTEGER NOT NULL);";
  CStoreError& error = m_db.Error();
  if (!m_db.Exec(strSchema.c_str())) {
    error.m_strText = "cannot open the store " + strDb + ": " + error.m_strText;
    return false;
  }
  int64_t nVersion = 0, nColumns = 0;
  bool bHasVersion = false, bHasColumns = false;
  if (!m_settings.LoadValue("schema_version", nVersion, bHasVersion) ||
      !m_settings.LoadValue("schema_columns", nColumns, bHasColumns))
    return false;
  bNew = nVersion == 0;
  std::string strOurs = VersionText(kGeneration, true, ColumnsVersion());
  // A later generation is not read at all.
  if (nVersion < 0 || nVersion > kGeneration) {
    error.m_strText = "the store " + strDb + " has schema version " + std::to_string(nVersion) +
                      "; this service reads version " + std::to_string(kGeneration);
    return false;
  }
  if (nVersion == kGeneration && bHasColumns && nColumns == ColumnsVersion()) return true;
  std::string strTheirs = VersionText(nVersion, bHasColumns, nColumns);
  std::string strAdd, strUnknown;
  for (const CStoreTable* pTable : kListTables)
    if (!CompareColumns(*pTable, strAdd, strUnknown)) return false;
  if (!strUnknown.empty()) {
    error.m_strText = "the store " + strDb + " has schema version " + strTheirs + "; this service reads version " +
                      strOurs + " and does not know its column " + strUnknown;
    return false;
  }
  // Version 1 gave every job of a submission an image file (a link) of its
  // own; from version 2 they name one file, removed with the last row that
  // names it, and the index finds those rows. A version 1 store is valid as
  // it is once it has the index.
  bool bOk = m_groups.Begin() && m_db.Exec("CREATE INDEX IF NOT EXISTS jobs_by_image ON jobs(image)") &&
             (strAdd.empty() || m_db.Exec(strAdd.c_str()));
  if (bOk) m_groups.MarkWrite(true);
  bOk = bOk && m_settings.Save("schema_version", kGeneration) &&
        m_settings.Save("schema_columns", ColumnsVersion()) && m_groups.Commit();
  if (!bOk) {
    m_groups.Rollback();
    error.m_strText = "cannot bring the store " + strDb + " from schema version " + strTheirs + " to version " +
                      strOurs + ": " + error.m_strText;
    return false;
  }
  return true;
}

}  // namespace faxsvc
