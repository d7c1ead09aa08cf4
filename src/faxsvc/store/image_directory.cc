/*
 * Keeps image files in one directory and reaches them relative to the descriptor that Open stores
 * in m_images, so Open comes first. New content goes into a temporary file from CreateFile: Import
 * leaves it for Publish to rename, while WriteBack renames it itself. Link and WriteBackLink add a
 * second name to the same file. Failed operations leave their text in m_error, but Size answers -1
 * and the removals report nothing.
 */
#include "faxsvc/store/image_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "service_protocol/service_paths.h"
#include "faxsvc/store/file_pieces.h"
#include "faxsvc/store/sync_count.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// write may take fewer bytes than asked, so p and n move on by what it took until nothing is left.
// On false, errno still holds the reason and part of the bytes may be written. With n 0 the result
// is true.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t nWritten = write(fd, p, n);
    if (nWritten < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += nWritten;
    n -= static_cast<size_t>(nWritten);
  }
  return true;
}

bool IsTemporaryName(const std::string& strName) { return strName.rfind(".tmp-", 0) == 0; }

}  // namespace

bool CImageDirectory::IsPlainName(const std::string& strName) {
  return !strName.empty() && strName != "." && strName != ".." && strName.find('/') == std::string::npos;
}

bool CImageDirectory::Open(int fdParent, const std::string& strPath, bool bSyncs) {
  m_strPath = strPath;
  m_bSyncs = bSyncs;
  // A directory that is already there is no error here; whether it may be used is left to
  // OpenPrivateDirectory.
  if (mkdirat(fdParent, "images", 0700) != 0 && errno != EEXIST) {
    m_error.m_strText = "image directory " + strPath + ": " + std::strerror(errno);
    return false;
  }
  std::string strError;
  m_images = OpenPrivateDirectory(fdParent, "images", "image directory " + strPath, strError);
  if (!m_images.IsValid()) m_error.m_strText = strError;
  return m_images.IsValid();
}

CUniqueFd CImageDirectory::CreateFile(std::string& strName) {
  // O_EXCL and O_NOFOLLOW: a name that exists (a link planted before the
  // directory was private, a file of a crashed run) is skipped, never written.
  for (int nTry = 0; nTry < 100; ++nTry) {
    strName = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++m_nTempCounter);
    CUniqueFd fd(openat(m_images.Get(), strName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.IsValid()) return fd;
    // Only a taken name leads to another try. The counter has moved on by then, so process 4321
    // goes from .tmp-4321-1 to .tmp-4321-2.
    if (errno != EEXIST) break;
  }
  m_error.m_strText = std::string("cannot create a temporary image: ") + m_error.System(errno);
  strName.clear();
  return CUniqueFd();
}

// A negative fd chooses strBytes, otherwise the file is read. On success the caller holds a
// temporary name that is still to be published; on failure the temporary file is removed, though
// strTempName may still hold its name.
bool CImageDirectory::Import(int fd, const std::string& strBytes, int64_t nMaxBytes, std::string& strTempName,
                             int64_t& nSize) {
  // The texts say "the image", not its path: they reach the client, to whom
  // the service's spool means nothing.
  CUniqueFd out = CreateFile(strTempName);
  if (!out.IsValid()) return false;
  nSize = 0;
  // The bytes as they come, counted against the limit, then written.
  auto take = [&](const char* p, size_t n) {
    // Counted before the write, so nothing of the piece that passes the limit is written: with a
    // limit of 100000, a file read as 65536 and 65536 bytes stops at nSize 131072 with 65536
    // written. Exactly nMaxBytes is allowed.
    nSize += static_cast<int64_t>(n);
    if (nSize > nMaxBytes) {
      m_error.m_strText = "the image is larger than " + std::to_string(nMaxBytes) + " bytes";
      return false;
    }
    if (!WriteAll(out.Get(), p, n)) {
      m_error.m_strText = std::string("cannot write the image: ") + m_error.System(errno);
      return false;
    }
    return true;
  };
  bool bOk = true;
  if (fd < 0) {
    bOk = take(strBytes.data(), strBytes.size());
  } else {
    int nErrno = 0;
    bOk = ReadFilePieces(fd, take, nErrno);
    // When take refused the piece, nErrno is 0 and the text that take set stands.
    if (nErrno != 0) m_error.m_strText = std::string("cannot read the image: ") + std::strerror(nErrno);
  }
  if (!bOk) {
    out.Reset();
    unlinkat(m_images.Get(), strTempName.c_str(), 0);
  }
  return bOk;
}

bool CImageDirectory::Publish(const std::string& strTempName, const std::string& strFinalName, bool bSyncFirst) {
  if (!IsPlainName(strTempName) || !IsPlainName(strFinalName)) {
    m_error.m_strText = "bad image name \"" + strTempName + "\" or \"" + strFinalName + "\"";
    return false;
  }
  // Were the rename to reach the disk before the bytes, a crash could leave the final name on an
  // incomplete image. The rename itself is not synced here; SyncEntries or SyncAll does that.
  if (bSyncFirst && m_bSyncs) {
    CUniqueFd file(openat(m_images.Get(), strTempName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsValid() || CountedFsync(file.Get()) != 0) {
      m_error.m_strText = "cannot sync " + Path(strTempName) + ": " + m_error.System(errno);
      return false;
    }
  }
  if (renameat(m_images.Get(), strTempName.c_str(), m_images.Get(), strFinalName.c_str()) != 0) {
    m_error.m_strText =
        "cannot rename " + Path(strTempName) + " to " + Path(strFinalName) + ": " + m_error.System(errno);
    return false;
  }
  return true;
}

bool CImageDirectory::Link(const std::string& strExistingName, const std::string& strNewName) {
  if (!IsPlainName(strExistingName) || !IsPlainName(strNewName)) {
    m_error.m_strText = "bad image name \"" + strExistingName + "\" or \"" + strNewName + "\"";
    return false;
  }
  // Fails when the new name is taken, whereas the rename in Publish replaces the file that has it.
  if (linkat(m_images.Get(), strExistingName.c_str(), m_images.Get(), strNewName.c_str(), 0) != 0) {
    m_error.m_strText =
        "cannot link " + Path(strExistingName) + " to " + Path(strNewName) + ": " + m_error.System(errno);
    return false;
  }
  return true;
}

bool CImageDirectory::CopyTo(const std::string& strName, int fdOut) {
  std::string strPath = Path(strName);
  CUniqueFd in(IsPlainName(strName) ? openat(m_images.Get(), strName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (!in.IsValid()) {
    // For a refused name nothing was opened and errno says nothing about it, so ENOENT is given
    // instead.
    m_error.m_strText = "the image " + strName + " is missing: " + std::strerror(IsPlainName(strName) ? errno : ENOENT);
    return false;
  }
  // Emptied first, so that a longer old content leaves no tail behind a shorter image. After a
  // later failure fdOut may hold only part of the image.
  if (ftruncate(fdOut, 0) != 0) {
    m_error.m_strText = std::string("cannot write the copy: ") + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  off_t nOffset = 0;
  for (;;) {
    ssize_t n = read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_error.m_strText = "cannot read " + strPath + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    // The counted offset starts at 0 wherever fdOut's own offset is. After a short write only the
    // rest follows: if 4096 of the first 65536 bytes were taken, the next call writes 61440 at
    // offset 4096.
    for (ssize_t nDone = 0; nDone < n;) {
      ssize_t nWritten = pwrite(fdOut, buffer + nDone, static_cast<size_t>(n - nDone), nOffset);
      if (nWritten < 0 && errno == EINTR) continue;
      if (nWritten < 0) {
        m_error.m_strText = std::string("cannot write the copy: ") + std::strerror(errno);
        return false;
      }
      nDone += nWritten;
      nOffset += nWritten;
    }
  }
  return true;
}

int64_t CImageDirectory::Size(const std::string& strName) const {
  struct stat info;
  // A link is looked at itself, not followed, so it gives -1 as a directory does.
  if (!IsPlainName(strName) || fstatat(m_images.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

bool CImageDirectory::Read(const std::string& strName, std::string& strData) {
  CUniqueFd in(openat(m_images.Get(), strName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!in.IsValid() || fstat(in.Get(), &info) != 0) {
    m_error.m_strText = "cannot read " + Path(strName) + ": " + std::strerror(errno);
    return false;
  }
  // The size is taken once: what is appended later is not read, and a file that ends sooner is
  // reported as cut short, since read then returns 0 and sets no errno. An empty file gives an
  // empty strData and true.
  strData.resize(static_cast<size_t>(info.st_size));
  size_t nDone = 0;
  while (nDone < strData.size()) {
    ssize_t n = read(in.Get(), &strData[nDone], strData.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error.m_strText = "cannot read " + Path(strName) + ": " + (n < 0 ? std::strerror(errno) : "it is cut short");
      return false;
    }
    nDone += static_cast<size_t>(n);
  }
  return true;
}

bool CImageDirectory::WriteBack(const std::string& strName, const char* pData, size_t nData) {
  // A name that nothing else can have made, then renamed over the one the
  // image had, which may be missing or cut short.
  std::string strTemp;
  CUniqueFd out = CreateFile(strTemp);
  // Each step runs only if the one before it succeeded, so the old image keeps its name until the
  // new bytes are all written. Nothing is synced here.
  bool bWritten = out.IsValid() && WriteAll(out.Get(), pData != nullptr ? pData : "", nData) &&
                  renameat(m_images.Get(), strTemp.c_str(), m_images.Get(), strName.c_str()) == 0;
  if (!bWritten) {
    m_error.m_strText = "cannot write back the image " + Path(strName) + ": " + m_error.System(errno);
    if (!strTemp.empty()) unlinkat(m_images.Get(), strTemp.c_str(), 0);
  }
  return bWritten;
}

bool CImageDirectory::WriteBackLink(const std::string& strName, const std::string& strLinkOf) {
  struct stat info;
  // Whatever already has the name counts as success; it is not compared with strLinkOf.
  if (fstatat(m_images.Get(), strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ||
      linkat(m_images.Get(), strLinkOf.c_str(), m_images.Get(), strName.c_str(), 0) == 0)
    return true;
  m_error.m_strText = "cannot write back the image " + Path(strName) + ": " + m_error.System(errno);
  return false;
}

void CImageDirectory::Remove(const std::string& strName) { unlinkat(m_images.Get(), strName.c_str(), 0); }

// Must not run between an Import and its Publish, as the waiting temporary file would be removed
// too. When the directory cannot be opened, nothing is removed.
void CImageDirectory::RemoveAllExcept(const std::set<std::string>& keep) {
  // A descriptor of its own: reading the directory moves its offset.
  int nDir = openat(m_images.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (nDir < 0) return;
  DIR* pDir = fdopendir(nDir);
  if (pDir == nullptr) {
    // fdopendir takes the descriptor over only when it succeeds; from then on closedir closes it.
    close(nDir);
    return;
  }
  // Names are collected first and removed after the listing, so that the directory does not change
  // while readdir goes through it.
  std::vector<std::string> remove;
  while (dirent* pEntry = readdir(pDir)) {
    std::string strName = pEntry->d_name;
    if (strName == "." || strName == "..") continue;
    if (IsTemporaryName(strName) || keep.count(strName) == 0) remove.push_back(strName);
  }
  closedir(pDir);
  for (const std::string& strName : remove) unlinkat(m_images.Get(), strName.c_str(), 0);
}

bool CImageDirectory::SyncAll() {
  if (!m_bSyncs) return true;
  if (CountedSyncfs(m_images.Get()) != 0) {
    m_error.m_strText = "cannot sync the images: " + m_error.System(errno);
    return false;
  }
  return true;
}

// Syncing the directory makes renames, links and removals durable, not the content of the files,
// which Publish syncs when bSyncFirst is set.
bool CImageDirectory::SyncEntries() {
  if (!m_bSyncs) return true;
  if (CountedFsync(m_images.Get()) != 0) {
    m_error.m_strText = "cannot sync " + m_strPath + ": " + m_error.System(errno);
    return false;
  }
  return true;
}

}  // namespace faxsvc
