// The jobs and messages of the four folders, one row each (the folder is
// part of the row, so a job keeps every field when it moves to its archive).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/store_images.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

class CJobRows {
 public:
  CJobRows(CStoreDatabase& db, CWriteGroups& groups, CStoreImages& images)
      : m_db(db), m_groups(groups), m_images(images) {}

  /// Inserts or replaces the job's row (the folder is part of the row).
  /// bDurable false: the row only shows progress (dialing, a page) that a
  /// crash redoes anyway, so a group of such writes is committed without a sync.
  bool Save(const CFaxJob& job, bool bDurable = true);
  bool Delete(uint64_t nId);
  bool DeleteAll();
  /// Every job of a folder in ID order.
  bool LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs);
  /// Each job of a folder in ID order, one at a time (the visit may keep
  /// what it is given, but must not write to the store).
  bool VisitFolder(EFolder eFolder, const std::function<void(CFaxJob&)>& visit);
  /// The job with the ID if the folder holds it; bFound tells.
  bool Load(EFolder eFolder, uint64_t nId, CFaxJob& job, bool& bFound);
  /// Up to nLimit jobs of the folder with IDs above nAfterId, in ID order.
  /// bSummary: only the fields an archive's listing shows (Shown listed in
  /// fax_job_fields.def; without the recipient, the sender, the note, the
  /// receipt address and the image).
  bool LoadAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs, bool bSummary = false);
  bool CountFolder(EFolder eFolder, int64_t& nCount);
  /// Image file names that rows name.
  bool ReferencedImages(std::set<std::string>& names);
  /// Removes the image once no row names it any more (the jobs of a
  /// submission share one): call it after the deletion of a row that named it.
  void ReleaseImage(const std::string& strName);

 private:
  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
  CStoreImages& m_images;
};

}  // namespace faxsvc
