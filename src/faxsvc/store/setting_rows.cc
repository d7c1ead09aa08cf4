/*
 * Keeps settings as rows of a text key and an integer, written through the write groups and read
 * straight from the database. The typed savers go through Save, and Load maps the known keys back
 * to the fields of the settings structure. A new field needs its key both in a saver and in Load.
 */
#include "faxsvc/store/setting_rows.h"

namespace faxsvc {

bool CSettingRows::Save(const char* szKey, int64_t nValue, bool bDurable) {
  CRowValues values;
  AddValue(values, std::string(szKey));
  AddValue(values, nValue);
  return WriteRow(m_groups, m_db, m_db.Statement("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)"),
                           std::move(values), bDurable,
                           [&] { return std::string("store: cannot save setting ") + szKey; });
}

bool CSettingRows::Load(CStoreSettings& settings) {
  sqlite3_stmt* p = m_db.Statement("SELECT key, value FROM settings");
  if (p == nullptr) return false;
  CStatementUse use(p);
  // Starts from the defaults, so a key the table lacks keeps its own: without a "retries" row the
  // result is 3. Unknown keys are passed over.
  settings = CStoreSettings();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    // A damaged store may hold a row without a key: it is no setting.
    std::string strKey;
    int64_t nValue = 0;
    ReadColumn(p, 0, strKey);
    ReadColumn(p, 1, nValue);
    if (strKey == "next_id") settings.m_nNextId = static_cast<uint64_t>(nValue);
    else if (strKey == "retries") settings.m_nRetries = static_cast<int32_t>(nValue);
    else if (strKey == "retry_delay") settings.m_nRetryDelay = static_cast<int32_t>(nValue);
    else if (strKey == "devices_saved") settings.m_bDevicesSaved = nValue != 0;
  }
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read the settings");
  return true;
}

bool CSettingRows::LoadValue(const char* szKey, int64_t& nValue, bool& bFound) {
  sqlite3_stmt* p = m_db.Statement("SELECT value FROM settings WHERE key = ?");
  if (p == nullptr) return false;
  CStatementUse use(p);
  // SQLite keeps only the pointer; the statement's use clears the binding on return, so the key
  // need not live longer than this call.
  sqlite3_bind_text(p, 1, szKey, -1, SQLITE_STATIC);
  int nResult = sqlite3_step(p);
  // A missing key is a success with bFound false; only a failing step returns false.
  bFound = nResult == SQLITE_ROW;
  nValue = bFound ? sqlite3_column_int64(p, 0) : 0;
  if (!bFound && nResult != SQLITE_DONE) return m_db.Fail(std::string("store: cannot read setting ") + szKey);
  return true;
}

bool CSettingRows::SaveNextId(uint64_t nNextId, bool bDurable) {
  // The column holds signed 64-bit numbers; Load casts back, which restores the same ID.
  return Save("next_id", static_cast<int64_t>(nNextId), bDurable);
}

bool CSettingRows::SaveOutbox(int32_t nRetries, int32_t nRetryDelay) {
  // Both rows go in one group, so a failure at the second does not leave new retries beside an old
  // delay.
  if (!m_groups.Begin()) return false;
  if (!Save("retries", nRetries) || !Save("retry_delay", nRetryDelay)) {
    m_groups.Rollback();
    return false;
  }
  return m_groups.Commit();
}

}  // namespace faxsvc
