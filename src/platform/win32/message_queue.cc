/*
 * Runs a message loop for each thread on top of a poll call. GetMessage alternates between
 * TakeMessage, which looks once at everything available, and WaitForInput, which waits until a
 * descriptor or a timer may have something. Posted messages, the quit flag and timers are
 * thread-local and need no lock, while the sources of all threads share one list under a mutex. A
 * call message carries only its source's number, and DispatchMessage looks the source up again
 * before running the call.
 */
#include "platform/win32/message_queue.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/win32/error.h"
#include "platform/win32/tick_clock.h"

namespace {

struct CTimer {
  UINT_PTR nId;
  UINT nElapse;
  TIMERPROC pfnProc;
  // Absolute time on the GetTickCount64 scale, in milliseconds.
  ULONGLONG nDue;
};

// What belongs to one thread: its posted messages, its quit message and its
// timers.
struct CThreadQueue {
  std::deque<MSG> posted;
  // A flag, not a queued message, so posting twice still gives one WM_QUIT, and it can wait behind
  // messages posted later.
  bool bQuit = false;
  int nQuitCode = 0;
  std::vector<CTimer> timers;
  UINT_PTR nNextTimerId = 1;
};

thread_local CThreadQueue t_queue;

// The sources of every thread. A call names its source by a number that is
// never reused, so a call whose source went away finds nothing.
struct CSourceEntry {
  CMessageSource* pSource;
  std::thread::id thread;
  UINT_PTR nNumber;
};

std::mutex g_sourcesMutex;
std::vector<CSourceEntry> g_sources;
UINT_PTR g_nNextSourceNumber = 1;

// Returns a copy so that the lock is free while the sources' own methods run. A method that added
// or removed a source would otherwise lock the same mutex twice.
std::vector<CSourceEntry> ThreadSources() {
  std::vector<CSourceEntry> sources;
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  for (const CSourceEntry& entry : g_sources)
    if (entry.thread == std::this_thread::get_id()) sources.push_back(entry);
  return sources;
}

// The thread is compared too, so a call message dispatched on another thread finds nothing.
CMessageSource* FindSource(UINT_PTR nNumber) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  for (const CSourceEntry& entry : g_sources)
    if (entry.nNumber == nNumber && entry.thread == std::this_thread::get_id()) return entry.pSource;
  return nullptr;
}

// Both ends are included. Only 0 and 0 together mean no filter: a range from 0x0400 to 0 matches
// nothing.
bool InFilter(UINT message, UINT wMin, UINT wMax) {
  return (wMin == 0 && wMax == 0) || (message >= wMin && message <= wMax);
}

MSG MakeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  return msg;
}

void FailWith(HRESULT hr, const std::wstring& strDescription) {
  // A Win32 HRESULT is cut back to its code, so 0x800706BA gives 1722; any other HRESULT becomes
  // the last error whole.
  SetLastError(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(hr)) : static_cast<DWORD>(hr));
  ComReportError(GUID{}, L"MessageQueue", strDescription.empty() ? nullptr : strDescription.c_str(), hr);
}

enum class ETake { kMessage, kNone, kFailed };

// One look at everything the thread could take now, in the order of the
// header's comment.
ETake TakeMessage(MSG* pMsg, UINT wMin, UINT wMax, bool bRemove) {
  CThreadQueue& queue = t_queue;
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    // A message outside the filter keeps its place for a later call.
    if (!InFilter(it->message, wMin, wMax)) continue;
    *pMsg = *it;
    if (bRemove) queue.posted.erase(it);
    return ETake::kMessage;
  }
  // A filter that leaves out WM_QUIT leaves the flag set, so the quit message is delayed, not
  // lost.
  if (queue.bQuit && InFilter(WM_QUIT, wMin, wMax)) {
    *pMsg = MakeMessage(WM_QUIT, static_cast<WPARAM>(queue.nQuitCode), 0);
    if (bRemove) queue.bQuit = false;
    return ETake::kMessage;
  }
  const std::vector<CSourceEntry> sources = ThreadSources();
  if (InFilter(WM_COMCALL, wMin, wMax)) {
    // bRemove makes no difference to calls: until one is dispatched, the next look finds it again.
    for (const CSourceEntry& entry : sources) {
      if (!entry.pSource->HasCall()) continue;
      // The call stays with its source until it is dispatched.
      *pMsg = MakeMessage(WM_COMCALL, entry.nNumber, 0);
      return ETake::kMessage;
    }
  }
  // Calls that arrived before a source broke are still delivered; only then
  // does its failure end the waiting.
  for (const CSourceEntry& entry : InFilter(WM_COMCALL, wMin, wMax) ? sources : std::vector<CSourceEntry>()) {
    std::wstring strDescription;
    HRESULT hr = entry.pSource->SourceFailure(strDescription);
    if (FAILED(hr)) {
      FailWith(hr, strDescription);
      return ETake::kFailed;
    }
  }
  if (InFilter(WM_TIMER, wMin, wMax)) {
    const ULONGLONG nNow = GetTickCount64();
    // The timer that has been due longest wins; on a tie the strict comparison keeps the one set
    // first.
    CTimer* pDue = nullptr;
    for (CTimer& timer : queue.timers)
      if (timer.nDue <= nNow && (pDue == nullptr || timer.nDue < pDue->nDue)) pDue = &timer;
    if (pDue != nullptr) {
      *pMsg = MakeMessage(WM_TIMER, pDue->nId, reinterpret_cast<LPARAM>(pDue->pfnProc));
      // The next period counts from now, so missed periods are not made up: a 10 ms timer due at
      // 10 but taken at 35 is next due at 45. Without bRemove it stays due.
      if (bRemove) pDue->nDue = nNow + pDue->nElapse;
      return ETake::kMessage;
    }
  }
  return ETake::kNone;
}

// Waits until something may have come: a source's descriptor, or the next
// timer. False (last error set) when the clock cannot wait.
bool WaitForInput() {
  std::vector<pollfd> fds;
  for (const CSourceEntry& entry : ThreadSources()) {
    int fd = entry.pSource->WaitFd();
    // A source without a descriptor cannot end the wait; it is asked again when something else
    // does.
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  int nTimeoutMs = -1;
  if (!t_queue.timers.empty()) {
    const ULONGLONG nNow = GetTickCount64();
    ULONGLONG nFirst = ULLONG_MAX;
    for (const CTimer& timer : t_queue.timers) nFirst = std::min(nFirst, timer.nDue);
    // An overdue timer gives 0, which also keeps the unsigned subtraction from wrapping. A wait
    // longer than INT_MAX ms is cut short, and GetMessage simply waits again.
    nTimeoutMs = nFirst <= nNow ? 0 : static_cast<int>(std::min<ULONGLONG>(nFirst - nNow, INT_MAX));
  }
  // A time-out (0) counts as success too, since it means a timer should now be due.
  if (TickClock().Poll(fds.data(), fds.size(), nTimeoutMs) >= 0) return true;
  FailWith(HRESULT_FROM_WIN32(errno == EDEADLK ? ERROR_POSSIBLE_DEADLOCK : Win32ErrorFromErrno(errno)), L"");
  return false;
}

}  // namespace

BOOL WINAPI GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (lpMsg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hWnd != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // Waking up promises no message: a descriptor may be readable before a whole call is there, so
  // each wait is followed by a new look.
  for (;;) {
    switch (TakeMessage(lpMsg, wMsgFilterMin, wMsgFilterMax, true)) {
      case ETake::kMessage:
        return lpMsg->message == WM_QUIT ? FALSE : TRUE;
      case ETake::kFailed:
        return -1;
      case ETake::kNone:
        if (!WaitForInput()) return -1;
        break;
    }
  }
}

BOOL WINAPI PeekMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (lpMsg == nullptr || (wRemoveMsg & ~static_cast<UINT>(PM_REMOVE)) != 0) {
    SetLastError(lpMsg == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
    return FALSE;
  }
  if (hWnd != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A failed source also gives FALSE here, but TakeMessage has then set the last error.
  return TakeMessage(lpMsg, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) == ETake::kMessage;
}

BOOL WINAPI PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The time is that of posting; quit, call and timer messages are stamped when they are taken.
  t_queue.posted.push_back(MakeMessage(Msg, wParam, lParam));
  return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
  t_queue.bQuit = true;
  t_queue.nQuitCode = nExitCode;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessage(const MSG* lpMsg) {
  if (lpMsg == nullptr || lpMsg->hwnd != nullptr) return 0;
  if (lpMsg->message == WM_COMCALL) {
    // The source may have been removed since the message was taken; the call is then dropped.
    if (CMessageSource* pSource = FindSource(lpMsg->wParam)) pSource->RunCall();
  } else if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(lpMsg->lParam)(nullptr, WM_TIMER, lpMsg->wParam, GetTickCount());
  }
  return 0;
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (hWnd != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  uElapse = std::max<UINT>(uElapse, USER_TIMER_MINIMUM);
  CThreadQueue& queue = t_queue;
  UINT_PTR nId = queue.nNextTimerId++;
  // Skips 0 after a wrap, because 0 is SetTimer's failure result.
  if (queue.nNextTimerId == 0) queue.nNextTimerId = 1;
  queue.timers.push_back({nId, uElapse, lpTimerFunc, GetTickCount64() + uElapse});
  return nId;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  // Only the calling thread's timers are searched, so another thread's ID fails. No timer message
  // is queued ahead, so killing a timer leaves none behind, though one already taken can still be
  // dispatched.
  std::vector<CTimer>& timers = t_queue.timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const CTimer& timer) { return timer.nId == uIDEvent; });
  if (hWnd != nullptr || it == timers.end()) {
    SetLastError(hWnd != nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timers.erase(it);
  return TRUE;
}

// Only the pointer is kept: the caller owns the source and must remove it before destroying it.
// The number is drawn under the lock, so two threads cannot get the same one.
void AddMessageSource(CMessageSource* pSource) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_sources.push_back({pSource, std::this_thread::get_id(), g_nNextSourceNumber++});
}

void RemoveMessageSource(CMessageSource* pSource) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_sources.erase(std::remove_if(g_sources.begin(), g_sources.end(),
                                 [&](const CSourceEntry& entry) { return entry.pSource == pSource; }),
                  g_sources.end());
}
