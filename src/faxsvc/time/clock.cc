/*
 * Keeps a queue of timers ordered by deadline and runs the due ones on the caller's thread.
 * m_timers holds the callbacks, and m_deadlines maps an ID back to its deadline; both must change
 * together. The system clock needs its owner to call RunDueTimers, while the manual clock runs
 * timers as it is advanced.
 */
#include "faxsvc/time/clock.h"

#include <time.h>

#include "service_protocol/monotonic_time.h"

namespace faxsvc {

using namespace service_protocol;

CClock::TimerId CClock::Schedule(int64_t nDelayMs, std::function<void()> fn) {
  TimerId nId = m_nNextId++;
  // A negative delay counts as 0, so no new deadline lies in the past; RunDueTimers relies on
  // that.
  int64_t nDeadline = MonotonicMs() + (nDelayMs > 0 ? nDelayMs : 0);
  m_timers.emplace(std::make_pair(nDeadline, nId), std::move(fn));
  m_deadlines.emplace(nId, nDeadline);
  return nId;
}

// The map's key starts with the deadline, so that is looked up first.
void CClock::Cancel(TimerId nId) {
  auto it = m_deadlines.find(nId);
  if (it == m_deadlines.end()) return;
  m_timers.erase(std::make_pair(it->second, nId));
  m_deadlines.erase(it);
}

bool CClock::FirstDeadline(int64_t& nDeadline) const {
  if (m_timers.empty()) return false;
  nDeadline = m_timers.begin()->first.first;
  return true;
}

int64_t CClock::MsUntilNextTimer() const {
  int64_t nDeadline;
  if (!FirstDeadline(nDeadline)) return -1;
  int64_t nLeft = nDeadline - MonotonicMs();
  return nLeft > 0 ? nLeft : 0;
}

bool CClock::RunFirstDue(int64_t nNow, TimerId nBeforeId) {
  if (m_timers.empty() || m_timers.begin()->first.first > nNow) return false;
  auto it = m_timers.begin();
  if (it->first.second >= nBeforeId) return false;
  // The callback is moved out and both entries are erased before it runs, so it may set or cancel
  // timers, even its own ID.
  std::function<void()> fn = std::move(it->second);
  m_deadlines.erase(it->first.second);
  m_timers.erase(it);
  fn();
  return true;
}

void CClock::RunDueTimers() {
  int64_t nNow = MonotonicMs();
  // A timer set from here on has a deadline of nNow or later, so it sorts
  // after every older timer that is due: stopping at the first new one skips none.
  TimerId nFirstNew = m_nNextId;
  while (RunFirstDue(nNow, nFirstNew)) {
  }
}

int64_t CSystemClock::NowMs() const {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The qualified name reaches the free function; a plain MonotonicMs() would call this method
// again.
int64_t CSystemClock::MonotonicMs() const { return service_protocol::MonotonicMs(); }

CManualClock::CManualClock(int64_t nStartMs) : m_nNowMs(nStartMs) {}

void CManualClock::Advance(int64_t nMs) {
  int64_t nTarget = m_nNowMs + nMs;
  int64_t nDeadline;
  while (FirstDeadline(nDeadline) && nDeadline <= nTarget) {
    if (nDeadline > m_nNowMs) m_nNowMs = nDeadline;
    RunFirstDue(m_nNowMs);
  }
  m_nNowMs = nTarget;
}

// The condition is tested before each timer. On false the clock stays at the last timer it ran,
// not at the limit.
bool CManualClock::AdvanceUntil(const std::function<bool()>& pred, int64_t nLimitMs) {
  int64_t nLimit = m_nNowMs + nLimitMs;
  while (!pred()) {
    int64_t nDeadline;
    if (!FirstDeadline(nDeadline) || nDeadline > nLimit) return false;
    if (nDeadline > m_nNowMs) m_nNowMs = nDeadline;
    RunFirstDue(m_nNowMs);
  }
  return true;
}

}  // namespace faxsvc
