// Keeps a flood of alike log lines (one per refused connection, say) from
// filling the disk and the loop's time: per kind of line, a burst, then
// nothing until the window is over, and the next line says how many were
// left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace faxsvc {

class CLogLimiter {
 public:
  explicit CLogLimiter(int nBurst = 10, int64_t nWindowMs = 10000) : m_nBurst(nBurst), m_nWindowMs(nWindowMs) {}

  /// Whether a line of the kind may be written at nNowMs (a monotonic time).
  /// When it may, nLeftOut is the number of lines of the kind held back
  /// since the last one written.
  bool Allow(const std::string& strKind, int64_t nNowMs, uint64_t& nLeftOut);

 private:
  struct CKind {
    int64_t nWindowStart = 0;
    int nWritten = 0;
    uint64_t nLeftOut = 0;
  };
  int m_nBurst;
  int64_t m_nWindowMs;
  std::map<std::string, CKind> m_kinds;
};

}  // namespace faxsvc
