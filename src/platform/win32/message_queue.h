// The thread's message queue: posted messages, the quit message, thread
// timers, and the incoming calls of the thread's message sources, which are
// the fax server objects with the events the fax service pushed to them.
//
// GetMessage takes, in this order: a posted message; the quit message; the
// next call of the first source (in the order they were added) that has one;
// a due timer. Otherwise it waits on the sources' descriptors until the next
// timer is due, through the layer's clock (platform/win32/tick_clock.h).
// DispatchMessage of a call delivers it (one event to the advised sinks), so
// a handler runs inside the dispatch and may run a loop of its own: the quit
// message ends the innermost loop, and a timer set by an outer loop reaches
// an inner one, since timers belong to the thread.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "platform/win32/windef.h"

#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_USER 0x0400
#define WM_APP 0x8000
/// An incoming call of a message source; wParam names the source.
#define WM_COMCALL (WM_APP + 0x3FFF)

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/// The shortest timer period; shorter ones are raised to it.
#define USER_TIMER_MINIMUM 0x0000000A

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_POSSIBLE_DEADLOCK 1131L

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);

/// This layer has no windows: hWnd must be null, and the filter range
/// wMsgFilterMin..wMsgFilterMax (both 0: every message) selects the messages.
/// Returns FALSE for the quit message (wParam holds its exit code), TRUE for
/// any other, and -1 with the last error set when no message can come: an
/// argument is wrong, a source failed (its HRESULT as the last error and its
/// description as the thread's error information), or the clock cannot wait.
BOOL WINAPI GetMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
/// As GetMessage without waiting: FALSE when no message is there; with
/// PM_NOREMOVE the message stays.
BOOL WINAPI PeekMessage(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
/// hWnd null: a message for the calling thread's queue.
BOOL WINAPI PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/// The next GetMessage of the thread that finds no posted message returns
/// the quit message with nExitCode. Posting it again before then only
/// changes the exit code.
void WINAPI PostQuitMessage(int nExitCode);
/// Nothing to translate without a keyboard: FALSE.
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
/// Delivers a call of a source, or calls the TIMERPROC of a timer message;
/// other thread messages have no window to go to. Returns 0.
LRESULT WINAPI DispatchMessage(const MSG* lpMsg);

/// A thread timer (hWnd null, nIDEvent ignored): WM_TIMER every uElapse ms,
/// wParam the returned ID, lParam lpTimerFunc. Returns 0 on failure.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

/// Where a thread's incoming calls come from. Called on the thread that
/// added the source, only from GetMessage, PeekMessage and DispatchMessage.
class CMessageSource {
 public:
  /// A descriptor that polls readable while a call may be waiting, or -1 for
  /// a source that is only asked.
  virtual int WaitFd() = 0;
  /// Whether a call waits. May take in what has arrived; never blocks.
  virtual bool HasCall() = 0;
  /// Runs the next waiting call, if one is still there.
  virtual void RunCall() = 0;
  /// S_OK while the source can deliver calls; otherwise why it cannot.
  virtual HRESULT SourceFailure(std::wstring& strDescription) = 0;

 protected:
  ~CMessageSource() = default;
};

/// Adds pSource to the calling thread's queue, after the sources already there.
void AddMessageSource(CMessageSource* pSource);
/// Removes pSource from the queue that holds it; harmless when none does.
void RemoveMessageSource(CMessageSource* pSource);
