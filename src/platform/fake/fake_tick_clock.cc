/*
 * Time here is a counter that moves only in Poll and Advance, so nothing really sleeps. After
 * files an action under its due time and a running number, and both movers then call RunDue, which
 * takes due entries from the front of that ordered map.
 */
#include "platform/fake/fake_tick_clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

CFakeTickClock::CFakeTickClock(ULONGLONG nStartMs) : m_nNowMs(nStartMs), m_pPrevious(SetTickClock(this)) {}

CFakeTickClock::~CFakeTickClock() { SetTickClock(m_pPrevious); }

int CFakeTickClock::Poll(pollfd* pFds, size_t nFds, int nTimeoutMs) {
  if (nFds > 0) {
    int nReady = poll(pFds, static_cast<nfds_t>(nFds), 0);
    if (nReady != 0) return nReady;
  }
  const bool bLimited = nTimeoutMs >= 0;
  if (!bLimited && m_actions.empty()) {
    errno = EDEADLK;
    return -1;
  }
  ULONGLONG nUntil = bLimited ? m_nNowMs + static_cast<ULONGLONG>(nTimeoutMs) : 0;
  // With the clock at 1000, a limit of 500 and an action due at 1200, the wait ends at 1200 and
  // adds 200 to the waited total.
  if (!m_actions.empty() && (!bLimited || m_actions.begin()->first.first < nUntil))
    nUntil = m_actions.begin()->first.first;
  if (nUntil > m_nNowMs) {
    m_nWaitedMs += nUntil - m_nNowMs;
    m_nNowMs = nUntil;
  }
  RunDue();
  return 0;
}

void CFakeTickClock::After(ULONGLONG nDelayMs, std::function<void()> fn) {
  m_actions.emplace(std::make_pair(m_nNowMs + nDelayMs, m_nNextAction++), std::move(fn));
}

void CFakeTickClock::Advance(ULONGLONG nMs) {
  const ULONGLONG nEnd = m_nNowMs + nMs;
  while (!m_actions.empty() && m_actions.begin()->first.first <= nEnd) {
    m_nNowMs = std::max(m_nNowMs, m_actions.begin()->first.first);
    RunDue();
  }
  m_nNowMs = nEnd;
}

void CFakeTickClock::RunDue() {
  // An action may schedule others, due now as well.
  while (!m_actions.empty() && m_actions.begin()->first.first <= m_nNowMs) {
    // Taken out of the map before it runs, so an action that itself waits cannot be started twice.
    std::function<void()> fn = std::move(m_actions.begin()->second);
    m_actions.erase(m_actions.begin());
    fn();
  }
}
