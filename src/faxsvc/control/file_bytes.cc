#include "faxsvc/control/file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace faxservice {

namespace {

// All the bytes, from the file's start (pwrite) or where its offset is (write).
bool WriteBytes(int fd, const std::string& strData, bool bFromStart, std::string& strError) {
  size_t nDone = 0;
  while (nDone < strData.size()) {
    const char* p = strData.data() + nDone;
    size_t nLeft = strData.size() - nDone;
    ssize_t n = bFromStart ? pwrite(fd, p, nLeft, static_cast<off_t>(nDone)) : write(fd, p, nLeft);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      strError = n < 0 ? std::strerror(errno) : "the file takes no more bytes";
      return false;
    }
    nDone += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReplaceFileContent(int fd, const std::string& strData, std::string& strError) {
  if (ftruncate(fd, 0) != 0) {
    strError = std::strerror(errno);
    return false;
  }
  return WriteBytes(fd, strData, true, strError);
}

bool WriteAll(int fd, const std::string& strData, std::string& strError) {
  return WriteBytes(fd, strData, false, strError);
}

bool ReadFileContent(int fd, std::string& strData, std::string& strError) {
  strData.clear();
  char buffer[65536];
  off_t nOffset = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, nOffset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    strData.append(buffer, static_cast<size_t>(n));
    nOffset += n;
  }
}

CUniqueFd CreateMemoryFile(const char* szName, std::string& strError) {
  CUniqueFd fd(memfd_create(szName, MFD_CLOEXEC));
  if (!fd.IsValid()) strError = std::string("cannot make a file in memory: ") + std::strerror(errno);
  return fd;
}

}  // namespace faxservice
