/*
 * Pins down the BSTR functions that the owning string class builds on: lengths in characters and
 * bytes, the terminator, null input and reallocation. Each BSTR allocated here is freed by hand at
 * the end of its test.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BstrTest, LengthsOfTextAndBytes) {
  BSTR bstr = SysAllocString(L"Fax");
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 3u);
  EXPECT_EQ(SysStringByteLen(bstr), 3u * sizeof(wchar_t));
  EXPECT_STREQ(bstr, L"Fax");
  SysFreeString(bstr);

  BSTR empty = SysAllocString(L"");
  // Empty text gives a real BSTR of length 0, unlike a null source, which gives nullptr.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], L'\0');
  SysFreeString(empty);
}

TEST(BstrTest, EmbeddedNullsCountAndStayTerminated) {
  const wchar_t text[] = {L'a', L'\0', L'b', L'\0', L'c'};
  BSTR bstr = SysAllocStringLen(text, 5);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 5u);
  // The explicit length makes wstring take all five characters instead of stopping at the first
  // null.
  EXPECT_EQ(std::wstring(bstr, SysStringLen(bstr)), std::wstring(text, 5));
  EXPECT_EQ(bstr[5], L'\0');
  SysFreeString(bstr);
}

TEST(BstrTest, NullSourceGivesZeroedText) {
  BSTR bstr = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(SysStringLen(bstr), 4u);
  // Runs to index 4 inclusive, so the terminator after the four characters is checked too.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(bstr[i], L'\0');
  SysFreeString(bstr);

  BSTR bytes = SysAllocStringByteLen(nullptr, 6);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(SysStringByteLen(bytes), 6u);
  // Length is whole characters: 6 bytes hold one 4-byte wchar_t, and the 2 bytes left over don't
  // count.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  SysFreeString(bytes);
}

TEST(BstrTest, NullBstrIsEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(BstrTest, ReAllocReplaces) {
  BSTR bstr = SysAllocString(L"old");
  // The call may store a new pointer in bstr, so the later free must use the updated variable.
  ASSERT_TRUE(SysReAllocString(&bstr, L"newer"));
  EXPECT_STREQ(bstr, L"newer");
  EXPECT_EQ(SysStringLen(bstr), 5u);
  SysFreeString(bstr);
}

}  // namespace
