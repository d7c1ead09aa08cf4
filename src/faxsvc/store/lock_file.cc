/*
 * Opens or creates a file by name inside an open directory and takes an exclusive flock on it.
 * Acquire splits a path into directory and name and hands both to AcquireAt, which opens, checks
 * and then locks. The descriptor moves into the object only after the lock is taken, so a failed
 * attempt leaves the object's state as it was.
 */
#include "faxsvc/store/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service_protocol/service_paths.h"

namespace faxsvc {

using namespace service_protocol;

CUniqueFd OpenOrCreateFileAt(int nDirFd, const std::string& strName, int nFlags, int& nErrno) {
  nFlags |= O_NOFOLLOW | O_CLOEXEC;
  // Another process can create or remove the name between the two opens. ENOENT followed by EEXIST
  // therefore starts over, and after three such rounds the caller gets EEXIST.
  for (int nTry = 0; nTry < 3; ++nTry) {
    CUniqueFd fd(openat(nDirFd, strName.c_str(), nFlags));
    if (fd.IsValid() || errno != ENOENT) {
      nErrno = errno;
      return fd;
    }
    fd.Reset(openat(nDirFd, strName.c_str(), nFlags | O_CREAT | O_EXCL, 0600));
    if (fd.IsValid() || errno != EEXIST) {
      nErrno = errno;
      return fd;
    }
  }
  nErrno = EEXIST;
  return CUniqueFd();
}

bool CLockFile::Acquire(const std::string& strPath, std::string& strError) {
  CUniqueFd dir(open(DirectoryOf(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsValid()) {
    strError = "cannot open the lock file " + strPath + ": " + std::strerror(errno);
    return false;
  }
  size_t nSlash = strPath.find_last_of('/');
  // "/run/a.lock" gives the name "a.lock"; a path without a slash is the name itself.
  return AcquireAt(dir.Get(), nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1), strPath, strError);
}

bool CLockFile::AcquireAt(int nDirFd, const std::string& strName, const std::string& strPath, std::string& strError) {
  int nErrno = 0;
  CUniqueFd fd = OpenOrCreateFileAt(nDirFd, strName, O_RDWR, nErrno);
  if (!fd.IsValid()) {
    strError = "cannot open the lock file " + strPath + ": " + std::strerror(nErrno);
    return false;
  }
  struct stat info;
  // Asks the open descriptor rather than the name, so the file checked is the one locked below,
  // even if the name changes meanwhile.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
    strError = "the lock file " + strPath + " is no regular file of this user";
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

}  // namespace faxsvc
