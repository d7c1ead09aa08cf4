/*
 * Checks the texts, lengths and error codes of FormatMessageW in both of its output modes, and the
 * packing done by MAKELANGID. SystemText wraps the allocating mode: it copies the text into a
 * string and frees the block, so the table tests own no memory. The tests for a caller's buffer
 * and for the minimum size call FormatMessageW directly, because there the buffer itself is under
 * test.
 */
#include "platform/win32/format_message.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/error.h"

namespace {

const DWORD kSystemFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The call the COM support makes for an HRESULT's text; "" when there is none.
std::wstring SystemText(DWORD dwMessageId, DWORD& dwResult) {
  // Must start as null: a failed call stores nothing, and the null pointer then stands for "no
  // text" below and is passed to LocalFree without harm.
  LPWSTR pszText = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the parameter takes the address of the pointer, which the
  // cast passes as if it were a text buffer. The size 0 asks for no more than the text needs.
  dwResult = FormatMessageW(kSystemFlags, nullptr, dwMessageId, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                            reinterpret_cast<LPWSTR>(&pszText), 0, nullptr);
  std::wstring strText = pszText ? pszText : L"";
  LocalFree(pszText);
  return strText;
}

// One number as passed to FormatMessageW and the whole text expected for it, line end included.
struct MessageCase {
  DWORD dwMessageId;
  const wchar_t* szText;
};

TEST(FormatMessageTest, SystemTextsEndInCarriageReturnLineFeed) {
  const MessageCase kCases[] = {
      {0x80004001, L"Not implemented\r\n"},
      {0x80004002, L"No such interface supported\r\n"},
      {0x80004003, L"Invalid pointer\r\n"},
      {0x80004005, L"Unspecified error\r\n"},
      {0x8000FFFF, L"Catastrophic failure\r\n"},
      {0x80020005, L"Type mismatch.\r\n"},
      {0x80040154, L"Class not registered\r\n"},
      {0x800401F3, L"Invalid class string\r\n"},
      {0x80070002, L"The system cannot find the file specified.\r\n"},
      {0x80070003, L"The system cannot find the path specified.\r\n"},
      {0x80070005, L"Access is denied.\r\n"},
      {0x80070006, L"The handle is invalid.\r\n"},
      {0x8007000D, L"The data is invalid.\r\n"},
      {0x8007000E, L"Not enough storage is available to complete this operation.\r\n"},
      {0x8007001F, L"A device attached to the system is not functioning.\r\n"},
      {0x80070057, L"The parameter is incorrect.\r\n"},
      {0x80070070, L"There is not enough space on the disk.\r\n"},
      {0x80070103, L"No more data is available.\r\n"},
      {0x80070964, L"The device is in use by an active process and cannot be disconnected.\r\n"},
      {0x800706BA, L"The RPC server is unavailable.\r\n"},
      {0x800706BE, L"The remote procedure call failed.\r\n"},
      // A plain Win32 error code has the text of its HRESULT.
      {5, L"Access is denied.\r\n"},
      {1722, L"The RPC server is unavailable.\r\n"},
      {112, L"There is not enough space on the disk.\r\n"},
  };
  for (const MessageCase& testCase : kCases) {
    DWORD dwResult = 0;
    EXPECT_EQ(SystemText(testCase.dwMessageId, dwResult), testCase.szText) << std::hex << testCase.dwMessageId;
    // The result leaves out the terminator but counts the line end: "Invalid pointer\r\n" gives
    // 17.
    EXPECT_EQ(dwResult, std::wstring(testCase.szText).size()) << std::hex << testCase.dwMessageId;
  }
}

TEST(FormatMessageTest, NumbersWithoutTextGiveNothing) {
  // The fax service's own codes, an IDispatch error and success have no system text.
  for (DWORD dwMessageId : {0x80041B59u, 0x80041B61u, 0x80041B65u, 0x80040201u, 0x80040205u, 0u, 0x80071234u}) {
    SetLastError(ERROR_SUCCESS);
    // Starts at 1 so that the 0 checked below must have been stored by the call.
    DWORD dwResult = 1;
    EXPECT_EQ(SystemText(dwMessageId, dwResult), L"") << std::hex << dwMessageId;
    EXPECT_EQ(dwResult, 0u);
    // SystemText calls LocalFree after the failed lookup, so this also relies on LocalFree leaving
    // the last error alone.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  }
}

TEST(FormatMessageTest, CallerBufferMustHoldTextAndTerminator) {
  const std::wstring strExpected = L"Invalid pointer\r\n";
  WCHAR szBuffer[64];
  // 17 characters and the terminator make 18, the smallest size that succeeds.
  DWORD nExact = static_cast<DWORD>(strExpected.size() + 1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004003, 0, szBuffer, nExact, nullptr),
            strExpected.size());
  EXPECT_EQ(std::wstring(szBuffer), strExpected);

  SetLastError(ERROR_SUCCESS);
  // With 17 there is room for the characters but not for the terminator, and the call must fail
  // instead of cutting the text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80004003, 0, szBuffer, nExact - 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(FormatMessageTest, OnlySystemMessagesAreServed) {
  WCHAR szBuffer[64];
  SetLastError(ERROR_SUCCESS);
  // The buffer is valid and large enough, so only the flags can be the reason for the refusal.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"text", 0, 0, szBuffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessageTest, AllocatedBufferHasAtLeastTheAskedSize) {
  LPWSTR pszText = nullptr;
  DWORD dwResult = FormatMessageW(kSystemFlags, nullptr, 0x80004005, 0, reinterpret_cast<LPWSTR>(&pszText), 200,
                                  nullptr);
  ASSERT_NE(pszText, nullptr);
  // The result is the length of "Unspecified error\r\n", not the 200 characters asked for.
  EXPECT_EQ(dwResult, 19u);
  pszText[199] = L'\0';  // within the buffer, as the caller asked for 200 characters
  EXPECT_EQ(LocalFree(pszText), nullptr);
}

TEST(FormatMessageTest, MakeLangIdPacksSublanguageAbovePrimary) {
  // The sublanguage is shifted up by 10 bits: 1 << 10 is 0x400, and the primary language 0x09
  // fills the low bits to give 0x409.
  EXPECT_EQ(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), 0x0400u);
  EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), 0x0409u);
}

}  // namespace
