// An exclusive lock on a file (flock), held while the object lives, so that
// two services never use one state directory or one socket.
#pragma once

#include <string>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// Opens the file strName in the open directory nDirFd with nFlags (which
/// must not follow links: O_NOFOLLOW is added), or makes it: a new one is
/// created exclusively with mode 0600, so a name planted beforehand (a link,
/// a file of somebody else) is never used. Invalid with nErrno on failure.
CUniqueFd OpenOrCreateFileAt(int nDirFd, const std::string& strName, int nFlags, int& nErrno);

class CLockFile {
 public:
  /// Creates the file if needed and locks it without waiting. False with
  /// strError when another process holds it or the file cannot be opened.
  bool Acquire(const std::string& strPath, std::string& strError);
  /// The same for the file strName in the open directory nDirFd; strPath
  /// names it in messages.
  bool AcquireAt(int nDirFd, const std::string& strName, const std::string& strPath, std::string& strError);
  bool IsHeld() const { return m_fd.IsValid(); }
  const std::string& Path() const { return m_strPath; }

 private:
  CUniqueFd m_fd;
  std::string m_strPath;
};

}  // namespace faxsvc
