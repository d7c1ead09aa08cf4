/*
 * Provides the layer's time and waiting through one replaceable clock. GetTickCount64 and Sleep
 * ask TickClock on each call, so a clock set by SetTickClock takes effect at the next call.
 */
#include "platform/win32/tick_clock.h"

#include <poll.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace {

class CHostTickClock final : public CTickClock {
 public:
  ULONGLONG Now() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
  }

  int Poll(pollfd* pFds, size_t nFds, int nTimeoutMs) override {
    // A signal must not cut a wait short: the caller asked for its full length.
    const ULONGLONG nDeadline = nTimeoutMs < 0 ? 0 : Now() + static_cast<ULONGLONG>(nTimeoutMs);
    for (;;) {
      int n = poll(pFds, static_cast<nfds_t>(nFds), nTimeoutMs);
      if (n >= 0 || errno != EINTR) return n;
      if (nTimeoutMs < 0) continue;
      ULONGLONG nNow = Now();
      // A 1000 ms wait interrupted after 400 ms goes on for 600. Past the deadline the unsigned
      // difference would wrap, so 0 is used.
      nTimeoutMs = nNow >= nDeadline ? 0 : static_cast<int>(nDeadline - nNow);
    }
  }
};

// Null stands for the host's clock. The pointer is not owned, so a clock must outlive its use
// here.
std::atomic<CTickClock*> g_pClock{nullptr};

}  // namespace

CTickClock& HostTickClock() {
  static CHostTickClock clock;
  return clock;
}

CTickClock& TickClock() {
  CTickClock* pClock = g_pClock.load();
  return pClock != nullptr ? *pClock : HostTickClock();
}

CTickClock* SetTickClock(CTickClock* pClock) {
  CTickClock* pPrevious = g_pClock.exchange(pClock);
  return pPrevious != nullptr ? pPrevious : &HostTickClock();
}

ULONGLONG WINAPI GetTickCount64() { return TickClock().Now(); }

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void WINAPI Sleep(DWORD dwMilliseconds) {
  // Without the limit, a value above INT_MAX could turn negative and wait forever.
  TickClock().Poll(nullptr, 0, dwMilliseconds > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(dwMilliseconds));
}
