// The one clock of the layer. GetTickCount64, Sleep and the waits of the
// thread's message queue all go through it, so a test can put virtual time
// in its place and a 60-second time-out passes at once.
#pragma once

#include <cstddef>

#include "platform/win32/windef.h"

struct pollfd;

class CTickClock {
 public:
  virtual ~CTickClock() = default;
  /// Milliseconds on a monotonic scale.
  virtual ULONGLONG Now() = 0;
  /// Waits as poll does: up to nTimeoutMs (-1: without limit) for one of the
  /// nFds descriptors to be ready. Returns poll's result; -1 with errno set
  /// when the wait cannot take place.
  virtual int Poll(pollfd* pFds, size_t nFds, int nTimeoutMs) = 0;
};

/// The host's monotonic clock and poll.
CTickClock& HostTickClock();
/// The clock in use: the host's, unless SetTickClock gave another.
CTickClock& TickClock();
/// Makes pClock the clock in use (nullptr: the host's); returns the one before.
CTickClock* SetTickClock(CTickClock* pClock);

ULONGLONG WINAPI GetTickCount64();
/// The low 32 bits of GetTickCount64: wraps after 49.7 days.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD dwMilliseconds);
