#include "platform/win32/link_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// As many links as the kernel follows in one lookup.
const int kMaxLinks = 40;

// A directory descriptor that may be the current directory's AT_FDCWD.
class CDirectory {
 public:
  CDirectory() = default;
  CDirectory(const CDirectory&) = delete;
  CDirectory& operator=(const CDirectory&) = delete;
  ~CDirectory() { Reset(AT_FDCWD); }

  int Fd() const { return m_fd; }
  int Release() {
    int fd = m_fd;
    m_fd = AT_FDCWD;
    return fd;
  }
  void Reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = AT_FDCWD;
};

// The last component of strPath apart from the rest; *pstrParent is empty
// when the name stands alone.
std::string SplitLastComponent(const std::string& strPath, std::string* pstrParent) {
  size_t nSlash = strPath.rfind('/');
  if (nSlash == std::string::npos) {
    pstrParent->clear();
    return strPath;
  }
  *pstrParent = nSlash == 0 ? "/" : strPath.substr(0, nSlash);
  return strPath.substr(nSlash + 1);
}

// The text of the link open as fdLink: it belongs to the inode judged, even
// when another link has taken its name since.
bool ReadLinkText(int fdLink, std::string* pstrText) {
  std::string strBuffer(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(fdLink, "", &strBuffer[0], strBuffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < strBuffer.size()) {
      strBuffer.resize(static_cast<size_t>(n));
      *pstrText = strBuffer;
      return true;
    }
    strBuffer.resize(strBuffer.size() * 2);
  }
}

}  // namespace

namespace link_policy {

bool IsTrustedLinkOwner(uid_t nOwner) { return nOwner == 0 || nOwner == geteuid(); }

int OpenFollowingTrustedLinks(const char* szPath, int nFlags, mode_t mode) {
  std::string strPath = szPath;
  CDirectory base;  // what a relative strPath starts from
  for (int nLinks = 0;; ++nLinks) {
    std::string strParent;
    std::string strName = SplitLastComponent(strPath, &strParent);
    // "dir/", "." and ".." end in a directory, never in a link of the last
    // component: the kernel resolves them, and a directory is no file here.
    if (strName.empty() || strName == "." || strName == "..")
      return openat(base.Fd(), strPath.c_str(), nFlags, mode);
    CDirectory parent;
    if (!strParent.empty()) {
      int fdParent = openat(base.Fd(), strParent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fdParent < 0) return -1;
      parent.Reset(fdParent);
    }
    int fdDirectory = strParent.empty() ? base.Fd() : parent.Fd();
    int fd = openat(fdDirectory, strName.c_str(), nFlags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != ELOOP) return fd;

    int fdLink = openat(fdDirectory, strName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fdLink < 0) return -1;
    struct stat st;
    std::string strTarget;
    bool bLink = fstat(fdLink, &st) == 0 && S_ISLNK(st.st_mode);
    bool bTrusted = bLink && IsTrustedLinkOwner(st.st_uid);
    bool bRead = bTrusted && ReadLinkText(fdLink, &strTarget);
    int nErrno = errno;
    close(fdLink);
    // Not a link any more: the name changed under the open; look again.
    if (!bLink && nLinks < kMaxLinks) continue;
    if (!bTrusted) {
      errno = bLink ? EACCES : ELOOP;
      return -1;
    }
    if (!bRead) {
      errno = nErrno;
      return -1;
    }
    if (nLinks == kMaxLinks || strTarget.empty()) {
      errno = strTarget.empty() ? ENOENT : ELOOP;
      return -1;
    }
    // A relative text is read from the link's own directory.
    if (!strParent.empty()) base.Reset(parent.Release());
    strPath = strTarget;
  }
}

}  // namespace link_policy
