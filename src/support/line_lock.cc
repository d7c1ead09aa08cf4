#include "support/line_lock.h"

namespace {

// 2^62: far beyond any transcript, and within the offsets both platforms lock.
OVERLAPPED LineRange() {
  OVERLAPPED range = {};
  range.OffsetHigh = 0x40000000;
  return range;
}

}  // namespace

void CLineLock::Hold(HANDLE hFile) {
  if (m_bHeld || m_bGivenUp || hFile == INVALID_HANDLE_VALUE) return;
  // GetTickCount: the systems the program runs on lack GetTickCount64; the
  // difference stays right across its wrap.
  const DWORD dwStart = GetTickCount();
  for (;;) {
    OVERLAPPED range = LineRange();
    if (LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
      m_bHeld = true;
      return;
    }
    // A file that takes no locks (a device) has no lines to keep apart.
    if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - dwStart >= kWaitMs) break;
    // Another run holds it for the few pieces of one line.
    Sleep(1);
  }
  m_bGivenUp = true;
}

void CLineLock::Release(HANDLE hFile) {
  if (!m_bHeld) return;
  m_bHeld = false;
  OVERLAPPED range = LineRange();
  UnlockFileEx(hFile, 0, 1, 0, &range);
}
