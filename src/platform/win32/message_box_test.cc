/*
 * Checks the exact text a message box leaves on standard error, its answer, and the handles given
 * for the active window and the desktop.
 */
#include "platform/win32/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxTest, WritesTheTextAsOneLineOnStandardError) {
  testing::internal::CaptureStderr();
  int nAnswer = MessageBoxW(GetDesktopWindow(), L"Open cmd_window.txt file failed!\r\n", L"", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Open cmd_window.txt file failed!\n");
  EXPECT_EQ(nAnswer, IDOK);
}

TEST(MessageBoxTest, CaptionLeadsAndInnerLineBreaksBecomeBlanks) {
  testing::internal::CaptureStderr();
  // The "\r\n" gives two blanks, the inner "\n" one; the last "\n" is stripped before the line's
  // own is added.
  MessageBoxW(nullptr, L"first\r\nsecond\nthird\n", L"zentar", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zentar: first  second third\n");
}

TEST(MessageBoxTest, ThereIsNoActiveWindowButADesktop) {
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_NE(GetDesktopWindow(), nullptr);
  EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
}

}  // namespace
