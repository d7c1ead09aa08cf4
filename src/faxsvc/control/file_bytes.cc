/*
 * Moves whole strings of bytes into and out of open descriptors, and makes memory files to carry
 * them. Both writers share one loop that goes on until the bytes are all taken or the system
 * refuses. Failures come back as false, or as an invalid descriptor, with the reason in strError.
 */
#include "faxsvc/control/file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "faxsvc/store/file_pieces.h"

namespace faxsvc {

namespace {

// All the bytes, from the file's start (pwrite) or where its offset is (write).
bool WriteBytes(int fd, const std::string& strData, bool bFromStart, std::string& strError) {
  size_t nDone = 0;
  while (nDone < strData.size()) {
    const char* p = strData.data() + nDone;
    size_t nLeft = strData.size() - nDone;
    ssize_t n = bFromStart ? pwrite(fd, p, nLeft, static_cast<off_t>(nDone)) : write(fd, p, nLeft);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since trying again with nothing taken could loop for ever.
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
  // Truncating leaves the descriptor's offset where it was, so the bytes go in with pwrite: a
  // plain write at offset 100 would leave 100 zero bytes in front.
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
  auto append = [&](const char* p, size_t n) {
    strData.append(p, n);
    return true;
  };
  int nErrno = 0;
  if (ReadFilePieces(fd, append, nErrno)) return true;
  strError = std::strerror(nErrno);
  return false;
}

CUniqueFd CreateMemoryFile(const char* szName, std::string& strError) {
  CUniqueFd fd(memfd_create(szName, MFD_CLOEXEC));
  if (!fd.IsValid()) strError = std::string("cannot make a file in memory: ") + std::strerror(errno);
  return fd;
}

}  // namespace faxsvc
