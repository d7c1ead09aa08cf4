/*
 * Compares the formatter's output with exact texts for three built-in locales, an unknown one and
 * the user's default. Where the decimal separator is not the point, it is passed in, so the result
 * does not depend on the user's settings. The two tests about defaults set LC_ALL before they
 * build a formatter, because the conventions are read only at construction. The last tests send
 * automation dates and the current time through the free functions.
 */
#include "support/date_and_time_format.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/fake/fake_environment.h"

namespace {

// Built-in locales of the platform layer: 3084 yyyy-MM-dd HH:mm:ss, 1033
// M/d/yyyy h:mm:ss tt, 1031 dd.MM.yyyy HH:mm:ss.
const LCID kFrenchCanada = 3084;
const LCID kEnglishUnitedStates = 1033;
const LCID kGerman = 1031;

TEST(DateAndTimeFormatTest, YearMonthDayWithLeadingZeros) {
  CDateAndTimeFormat format(kFrenchCanada, L".");
  EXPECT_EQ(format.DateOrder(), 2);
  EXPECT_EQ(format.Clock(), 1);
  EXPECT_EQ(format.FormatDate(2010, 10, 1), L"2010-10-01");
  // The year has no fixed width, so it is not filled up to four digits.
  EXPECT_EQ(format.FormatDate(987, 1, 2), L"987-01-02");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 123, true), L"10:44:40.123");
  // On the 24-hour clock midnight stays 00.
  EXPECT_EQ(format.FormatTime(0, 5, 0, 0, false), L"00:05:00");
}

TEST(DateAndTimeFormatTest, MonthDayYearWithBlankPaddedFields) {
  CDateAndTimeFormat format(kEnglishUnitedStates, L".");
  EXPECT_EQ(format.DateOrder(), 0);
  // This locale asks for no leading zeros, which the formatter shows as a blank: 3 becomes " 3",
  // and the columns keep their width.
  EXPECT_EQ(format.FormatDate(2026, 3, 5), L" 3/ 5/2026");
  EXPECT_EQ(format.FormatDate(2026, 12, 22), L"12/22/2026");
}

TEST(DateAndTimeFormatTest, DayMonthYear) {
  CDateAndTimeFormat format(kGerman, L",");
  EXPECT_EQ(format.DateOrder(), 1);
  EXPECT_EQ(format.FormatDate(2026, 3, 5), L"05.03.2026");
  // The comma is the separator passed in above; 5 milliseconds are padded to "005".
  EXPECT_EQ(format.FormatTime(9, 5, 7, 5, true), L"09:05:07,005");
}

TEST(DateAndTimeFormatTest, TwelveHourClockShowsTwelveAtNoonAndMidnight) {
  CDateAndTimeFormat format(kEnglishUnitedStates, L".");
  EXPECT_EQ(format.Clock(), 0);
  // The times lie around noon and midnight, where the hour shown and the AM or PM change at
  // different moments: 11:59:59 is still AM and 12:30:15 is already PM.
  struct Case {
    int nHour, nMinute, nSecond;
    const wchar_t* szExpected;
  } const kCases[] = {
      {12, 30, 15, L"12:30:15 PM"}, {0, 5, 0, L"12:05:00 AM"},  {9, 5, 7, L" 9:05:07 AM"},
      {11, 59, 59, L"11:59:59 AM"}, {13, 0, 0, L" 1:00:00 PM"}, {23, 59, 59, L"11:59:59 PM"},
  };
  for (const Case& testCase : kCases)
    EXPECT_EQ(format.FormatTime(testCase.nHour, testCase.nMinute, testCase.nSecond, 0, false), testCase.szExpected);
  // The milliseconds belong to the seconds, so " PM" comes after them.
  EXPECT_EQ(format.FormatTime(12, 30, 15, 120, true), L"12:30:15.120 PM");
}

TEST(DateAndTimeFormatTest, MillisecondsHaveAtLeastThreeDigits) {
  CDateAndTimeFormat format(kFrenchCanada, L".");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 5, true), L"10:44:40.005");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 45, true), L"10:44:40.045");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 120, true), L"10:44:40.120");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 0, true), L"10:44:40.000");
  // Three digits are a minimum: a value above 999 is neither cut nor carried into the seconds.
  EXPECT_EQ(format.FormatTime(10, 44, 40, 1234, true), L"10:44:40.1234");
}

TEST(DateAndTimeFormatTest, UnrecognisedLocaleGivesEmptyTexts) {
  CDateAndTimeFormat format(4242, L".");
  // The number asked for is kept even though the locale gave no usable answers.
  EXPECT_EQ(format.Locale(), 4242u);
  EXPECT_EQ(format.DateOrder(), 3);
  EXPECT_EQ(format.Clock(), 2);
  EXPECT_EQ(format.FormatDate(2026, 12, 22), L"");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 123, true), L"");
  // 2.5 is a valid date, so the empty text comes from the unknown date order and not from a failed
  // conversion.
  EXPECT_EQ(DateTextOfVariantTime(format, 2.5), L"");
  // Both halves are empty; only the blank that joins them is left.
  EXPECT_EQ(CurrentDateTimeText(format), L" ");
}

TEST(DateAndTimeFormatTest, DecimalSeparatorComesFromTheUserDefaultLocale) {
  CScopedEnvironment all("LC_ALL", "C");
  // 3084 itself has ",", but without a separator of its own the formatter
  // takes the user default locale's, whatever locale was asked for.
  CDateAndTimeFormat format(kFrenchCanada, nullptr);
  EXPECT_EQ(format.FormatTime(10, 44, 40, 123, true), L"10:44:40.123");
  // Ten characters are offered, but the buffer has eight places with the terminator, so "abcdefg"
  // remains.
  CDateAndTimeFormat given(kFrenchCanada, L"abcdefghij");
  EXPECT_EQ(given.FormatTime(10, 44, 40, 123, true), L"10:44:40abcdefg123");
}

TEST(DateAndTimeFormatTest, LocaleZeroIsTheUserDefault) {
  CScopedEnvironment all("LC_ALL", "C");
  CDateAndTimeFormat format(0, nullptr);
  EXPECT_EQ(format.Locale(), static_cast<LCID>(LOCALE_USER_DEFAULT));
  EXPECT_EQ(format.FormatDate(2026, 3, 5), L"03/05/2026");
  EXPECT_EQ(format.FormatTime(10, 44, 40, 7, true), L"10:44:40.007");
}

TEST(DateAndTimeFormatTest, AutomationDates) {
  CDateAndTimeFormat canada(kFrenchCanada, L".");
  // Day 0 is 1899-12-30, so 2 is 1900-01-01, and the fraction .5 is noon.
  EXPECT_EQ(DateTextOfVariantTime(canada, 2.5), L"1900-01-01");
  EXPECT_EQ(TimeTextOfVariantTime(canada, 2.5), L"12:00:00");
  EXPECT_EQ(DateTextOfVariantTime(canada, 46378.44768518519), L"2026-12-22");
  // The fraction 0.44768518519 of 86400 seconds is 38680 seconds, which is 10:44:40.
  EXPECT_EQ(TimeTextOfVariantTime(canada, 46378.44768518519), L"10:44:40");
  EXPECT_EQ(DateTextOfVariantTime(canada, -1.25), L"1899-12-29");
  // In a negative date the fraction still counts forward from midnight: -1 is the day 1899-12-29,
  // and .25 is 6 hours into it.
  EXPECT_EQ(TimeTextOfVariantTime(canada, -1.25), L"06:00:00");

  CDateAndTimeFormat unitedStates(kEnglishUnitedStates, L".");
  EXPECT_EQ(DateTextOfVariantTime(unitedStates, 2.5), L" 1/ 1/1900");
  EXPECT_EQ(TimeTextOfVariantTime(unitedStates, 2.5), L"12:00:00 PM");
  // A whole number is midnight and is still shown; only exactly 0.0 counts as absent.
  EXPECT_EQ(TimeTextOfVariantTime(unitedStates, 2.0), L"12:00:00 AM");
}

TEST(DateAndTimeFormatTest, AbsentAndUnconvertibleDatesAreEmpty) {
  CDateAndTimeFormat format(kFrenchCanada, L".");
  // 0.0 is midnight of 1899-12-30 for the platform, but the fax service's absent date here.
  EXPECT_EQ(DateTextOfVariantTime(format, 0.0), L"");
  EXPECT_EQ(TimeTextOfVariantTime(format, 0.0), L"");
  // Automation dates run from the year 100 to 9999. 3e6 days lies after that range and -1e6 before
  // it, so the conversion fails.
  EXPECT_EQ(DateTextOfVariantTime(format, 3e6), L"");
  EXPECT_EQ(TimeTextOfVariantTime(format, -1e6), L"");
}

TEST(DateAndTimeFormatTest, CurrentDateTimeInTheBannersForm) {
  CDateAndTimeFormat format(kFrenchCanada, L".");
  std::wstring strText = CurrentDateTimeText(format);
  // The current time cannot be known beforehand, so only the form is checked. The clock gives at
  // most 999 milliseconds, hence exactly three digits.
  EXPECT_TRUE(std::regex_match(strText, std::wregex(L"\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}")))
      << strText.c_str();
}

}  // namespace
