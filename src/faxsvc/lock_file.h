// An exclusive lock on a file (flock), held while the object lives, so that
// two services never use one state directory or one socket.
#pragma once

#include <string>

#include "faxproto/unique_fd.h"

namespace faxservice {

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

}  // namespace faxservice
