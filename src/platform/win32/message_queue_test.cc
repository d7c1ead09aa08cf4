/*
 * Drives the message queue under a fake clock, so that the tests can state exact times for timers,
 * calls and waits. Two kinds of source feed it: one whose calls are functions queued by a test,
 * and one whose calls are bytes in a pipe. The fixture's Loop takes, logs and dispatches messages
 * until the quit message, and a call may run Loop again to nest one loop in another. The queue
 * belongs to the thread and outlives a test, so the fixture empties it afterwards.
 */
#include "platform/win32/message_queue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/comdef.h"
#include "platform/fake/fake_tick_clock.h"
#include "platform/win32/error.h"

namespace {

// A source whose calls are functions a test queues; it is added to the
// thread's queue for its lifetime.
class CTestSource final : public CMessageSource {
 public:
  CTestSource() { AddMessageSource(this); }
  ~CTestSource() { RemoveMessageSource(this); }

  int WaitFd() override { return m_fd; }
  bool HasCall() override { return !m_calls.empty(); }
  void RunCall() override {
    if (m_calls.empty()) return;
    // The call leaves the queue before it runs, because it may add calls or run a nested loop.
    // Left at the front, it would be started again by that inner loop.
    std::function<void()> call = std::move(m_calls.front());
    m_calls.pop_front();
    call();
  }
  HRESULT SourceFailure(std::wstring& strDescription) override {
    strDescription = m_strFailure;
    return m_hrFailure;
  }

  std::deque<std::function<void()>> m_calls;
  // With -1 the source cannot wake a wait; its calls are found when the queue looks again.
  int m_fd = -1;
  HRESULT m_hrFailure = S_OK;
  std::wstring m_strFailure;
};

class MessageQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing a test left behind may reach the next one.
    MSG msg;
    // Taking a due timer moves it at least 10 ms ahead, so this loop ends even while timers are
    // still set.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Timers a test has already killed are in the list too; for them KillTimer just returns FALSE.
    for (UINT_PTR nId : m_timers) KillTimer(nullptr, nId);
  }

  UINT_PTR Timer(UINT uElapse) {
    UINT_PTR nId = SetTimer(nullptr, 0, uElapse, nullptr);
    m_timers.push_back(nId);
    return nId;
  }

  // Runs a loop as the wait does and returns the quit message's exit code;
  // the messages it took are logged. With bQuitOnTimer, any timer message
  // ends it with 1, as the wait's time-out does.
  int Loop(bool bQuitOnTimer = false) {
    MSG msg;
    BOOL bRet;
    while ((bRet = GetMessage(&msg, nullptr, 0, 0)) != 0) {
      EXPECT_NE(-1, bRet) << "last error " << GetLastError();
      // -1 is not 0, so without this return a failing GetMessage would keep the loop going.
      if (bRet == -1) return -1;
      m_log.push_back(Name(msg));
      // Posted before the dispatch, the quit message is found by the next GetMessage, ahead of any
      // waiting call.
      if (bQuitOnTimer && msg.message == WM_TIMER) PostQuitMessage(1);
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // The message that ended the loop is WM_QUIT, whose wParam is the exit code.
    return static_cast<int>(msg.wParam);
  }

  std::string Name(const MSG& msg) {
    switch (msg.message) {
      case WM_TIMER: return "timer@" + std::to_string(m_clock.Now() - kStart);
      case WM_COMCALL: return "call";
      default: return "message " + std::to_string(msg.message);
    }
  }

  static constexpr ULONGLONG kStart = 1000000;
  CFakeTickClock m_clock{kStart};
  std::vector<UINT_PTR> m_timers;
  std::vector<std::string> m_log;
};

TEST_F(MessageQueueTest, PostedMessagesComeBeforeTheQuitMessage) {
  PostQuitMessage(5);
  PostMessage(nullptr, WM_USER + 1, 0, 0);
  PostMessage(nullptr, WM_USER + 2, 0, 0);
  PostQuitMessage(7);  // only the exit code changes
  EXPECT_EQ(7, Loop());
  // WM_USER is 0x0400, or 1024, so the two messages are logged as 1025 and 1026.
  EXPECT_EQ((std::vector<std::string>{"message 1025", "message 1026"}), m_log);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "one quit message, taken once";
}

TEST_F(MessageQueueTest, TimerMessagesComeEveryPeriodOfTheClock) {
  UINT_PTR nId = Timer(60000);
  UINT_PTR nShort = Timer(25000);
  MSG msg;
  std::vector<std::pair<UINT_PTR, ULONGLONG>> seen;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
    ASSERT_EQ(static_cast<UINT>(WM_TIMER), msg.message);
    seen.push_back({msg.wParam, m_clock.Now() - kStart});
  }
  // Each timer is set again from the moment it is taken: the short one comes at 25000, 50000 and
  // 75000, with the long one between at 60000.
  EXPECT_EQ((std::vector<std::pair<UINT_PTR, ULONGLONG>>{{nShort, 25000}, {nShort, 50000}, {nId, 60000}, {nShort, 75000}}),
            seen);
  ASSERT_TRUE(KillTimer(nullptr, nShort));
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(nId, msg.wParam);
  // The long timer was taken at 60000, so its next turn is 120000; the killed one would have come
  // at 100000.
  EXPECT_EQ(120000u, m_clock.Now() - kStart);
  EXPECT_FALSE(KillTimer(nullptr, nShort)) << "a timer is killed once";
}

TEST_F(MessageQueueTest, WaitThatNothingCanEndFailsInsteadOfHanging) {
  MSG msg;
  // No source, no timer and nothing scheduled on the clock: the fake clock refuses the wait.
  EXPECT_EQ(-1, GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_POSSIBLE_DEADLOCK), GetLastError());
}

TEST_F(MessageQueueTest, CallsAreDispatchedInTheOrderOfTheirSources) {
  // The order of construction decides who is served first, although the second source gets its
  // call first below.
  CTestSource first;
  CTestSource second;
  std::vector<std::string> calls;
  second.m_calls.push_back([&] { calls.push_back("second 1"); });
  first.m_calls.push_back([&] { calls.push_back("first 1"); });
  first.m_calls.push_back([&] { calls.push_back("first 2"); });
  // A call that arrives later, in the middle of the wait for a timer.
  m_clock.After(30000, [&] {
    // Runs at 30000, when the three earlier calls are done. "second 2" posts the quit message and
    // then queues "first 3", so both are waiting when the loop looks again.
    second.m_calls.push_back([&] {
      calls.push_back("second 2");
      PostQuitMessage(0);
      first.m_calls.push_back([&] { calls.push_back("first 3"); });
    });
  });
  Timer(60000);
  m_clock.After(90000, [] { PostQuitMessage(3); });
  EXPECT_EQ(0, Loop()) << "the quit message comes before a call still waiting";
  EXPECT_EQ((std::vector<std::string>{"first 1", "first 2", "second 1", "second 2"}), calls);
  EXPECT_EQ(30000u, m_clock.Now() - kStart);
  // The second loop takes "first 3" at once, then the timer at 60000, and ends with the quit
  // message posted at 90000.
  EXPECT_EQ(3, Loop());
  EXPECT_EQ((std::vector<std::string>{"first 1", "first 2", "second 1", "second 2", "first 3"}), calls);
  EXPECT_EQ((std::vector<std::string>{"call", "call", "call", "call", "call", "timer@60000"}), m_log);
}

TEST_F(MessageQueueTest, CallOfASourceThatWentAwayIsDropped) {
  // On the heap, so that it can be destroyed between taking its message and dispatching it.
  auto* pSource = new CTestSource;
  bool bRan = false;
  pSource->m_calls.push_back([&] { bRan = true; });
  MSG msg;
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  ASSERT_EQ(static_cast<UINT>(WM_COMCALL), msg.message);
  delete pSource;
  EXPECT_EQ(0, DispatchMessage(&msg));
  EXPECT_FALSE(bRan);
}

TEST_F(MessageQueueTest, NestedLoopEndsByItsOwnQuitAndTheOuterTimerReachesIt) {
  CTestSource source;
  Timer(60000);  // the outer loop's
  // -2 shows that a loop never ran, since Loop itself returns -1 on failure.
  int nFirstInner = -2;
  int nSecondInner = -2;
  source.m_calls.push_back([&] {
    // A handler that waits itself; its loop ends with its own quit message.
    source.m_calls.push_back([] { PostQuitMessage(4); });
    nFirstInner = Loop();
    // Queued after the first inner loop has ended, so the outer loop takes it. The second inner
    // loop then has nothing to do until the timer at 60000.
    source.m_calls.push_back([&] { nSecondInner = Loop(/*bQuitOnTimer=*/true); });
  });
  // Ends the outer loop 1000 ms after the timer, well before its next turn at 120000.
  m_clock.After(61000, [] { PostQuitMessage(9); });
  EXPECT_EQ(9, Loop());
  EXPECT_EQ(4, nFirstInner);
  EXPECT_EQ(1, nSecondInner) << "the outer loop's timer ended the second inner loop";
  EXPECT_EQ((std::vector<std::string>{"call", "call", "call", "timer@60000"}), m_log);
}

TEST_F(MessageQueueTest, FailingSourceEndsTheWaitAfterItsCalls) {
  CTestSource source;
  int nCalls = 0;
  source.m_calls.push_back([&] { ++nCalls; });
  // The source is already broken while its call waits, yet the call must come first.
  source.m_hrFailure = HRESULT_FROM_WIN32(1722);
  source.m_strFailure = L"The fax service closed the connection.";
  MSG msg;
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  DispatchMessage(&msg);
  EXPECT_EQ(1, nCalls);
  EXPECT_EQ(-1, GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(1722u, GetLastError());
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &pInfo));
  // The last error carries only the code 1722; the text comes separately, from the thread's error
  // information.
  _com_error error(HRESULT_FROM_WIN32(GetLastError()), pInfo, false);
  EXPECT_EQ(std::wstring(L"The fax service closed the connection."), static_cast<const wchar_t*>(error.Description()));
}

// A source that has a call for every byte written to its pipe.
class CPipeSource final : public CMessageSource {
 public:
  CPipeSource() {
    // Non-blocking, because HasCall reads the pipe even when it is empty and must not hang.
    EXPECT_EQ(0, pipe2(m_fds, O_NONBLOCK));
    AddMessageSource(this);
  }
  ~CPipeSource() {
    // Removed before the descriptors are closed, so the queue cannot poll a closed one.
    RemoveMessageSource(this);
    close(m_fds[0]);
    close(m_fds[1]);
  }
  void Write() { EXPECT_EQ(1, write(m_fds[1], "x", 1)); }

  int WaitFd() override { return m_fds[0]; }
  bool HasCall() override {
    // The byte read is remembered until RunCall. HasCall may be asked more than once per call, and
    // another read would swallow the next call's byte.
    if (!m_bTaken) m_bTaken = read(m_fds[0], &m_ch, 1) == 1;
    return m_bTaken;
  }
  void RunCall() override {
    m_bTaken = false;
    PostQuitMessage(6);
  }
  HRESULT SourceFailure(std::wstring&) override { return S_OK; }

 private:
  int m_fds[2] = {-1, -1};
  bool m_bTaken = false;
  char m_ch = 0;
};

TEST_F(MessageQueueTest, DescriptorOfASourceWakesTheWait) {
  CPipeSource source;
  Timer(60000);
  m_clock.After(1000, [&] { source.Write(); });
  EXPECT_EQ(6, Loop());
  EXPECT_EQ(1000u, m_clock.Now() - kStart) << "the call came before the timer";
  source.Write();
  EXPECT_EQ(6, Loop());
  EXPECT_EQ(1000u, m_clock.Now() - kStart) << "a byte already there is taken without waiting";
}

TEST_F(MessageQueueTest, TimerProcedureRunsInTheDispatch) {
  static int s_nRuns = 0;
  // Static because a lambda used as a TIMERPROC cannot capture; reset so that the test can run
  // again in the same process.
  s_nRuns = 0;
  UINT_PTR nId = SetTimer(nullptr, 0, 1, [](HWND, UINT uMsg, UINT_PTR, DWORD) {
    EXPECT_EQ(static_cast<UINT>(WM_TIMER), uMsg);
    if (++s_nRuns == 2) PostQuitMessage(0);
  });
  m_timers.push_back(nId);
  EXPECT_EQ(0, Loop());
  EXPECT_EQ(2, s_nRuns);
  // A period of 1 is raised to 10, so the second run comes at 20.
  EXPECT_EQ(2u * USER_TIMER_MINIMUM, m_clock.Now() - kStart) << "periods below the minimum are raised to it";
}

TEST_F(MessageQueueTest, WindowsAreRefused) {
  MSG msg;
  // The value only has to be non-null; nothing reads through it.
  HWND hWnd = reinterpret_cast<HWND>(1);
  EXPECT_EQ(-1, GetMessage(&msg, hWnd, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  EXPECT_EQ(0u, SetTimer(hWnd, 0, 100, nullptr));
  EXPECT_FALSE(PostMessage(hWnd, WM_USER, 0, 0));
  EXPECT_EQ(-1, GetMessage(nullptr, nullptr, 0, 0));
}

TEST_F(MessageQueueTest, SleepGoesThroughTheClock) {
  Sleep(100);
  EXPECT_EQ(100u, m_clock.Now() - kStart);
  EXPECT_EQ(kStart + 100, GetTickCount64());
}

}  // namespace
