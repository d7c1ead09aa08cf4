/*
 * Maps jobs to rows of the table jobs and back. Changes go through m_groups, so they can join an
 * open batch, while queries step their statement directly under a CStatementUse. The column list
 * comes from JobTable and is read back by ReadJob, so the two must agree. Image files are touched
 * only by ReleaseImage, which asks the rows first.
 */
#include "faxsvc/store/job_rows.h"

#include "faxsvc/store/store_records.h"

namespace faxsvc {

bool CJobRows::Save(const CFaxJob& job, bool bDurable) {
  static const std::string strSql = JobTable().InsertSql();
  return WriteRow(m_groups, m_db, m_db.Statement(strSql), JobValues(job), bDurable,
                           [&] { return "store: cannot save job " + IdToText(job.m_nId); });
}

bool CJobRows::Delete(uint64_t nId) {
  CRowValues values;
  AddValue(values, nId);
  return WriteRow(m_groups, m_db, m_db.Statement("DELETE FROM jobs WHERE id = ?"), std::move(values), true,
                           [&] { return "store: cannot delete job " + IdToText(nId); });
}

// Once BeginWrite has succeeded, each path reaches EndWrite, which is told through bOk whether the
// deletion worked. The write is marked only when it did.
bool CJobRows::DeleteAll() {
  const char szSql[] = "DELETE FROM jobs";
  sqlite3_stmt* p = m_db.Statement(szSql);
  if (p == nullptr) return false;
  bool bOwn = false;
  if (!m_groups.BeginWrite(bOwn)) return false;
  bool bOk = m_groups.Write(p, {}) || m_db.FailIn(szSql);
  if (bOk) m_groups.MarkWrite(true);
  return m_groups.EndWrite(bOwn, bOk);
}

// After a failure in the middle, jobs holds the rows read before it, so the result must be
// checked.
bool CJobRows::LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs) {
  jobs.clear();
  return VisitFolder(eFolder, [&](CFaxJob& job) { jobs.push_back(std::move(job)); });
}

bool CJobRows::VisitFolder(EFolder eFolder, const std::function<void(CFaxJob&)>& visit) {
  static const std::string strSql = "SELECT " + JobTable().ColumnNames() + " FROM jobs WHERE folder = ? ORDER BY id";
  sqlite3_stmt* p = m_db.Statement(strSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  int nResult;
  // The statement is still in the middle of its rows while visit runs. The loop ends both at the
  // last row and on an error; only SQLITE_DONE means that the folder was read to its end.
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
    CFaxJob job = ReadJob(p);
    visit(job);
  }
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read jobs");
  return true;
}

bool CJobRows::Load(EFolder eFolder, uint64_t nId, CFaxJob& job, bool& bFound) {
  static const std::string strSql = "SELECT " + JobTable().ColumnNames() + " FROM jobs WHERE id = ? AND folder = ?";
  sqlite3_stmt* p = m_db.Statement(strSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int64(p, 1, static_cast<int64_t>(nId));
  sqlite3_bind_int(p, 2, static_cast<int32_t>(eFolder));
  int nResult = sqlite3_step(p);
  // No row is not an error: the result is true with bFound false and job unchanged, also when the
  // ID exists in another folder. bFound counts only when the result is true.
  bFound = nResult == SQLITE_ROW;
  if (bFound) {
    job = ReadJob(p);
    return true;
  }
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read job " + IdToText(nId));
  return true;
}

// Pages through a folder by passing the last ID received: with IDs 3, 5 and 9 and nLimit 2,
// nAfterId 0 gives 3 and 5, then 5 gives 9, then 9 gives none. A negative nLimit means no limit to
// SQLite.
bool CJobRows::LoadAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs, bool bSummary) {
  static const std::string strWhere = " FROM jobs WHERE folder = ? AND id > ? ORDER BY id LIMIT ?";
  static const std::string strSql = "SELECT " + JobTable().ColumnNames() + strWhere;
  static const std::string strSummarySql = "SELECT " + JobTable().ColumnNames(true) + strWhere;
  sqlite3_stmt* p = m_db.Statement(bSummary ? strSummarySql : strSql);
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  // IDs are below 2^63, so the signed comparison of the store orders them as numbers.
  sqlite3_bind_int64(p, 2, static_cast<int64_t>(nAfterId));
  sqlite3_bind_int(p, 3, nLimit);
  jobs.clear();
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW) jobs.push_back(ReadJob(p, bSummary));
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read jobs");
  return true;
}

bool CJobRows::CountFolder(EFolder eFolder, int64_t& nCount) {
  sqlite3_stmt* p = m_db.Statement("SELECT COUNT(*) FROM jobs WHERE folder = ?");
  if (p == nullptr) return false;
  CStatementUse use(p);
  sqlite3_bind_int(p, 1, static_cast<int32_t>(eFolder));
  // COUNT without grouping gives one row even for an empty folder, so any other result is an
  // error.
  if (sqlite3_step(p) != SQLITE_ROW) return m_db.Fail("store: cannot count a folder");
  nCount = sqlite3_column_int64(p, 0);
  return true;
}

bool CJobRows::ReferencedImages(std::set<std::string>& names) {
  // Names are added to what the set already holds. The condition also drops a NULL image, for
  // which sqlite3_column_text would return a null pointer.
  sqlite3_stmt* p = m_db.Statement("SELECT DISTINCT image FROM jobs WHERE image <> ''");
  if (p == nullptr) return false;
  CStatementUse use(p);
  int nResult;
  while ((nResult = sqlite3_step(p)) == SQLITE_ROW)
    names.insert(reinterpret_cast<const char*>(sqlite3_column_text(p, 0)));
  if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read the image names");
  return true;
}

void CJobRows::ReleaseImage(const std::string& strName) {
  if (!CImageDirectory::IsPlainName(strName)) return;
  sqlite3_stmt* p = m_db.Statement("SELECT 1 FROM jobs WHERE image = ? LIMIT 1");
  if (p == nullptr) return;
  int nResult;
  {
    CStatementUse use(p);
    // SQLITE_STATIC: SQLite keeps the pointer without a copy, which holds because strName outlives
    // the step.
    sqlite3_bind_text(p, 1, strName.data(), static_cast<int>(strName.size()), SQLITE_STATIC);
    // One row is enough to keep the file. Of two jobs sharing an image, deleting the first still
    // finds a row; deleting the second gives SQLITE_DONE, and the file goes.
    nResult = sqlite3_step(p);
  }
  // Another job of the submission still names it; a store that cannot say
  // keeps it too, and the next start removes what no row names.
  if (nResult == SQLITE_DONE) m_images.Remove(strName);
}

}  // namespace faxsvc
