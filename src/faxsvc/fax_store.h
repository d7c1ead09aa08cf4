// The service's durable state: an SQLite database (WAL) in the state
// directory for settings, devices and the four folders, and the fax images as
// files beside it. An image is written under a temporary name, synced and
// renamed before the database row that names it commits, so after a crash a
// row never names a missing or half-written image.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faxproto/unique_fd.h"
#include "faxsvc/fax_device.h"
#include "faxsvc/fax_job.h"
#include "faxsvc/lock_file.h"

struct sqlite3;
struct sqlite3_stmt;

namespace faxservice {

/// Server-wide settings kept in the store.
struct CStoreSettings {
  /// The next job ID to hand out; 0 in a store that never gave one.
  uint64_t m_nNextId = 0;
  int32_t m_nRetries = 3;
  /// Minutes between the tries of one job.
  int32_t m_nRetryDelay = 10;
  /// False until the first device list was saved (a new store gets the default modems).
  bool m_bDevicesSaved = false;
};

class CFaxStore {
 public:
  CFaxStore() = default;
  ~CFaxStore();
  CFaxStore(const CFaxStore&) = delete;
  CFaxStore& operator=(const CFaxStore&) = delete;

  /// Opens the store in an existing directory, creating the database and the
  /// image directory when they are missing, and locks it for this process.
  /// The directory and the image directory must be this user's and closed to
  /// others, and none of the store's files may be a link: faxes are private,
  /// and a name planted by somebody else must never be written through.
  /// False with Error() on failure.
  bool Open(const std::string& strDirectory);
  void Close();
  /// What the last failing call found.
  const std::string& Error() const { return m_strError; }

  bool LoadSettings(CStoreSettings& settings);
  bool SaveNextId(uint64_t nNextId);
  bool SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay);

  bool LoadDevices(std::vector<CFaxDevice>& devices);
  /// Replaces the whole device list (positions follow the vector's order).
  bool SaveDevices(const std::vector<CFaxDevice>& devices);

  /// Inserts or replaces the job's row (the folder is part of the row).
  bool SaveJob(const CFaxJob& job);
  bool DeleteJob(uint64_t nId);
  bool DeleteAllJobs();
  /// Every job of a folder in ID order.
  bool LoadFolder(EFolder eFolder, std::vector<CFaxJob>& jobs);
  /// The job with the ID if the folder holds it; bFound tells.
  bool LoadJob(EFolder eFolder, uint64_t nId, CFaxJob& job, bool& bFound);
  /// Up to nLimit jobs of the folder with IDs above nAfterId, in ID order.
  bool LoadJobsAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs);
  bool CountFolder(EFolder eFolder, int64_t& nCount);
  /// Image file names that rows name.
  bool ReferencedImages(std::set<std::string>& names);

  /// A transaction around several writes; the writes between Begin and
  /// Commit become durable together. Calls nest: only the outermost commits.
  bool Begin();
  bool Commit();
  void Rollback();

  const std::string& Directory() const { return m_strDirectory; }
  std::string ImagePath(const std::string& strName) const;

  /// Copies a regular file (from its start) or the bytes into a new temporary
  /// image file; at most nMaxBytes. The temporary name goes to strTempName.
  bool ImportImage(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName, int64_t& nSize);
  /// Creates an empty temporary image file under a fresh name (exclusively,
  /// never through a link) and returns the name; empty with Error() on failure.
  std::string CreateTempImage();
  /// Syncs a temporary image, renames it to its final name and syncs the directory.
  bool PublishImage(const std::string& strTempName, const std::string& strFinalName);
  /// Gives an image a second name (another job of the same submission).
  bool LinkImage(const std::string& strExistingName, const std::string& strNewName);
  void RemoveImage(const std::string& strName);
  /// Writes the image into a regular file open for writing, replacing its content.
  bool CopyImageTo(const std::string& strName, int fdOut);
  /// Size in bytes of an image file; -1 when it is missing.
  int64_t ImageSize(const std::string& strName) const;
  /// Removes every file of the image directory that is not in keep
  /// (temporary files of a cut-off write, images of deleted rows).
  void RemoveImagesExcept(const std::set<std::string>& keep);

 private:
  bool Exec(const char* szSql);
  sqlite3_stmt* Statement(const char* szSql);
  bool Fail(const std::string& strWhat);
  bool ReadJobs(sqlite3_stmt* pStatement, std::vector<CFaxJob>& jobs);
  bool SaveSetting(const char* szKey, int64_t nValue);
  bool SyncImageDirectory();
  bool CheckStoreFiles(const std::string& strDb);
  std::string NewTempImageName();
  /// Creates a new file in the image directory, as CreateTempImage does.
  CUniqueFd CreateImageFile(std::string& strName);

  sqlite3* m_pDb = nullptr;
  std::map<std::string, sqlite3_stmt*> m_statements;
  std::string m_strDirectory;
  std::string m_strImageDirectory;
  CUniqueFd m_directory;
  CUniqueFd m_images;
  CLockFile m_lock;
  std::string m_strError;
  int m_nTransactionDepth = 0;
  uint64_t m_nTempCounter = 0;
};

}  // namespace faxservice
