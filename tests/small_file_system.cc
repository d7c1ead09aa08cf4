/*
 * Gives a test a disk that can really run full, by mounting a tmpfs of a chosen size on a
 * temporary directory. A failed mount does not throw: it leaves an error text, and the destructor
 * then has nothing to unmount. Filling and freeing work through one ballast file, so they leave
 * the other files alone.
 */
#include "small_file_system.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

CSmallFileSystem::CSmallFileSystem(int64_t nBytes) {
  std::string strOptions = "size=" + std::to_string(nBytes) + ",mode=0700";
  if (mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, strOptions.c_str()) == 0) {
    m_bMounted = true;
  } else {
    m_strError = "cannot mount a tmpfs on " + m_dir.Path() + " (" + std::strerror(errno) +
                 "): the full-disk tests run as root, or with CAP_SYS_ADMIN";
  }
}

CSmallFileSystem::~CSmallFileSystem() {
  // Lazily: a killed service's files may still be open for a moment.
  if (m_bMounted) umount2(m_dir.Path().c_str(), MNT_DETACH);
}

bool CSmallFileSystem::Fill() {
  int fd = open((m_dir.Path() + "/ballast").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(1 << 16, 'b');
  // Smaller and smaller writes take the last part page too.
  for (size_t nSize = block.size(); nSize > 0; nSize /= 2) {
    // A short write still counts as progress; only an error or 0 moves on to the next size, from
    // 65536 halved down to 1.
    while (write(fd, block.data(), nSize) > 0) {
    }
  }
  close(fd);
  return FreeBytes() == 0;
}

bool CSmallFileSystem::SetImmutable(const std::string& strPath, bool bImmutable) {
  int fd = open(strPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int nFlags = 0;
  bool bOk = ioctl(fd, FS_IOC_GETFLAGS, &nFlags) == 0;
  // The other flags are kept, and nothing is written back if reading them failed.
  nFlags = bImmutable ? nFlags | FS_IMMUTABLE_FL : nFlags & ~FS_IMMUTABLE_FL;
  bOk = bOk && ioctl(fd, FS_IOC_SETFLAGS, &nFlags) == 0;
  close(fd);
  return bOk;
}

void CSmallFileSystem::Free() { unlink((m_dir.Path() + "/ballast").c_str()); }

// Returns -1 on failure, which Fill does not mistake for full.
int64_t CSmallFileSystem::FreeBytes() const {
  struct statvfs info;
  if (statvfs(m_dir.Path().c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
