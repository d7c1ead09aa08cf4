/*
 * Counts lines per kind in fixed windows, each opened by the first call at or after the previous
 * one's end.
 */
#include "faxsvc/daemon/log_limiter.h"

namespace faxsvc {

bool CLogLimiter::Allow(const std::string& strKind, int64_t nNowMs, uint64_t& nLeftOut) {
  auto it = m_kinds.find(strKind);
  if (it == m_kinds.end()) it = m_kinds.emplace(strKind, CKind{nNowMs, 0, 0}).first;
  CKind& kind = it->second;
  // nLeftOut survives this reset, for the next allowed line to report.
  if (nNowMs - kind.nWindowStart >= m_nWindowMs) {
    kind.nWindowStart = nNowMs;
    kind.nWritten = 0;
  }
  if (kind.nWritten >= m_nBurst) {
    ++kind.nLeftOut;
    return false;
  }
  ++kind.nWritten;
  nLeftOut = kind.nLeftOut;
  kind.nLeftOut = 0;
  return true;
}

}  // namespace faxsvc
