// Time and timers of the service. The scheduler and the virtual line only see
// this interface, so unit tests drive them with a manual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

namespace faxsvc {

/// Wall-clock time for dates and a timer queue measured on a monotonic time.
class CClock {
 public:
  using TimerId = uint64_t;

  virtual ~CClock() = default;

  /// Wall-clock milliseconds since 1970 (UTC); job dates come from it.
  virtual int64_t NowMs() const = 0;

  /// Runs fn once, nDelayMs from now (0 or less: as soon as the loop turns).
  /// Timers due at the same time run in the order they were set.
  TimerId Schedule(int64_t nDelayMs, std::function<void()> fn);
  /// Forgets a timer; harmless for timers that already ran or were cancelled.
  void Cancel(TimerId nId);
  /// Milliseconds until the next timer is due: 0 when one is due, -1 when none is set.
  int64_t MsUntilNextTimer() const;
  /// Runs the timers that are due now. Timers they set wait for the next
  /// call, so that work that re-sets itself at once (the audio of a call at
  /// full speed) lets the loop turn between its slices.
  void RunDueTimers();
  /// Number of timers waiting.
  size_t PendingTimers() const { return m_timers.size(); }

 protected:
  /// The time the timers are measured on, in milliseconds.
  virtual int64_t MonotonicMs() const = 0;
  /// Runs the first timer if it is due at nNow and older than nBeforeId; false when none is.
  bool RunFirstDue(int64_t nNow, TimerId nBeforeId = UINT64_MAX);
  /// Deadline of the first timer; false when none is set.
  bool FirstDeadline(int64_t& nDeadline) const;

 private:
  std::map<std::pair<int64_t, TimerId>, std::function<void()>> m_timers;
  std::unordered_map<TimerId, int64_t> m_deadlines;
  TimerId m_nNextId = 1;
};

/// The host's clocks.
class CSystemClock : public CClock {
 public:
  int64_t NowMs() const override;

 protected:
  int64_t MonotonicMs() const override;
};

/// A clock that moves only when told, for tests.
class CManualClock : public CClock {
 public:
  /// Starts at the given wall-clock time (default 2026-01-01 00:00 UTC).
  explicit CManualClock(int64_t nStartMs = 1767225600000);
  int64_t NowMs() const override { return m_nNowMs; }
  /// Moves time forward by nMs, running each timer at its own deadline.
  void Advance(int64_t nMs);
  /// Moves time from timer to timer until pred holds or nLimitMs have passed;
  /// true when pred holds.
  bool AdvanceUntil(const std::function<bool()>& pred, int64_t nLimitMs = 24LL * 3600 * 1000);

 protected:
  int64_t MonotonicMs() const override { return m_nNowMs; }

 private:
  int64_t m_nNowMs;
};

}  // namespace faxsvc
