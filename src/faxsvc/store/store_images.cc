#include "faxsvc/store/store_images.h"

#include <cerrno>
#include <cstring>

namespace faxsvc {

namespace {

// Images up to this size travel in the database until their files are synced.
constexpr int64_t kMaxPendingImageBytes = 1024 * 1024;

}  // namespace

std::string CStoreImages::CreateTemp() {
  std::string strName;
  CUniqueFd fd = m_directory.CreateFile(strName);
  return fd.IsValid() ? strName : std::string();
}

bool CStoreImages::Publish(const std::string& strTempName, const std::string& strFinalName) {
  // In a batch the rename may come before the sync: only a committed row
  // makes the final name count, and the batch syncs the images before it commits.
  if (!m_directory.Publish(strTempName, strFinalName, !m_groups.InBatch())) return false;
  if (m_groups.InBatch()) {
    // With a syncer a small image travels with its rows; a large one is
    // synced before they commit.
    if (m_groups.Syncer() != nullptr && m_directory.Size(strFinalName) <= kMaxPendingImageBytes)
      return KeepPending(strFinalName, "");
    m_groups.NoteImages(false);
    return true;
  }
  return m_directory.SyncEntries();
}

bool CStoreImages::Link(const std::string& strExistingName, const std::string& strNewName) {
  if (!m_directory.Link(strExistingName, strNewName)) return false;
  if (m_groups.InBatch()) {
    if (m_groups.Syncer() != nullptr) return KeepPending(strNewName, strExistingName);
    m_groups.NoteImages(false);
    return true;
  }
  return m_directory.SyncEntries();
}

void CStoreImages::Remove(const std::string& strName) {
  if (!CImageDirectory::IsPlainName(strName)) return;
  if (m_groups.Syncer() != nullptr && m_groups.InBatch()) {
    // Its bytes stay while a link still needs them to come back after a crash.
    sqlite3_stmt* p = m_db.Statement(
        "DELETE FROM pending_images WHERE name = ?1 AND NOT EXISTS (SELECT 1 FROM pending_images WHERE link_of = ?1)");
    if (p != nullptr) {
      CRowValues values;
      AddValue(values, strName);
      m_groups.Write(p, std::move(values));
    }
  }
  // The row that names it may go in the open transaction only: the image
  // goes once that has committed.
  m_groups.AfterCommit([this, strName] { m_directory.Remove(strName); });
}

void CStoreImages::RemoveAllExcept(const std::set<std::string>& keep) {
  m_groups.AfterCommit([this, keep] { m_directory.RemoveAllExcept(keep); });
}

bool CStoreImages::KeepPending(const std::string& strName, const std::string& strLinkOf) {
  CRowValues values;
  AddValue(values, strName);
  if (strLinkOf.empty()) {
    std::string strData;
    if (!m_directory.Read(strName, strData)) return false;
    values.push_back({CStoreValue::kBlob, 0, std::move(strData)});
    values.push_back({});
  } else {
    values.push_back({});
    AddValue(values, strLinkOf);
  }
  AddValue(values, m_groups.NextGroup());
  sqlite3_stmt* p = m_db.Statement("INSERT OR REPLACE INTO pending_images(name, data, link_of, grp) VALUES(?, ?, ?, ?)");
  if (p == nullptr) return false;
  if (!m_groups.Write(p, std::move(values))) return m_db.Fail("store: cannot keep image " + strName);
  m_groups.MarkWrite(true);
  m_groups.NoteImages(true);
  return true;
}

bool CStoreImages::ClearSynced(uint64_t nGroup) {
  if (nGroup <= m_nCleared || !m_groups.InBatch() || m_bKeepPending) return true;
  // Their files are on disk now; a crash before this commits only writes them again.
  sqlite3_stmt* p = m_db.Statement("DELETE FROM pending_images WHERE grp <= ?");
  if (p == nullptr) return false;
  CRowValues values;
  AddValue(values, nGroup);
  if (!m_groups.Write(p, std::move(values))) return m_db.Fail("store: cannot clear the synced images");
  m_nCleared = nGroup;
  return true;
}

bool CStoreImages::RestorePending() {
  sqlite3_stmt* p = m_db.Statement("SELECT name, data, link_of FROM pending_images ORDER BY link_of IS NOT NULL");
  if (p == nullptr) return false;
  bool bAny = false;
  // A disk without room for an image that is missing: the start goes on (the
  // store is read as it is, and its images that are there are served), and
  // the rows stay for the next start to write the image back.
  CStoreError& error = m_db.Error();
  auto NoRoom = [&error] { return error.m_nCause == ENOSPC || error.m_nCause == EDQUOT; };
  {
    CStatementUse use(p);
    int nResult;
    while ((nResult = sqlite3_step(p)) == SQLITE_ROW) {
      bAny = true;
      std::string strName, strLinkOf;
      ReadColumn(p, 0, strName);
      bool bLink = sqlite3_column_type(p, 2) != SQLITE_NULL;
      if (bLink) ReadColumn(p, 2, strLinkOf);
      for (const std::string* pName : {&strName, &strLinkOf}) {
        if (pName == &strLinkOf && !bLink) continue;
        if (!CImageDirectory::IsPlainName(*pName)) {
          error.m_strText = "the store names a pending image \"" + *pName + "\" outside the image directory";
          return false;
        }
      }
      if (!bLink) {
        const char* pData = static_cast<const char*>(sqlite3_column_blob(p, 1));
        size_t nData = static_cast<size_t>(sqlite3_column_bytes(p, 1));
        // A killed service leaves its files whole (only a power cut loses
        // them): such a file needs no writing, which a full disk would refuse.
        std::string strHeld;
        if (m_directory.Read(strName, strHeld) && strHeld.size() == nData &&
            std::memcmp(strHeld.data(), pData, nData) == 0)
          continue;
        if (!m_directory.WriteBack(strName, pData, nData)) {
          if (!NoRoom()) return false;
          m_bKeepPending = true;
        }
      } else {
        if (!m_directory.WriteBackLink(strName, strLinkOf)) {
          if (!NoRoom()) return false;
          m_bKeepPending = true;
        }
      }
    }
    if (nResult != SQLITE_DONE) return m_db.Fail("store: cannot read the pending images");
  }
  if (!bAny) return true;
  if (!m_directory.SyncAll()) return false;
  // The rows of images not written back stay, and so, for this run, do all
  // (the clearing of synced groups goes by group numbers, which start again).
  if (m_bKeepPending) return true;
  bool bOwn = false;
  if (!m_groups.BeginWrite(bOwn)) return false;
  bool bOk = m_db.Exec("DELETE FROM pending_images");
  if (bOk) m_groups.MarkWrite(true);
  if (m_groups.EndWrite(bOwn, bOk)) return true;
  // The files are whole and synced, so rows that stay only cost room; a
  // store that cannot take the deletion now is still read.
  if (error.m_nCause == 0) return false;
  m_bKeepPending = true;
  return true;
}

}  // namespace faxsvc
