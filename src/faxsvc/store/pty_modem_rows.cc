/*
 * Loads and replaces the list of pty modems as a whole. The table definition supplies the column
 * list for both the SELECT and the INSERT, so its column order must match the indexes in Load and
 * the order of values in SaveAll.
 */
#include "faxsvc/store/pty_modem_rows.h"

namespace faxsvc {

const CStoreTable& PtyModemTable() {
  static const CStoreTable table{"pty_modems",
                                 {{"number", "TEXT", "PRIMARY KEY", "''"},
                                  {"link", "TEXT", "NOT NULL", "''"},
                                  {"grp", "TEXT", "NOT NULL", "''"}}};
  return table;
}

bool CPtyModemRows::Load(std::vector<CPtyModemSettings>& modems) {
  // The key is TEXT, so the table has a rowid of its own to sort by.
  static const std::string strSql = "SELECT " + PtyModemTable().ColumnNames() + " FROM pty_modems ORDER BY rowid";
  sqlite3_stmt* p = m_db.Statement(strSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  modems.clear();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    CPtyModemSettings modem;
    ReadColumn(p, 0, modem.m_strNumber);
    ReadColumn(p, 1, modem.m_strLink);
    ReadColumn(p, 2, modem.m_strGroup);
    modems.push_back(modem);
  }
  // The loop ends on any result but a row; only SQLITE_DONE means the whole table was read. On
  // failure the vector holds the rows read so far.
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read the pty modems");
  return true;
}

bool CPtyModemRows::SaveAll(const std::vector<CPtyModemSettings>& modems) {
  std::vector<CRowValues> rows;
  for (const CPtyModemSettings& modem : modems) {
    CRowValues& values = rows.emplace_back();
    AddValue(values, modem.m_strNumber);
    AddValue(values, modem.m_strLink);
    AddValue(values, modem.m_strGroup);
  }
  return ReplaceRows(m_groups, m_db, "pty_modems", PtyModemTable().InsertSql(), std::move(rows),
                     [&](size_t i) { return "store: cannot save pty modem " + modems[i].m_strNumber; });
}

}  // namespace faxsvc
