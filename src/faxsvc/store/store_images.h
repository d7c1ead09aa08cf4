// The store's images as its writes see them. An image is written and synced
// before the database row that names it commits, so after a crash a row
// never names a missing or half-written image; an image is removed only once
// no committed row names it. With a syncer an image of a group travels in
// the database with its rows (pending_images) until its file is synced; a
// start writes back the files of such rows.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "faxsvc/store/image_directory.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

class CStoreImages {
 public:
  CStoreImages(CStoreDatabase& db, CWriteGroups& groups, CImageDirectory& directory)
      : m_db(db), m_groups(groups), m_directory(directory) {}

  std::string Path(const std::string& strName) const { return m_directory.Path(strName); }
  /// Copies a regular file (from its start) or the bytes into a new temporary
  /// image file; at most nMaxBytes. The temporary name goes to strTempName.
  bool Import(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName, int64_t& nSize) {
    return m_directory.Import(fd, strBytes, nMaxBytes, strTempName, nSize);
  }
  /// Creates an empty temporary image file under a fresh name (exclusively,
  /// never through a link) and returns the name; empty with Error() on failure.
  std::string CreateTemp();
  /// Renames a temporary image to its final name, synced before the rows
  /// that name it commit (at once, or with the batch).
  bool Publish(const std::string& strTempName, const std::string& strFinalName);
  /// Gives an image a second name (another job of the same submission).
  bool Link(const std::string& strExistingName, const std::string& strNewName);
  /// Removes an image; inside a transaction or batch once that has
  /// committed, since the row that names it may be deleted there only.
  void Remove(const std::string& strName);
  /// Writes the image into a regular file open for writing, replacing its content.
  bool CopyTo(const std::string& strName, int fdOut) { return m_directory.CopyTo(strName, fdOut); }
  /// Size in bytes of an image file; -1 when it is missing.
  int64_t Size(const std::string& strName) const { return m_directory.Size(strName); }
  /// Removes every file of the image directory that is not in keep
  /// (temporary files of a cut-off write, images of deleted rows); inside a
  /// transaction or batch once that has committed.
  void RemoveAllExcept(const std::set<std::string>& keep);

  /// Writes back the image files whose bytes a cut-off run left in the database.
  bool RestorePending();
  /// Inside a batch: the images of groups up to nGroup are synced, their rows leave the database.
  bool ClearSynced(uint64_t nGroup);
  void Close() { m_bKeepPending = false; }

 private:
  /// Keeps an image's bytes (or the name it is a link of) with the open batch.
  bool KeepPending(const std::string& strName, const std::string& strLinkOf);

  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
  CImageDirectory& m_directory;
  uint64_t m_nCleared = 0;
  /// Rows of pending images stay for this run: a start could not write one back, or delete them.
  bool m_bKeepPending = false;
};

}  // namespace faxsvc
