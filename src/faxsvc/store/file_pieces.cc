/*
 * Reads with pread at offsets counted here, so the descriptor's own offset is neither used nor
 * moved.
 */
#include "faxsvc/store/file_pieces.h"

#include <unistd.h>

#include <cerrno>

namespace faxsvc {

bool ReadFilePieces(int fd, const std::function<bool(const char* p, size_t n)>& take, int& nErrno) {
  nErrno = 0;
  char buffer[65536];
  off_t nOffset = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, nOffset);
    // A signal came before any byte was read; the same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      nErrno = errno;
      return false;
    }
    if (n == 0) return true;
    nOffset += n;
    if (!take(buffer, static_cast<size_t>(n))) return false;
  }
}

}  // namespace faxsvc
