// The image files of the store, in a directory of their own beside the
// database: temporary files that become images by a rename, links of one
// image under a second name, copies out, and the syncs that make them
// durable before a row may name them. Every call goes through the
// directory's descriptor, never through a link, and only with plain names.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "service_protocol/unique_fd.h"
#include "faxsvc/store/store_database.h"

namespace faxsvc {

using namespace service_protocol;

class CImageDirectory {
 public:
  explicit CImageDirectory(CStoreError& error) : m_error(error) {}

  /// Makes (when missing) and opens the directory "images" of the state
  /// directory fdParent, which must be this user's and closed to others.
  bool Open(int fdParent, const std::string& strPath, bool bSyncs);
  void Close() { m_images.Reset(); }
  int Fd() const { return m_images.Get(); }
  std::string Path(const std::string& strName) const { return m_strPath + "/" + strName; }

  /// Creates a new temporary file (exclusively, never through a link); its name goes to strName.
  CUniqueFd CreateFile(std::string& strName);
  /// Copies a regular file (from its start) or the bytes into a new
  /// temporary file; at most nMaxBytes.
  bool Import(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName, int64_t& nSize);
  /// Gives a temporary file its final name; bSyncFirst: the file is synced before.
  bool Publish(const std::string& strTempName, const std::string& strFinalName, bool bSyncFirst);
  bool Link(const std::string& strExistingName, const std::string& strNewName);
  /// Writes the image into a regular file open for writing, replacing its content.
  bool CopyTo(const std::string& strName, int fdOut);
  /// Size in bytes of an image file; -1 when it is missing.
  int64_t Size(const std::string& strName) const;
  bool Read(const std::string& strName, std::string& strData);
  /// Writes the bytes as the image, whole: under a new name, then renamed.
  bool WriteBack(const std::string& strName, const char* pData, size_t nData);
  /// Gives the image strLinkOf the name strName again, unless the name is there.
  bool WriteBackLink(const std::string& strName, const std::string& strLinkOf);
  void Remove(const std::string& strName);
  /// Removes every file that is not in keep, and every temporary file.
  void RemoveAllExcept(const std::set<std::string>& keep);
  /// One sync for every image and the directory entries that name them.
  bool SyncAll();
  /// A sync of the directory's entries.
  bool SyncEntries();

  /// Image names come from the service and its rows; one that would leave
  /// the directory is refused rather than resolved.
  static bool IsPlainName(const std::string& strName);

 private:
  CStoreError& m_error;
  std::string m_strPath;
  CUniqueFd m_images;
  uint64_t m_nTempCounter = 0;
  bool m_bSyncs = true;
};

}  // namespace faxsvc
