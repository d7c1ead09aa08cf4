/*
 * Opens the database anew for each call, runs the SQL and gathers the first column as text. The
 * row counter is built on the same function: a trigger keeps the count in a table of its own,
 * which a later query reads.
 */
#include "store_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

std::string RunStoreSql(const std::string& strDb, const std::string& strSql) {
  sqlite3* pDb = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(strDb.c_str(), &pDb));
  std::string strRows;
  char* szError = nullptr;
  // SQLite calls the lambda once a row; returning anything but 0 would abort the query.
  int nResult = sqlite3_exec(
      pDb, strSql.c_str(),
      [](void* pRows, int, char** values, char**) {
        *static_cast<std::string*>(pRows) += std::string(values[0] != nullptr ? values[0] : "NULL") + ";";
        return 0;
      },
      &strRows, &szError);
  EXPECT_EQ(SQLITE_OK, nResult) << strSql << ": " << (szError != nullptr ? szError : sqlite3_errmsg(pDb));
  sqlite3_free(szError);
  sqlite3_close(pDb);
  return strRows;
}

// The trigger fires for each inserted row; plain updates of a device are not counted.
void CountDeviceRowsWritten(const std::string& strDb) {
  RunStoreSql(strDb,
              "CREATE TABLE written(n INTEGER); INSERT INTO written VALUES(0);"
              "CREATE TRIGGER count_written AFTER INSERT ON devices BEGIN UPDATE written SET n = n + 1; END;");
}

int64_t DeviceRowsWritten(const std::string& strDb) {
  std::string strCount = RunStoreSql(strDb, "SELECT n FROM written");
  // The text is like "3;", and stoll stops at the semicolon.
  return strCount.empty() ? -1 : std::stoll(strCount);
}
