/*
 * Checks the ID conversion, the boolean words and the date text with fixed values, among them the
 * edges: an empty ID, the wrap at 2^64 and a date of 0.
 */
#include "reports/report_value_format.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_environment.h"

namespace {

TEST(DecimalIdToHexTest, ReadsDecimalAndWritesTheServiceForm) {
  struct Case {
    const wchar_t* szDecimal;
    const wchar_t* szHex;
  } cases[] = {
      {L"144619370331950832", L"201ca8d1446cef0"},
      {L"18446744073709551615", L"ffffffffffffffff"},  // 2^64 - 1
      {L"18446744073709551616", L"000000000"},         // 2^64 wraps to 0
      {L"255", L"0000000ff"},
      {L"", L"000000000"},
      {L"12a4", L"0000004b4"},  // letters count as 0 in their place
      {L"4294967296", L"100000000"},
  };
  for (const Case& c : cases) {
    std::wstring strId = c.szDecimal;
    std::wstring& strResult = DecimalIdToHex(strId);
    EXPECT_EQ(c.szHex, strId) << c.szDecimal;
    // The same object must come back, not a copy, since the function rewrites the caller's string.
    EXPECT_EQ(&strId, &strResult);
  }
}

}  // namespace

namespace {

TEST(ReportBooleanTextTest, AnyNonZeroValueIsTrue) {
  EXPECT_STREQ("false", ReportBooleanText(0));
  EXPECT_STREQ("true", ReportBooleanText(-1));  // VARIANT_TRUE
  EXPECT_STREQ("true", ReportBooleanText(1));
}

TEST(ReportDateTextTest, UserLocaleDateAndTimeJoinedByOneBlank) {
  // The C locale: month/day/year with leading zeros, a 24-hour clock.
  CScopedEnvironment locale("LC_ALL", "C");
  // Date and time are both empty for 0, which leaves the joining blank.
  EXPECT_EQ(L" ", ReportDateText(0.0));
  EXPECT_EQ(L"12/30/1899 12:00:00", ReportDateText(0.5));    // a time of day alone
  EXPECT_EQ(L"01/01/1900 06:00:00", ReportDateText(2.25));
  // Day 46378 is 12/22/2026, and the fraction is 38680 of 86400 seconds; the time must come back
  // as the exact second.
  EXPECT_EQ(L"12/22/2026 10:44:40", ReportDateText(46378.0 + (10 * 3600 + 44 * 60 + 40) / 86400.0));
}

}  // namespace
