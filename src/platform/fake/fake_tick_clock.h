// CFakeTickClock: virtual time for the layer's clock. While it lives it is the
// clock in use; a wait that nothing ready on a descriptor ends moves time on
// at once to its end or to the next action a test scheduled, whichever comes
// first, so a 60-second time-out takes no time.
//
//   CFakeTickClock clock;
//   clock.After(59000, [&] { fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, L"a1"); });
//
// A wait without a limit and with nothing scheduled could never end: it
// fails (EDEADLK) instead of hanging the test.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "platform/win32/tick_clock.h"

class CFakeTickClock final : public CTickClock {
 public:
  /// Starts at nStartMs and becomes the clock in use.
  explicit CFakeTickClock(ULONGLONG nStartMs = 1000000);
  /// Puts the previous clock back.
  ~CFakeTickClock() override;
  CFakeTickClock(const CFakeTickClock&) = delete;
  CFakeTickClock& operator=(const CFakeTickClock&) = delete;

  ULONGLONG Now() override { return m_nNowMs; }
  /// Takes what is ready at once; otherwise moves time as described above
  /// and runs the actions that fall due.
  int Poll(pollfd* pFds, size_t nFds, int nTimeoutMs) override;

  /// Runs fn inside the first wait that reaches Now() + nDelayMs. Actions due
  /// at the same time run in the order they were scheduled.
  void After(ULONGLONG nDelayMs, std::function<void()> fn);
  /// Moves time on by nMs, running the actions that fall due on the way.
  void Advance(ULONGLONG nMs);
  /// Actions not run yet.
  size_t PendingActions() const { return m_actions.size(); }
  /// How long the waits have moved time on, in total.
  ULONGLONG WaitedMs() const { return m_nWaitedMs; }

 private:
  void RunDue();

  ULONGLONG m_nNowMs;
  ULONGLONG m_nWaitedMs = 0;
  unsigned long long m_nNextAction = 0;
  std::map<std::pair<ULONGLONG, unsigned long long>, std::function<void()>> m_actions;
  CTickClock* m_pPrevious;
};
