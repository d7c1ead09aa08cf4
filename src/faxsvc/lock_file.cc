#include "faxsvc/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace faxservice {

bool CLockFile::Acquire(const std::string& strPath, std::string& strError) {
  CUniqueFd fd(open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.IsValid()) {
    strError = "cannot open the lock file " + strPath + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) strError = "another fax service holds the lock " + strPath;
    else strError = "cannot lock " + strPath + ": " + std::strerror(errno);
    return false;
  }
  m_fd = std::move(fd);
  m_strPath = strPath;
  return true;
}

}  // namespace faxservice
