/*
 * Checks the three conversions on empty text, embedded nulls, long text and characters outside the
 * basic plane.
 */
#include "support/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnsiTextTest, EmptyAndEmbeddedNullsSurvive) {
  EXPECT_EQ("", WideToAnsi(L""));
  EXPECT_EQ(L"", AnsiToWide(""));
  // The explicit length keeps what follows the null; without it the text would end after "a".
  const std::wstring strWide(L"a\0b", 3);
  EXPECT_EQ(std::string("a\0b", 3), WideToAnsi(strWide));
  EXPECT_EQ(strWide, AnsiToWide(std::string("a\0b", 3)));
}

TEST(AnsiTextTest, AsciiRoundTripsAndLongTextIsWhole) {
  const std::wstring strWide = L"Tarnwick Fax Service Client. Version 0, 0, 0, 518.\r\n";
  EXPECT_EQ("Tarnwick Fax Service Client. Version 0, 0, 0, 518.\r\n", WideToAnsi(strWide));
  // Long enough to show that the result is not cut to some small fixed buffer.
  std::string strLong(5000, 'x');
  EXPECT_EQ(std::wstring(5000, L'x'), AnsiToWide(strLong));
}

TEST(AnsiTextTest, Utf16OfCharactersBeyondTheBasicPlaneIsASurrogatePair) {
  EXPECT_EQ(u"A\u00e9", WideToUtf16(L"A\u00e9"));
  EXPECT_EQ(std::u16string({0xD83D, 0xDE00}), WideToUtf16(L"\U0001F600"));
  // 0x110000 does not fit in a 16-bit wchar_t, so these values can only be built where it has four
  // bytes.
  if constexpr (sizeof(wchar_t) == 4) {
    // Values that are no character in UTF-32.
    std::wstring strBad;
    strBad += static_cast<wchar_t>(0xD800);
    strBad += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(std::u16string({0xFFFD, 0xFFFD}), WideToUtf16(strBad));
  }
}

}  // namespace
