/*
 * Checks the conversions between automation dates, calendar fields and file times, and the reading
 * of the local clock, against hand-worked dates. A shared helper compares the calendar fields,
 * weekday included, and leaves milliseconds to its callers. The round trip feeds the output of one
 * conversion into its reverse. The zone tests set TZ for a scope, then convert or read the clock
 * inside it.
 */
#include "platform/win32/local_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/fake/fake_environment.h"
#include "platform/win32/file.h"

namespace {

struct Calendar {
  int nYear, nMonth, nDay, nHour, nMinute, nSecond, nDayOfWeek;
};

// Uses EXPECT, so one wrong conversion reports the complete set of differing fields. dValue is
// merely printed with a failure.
void ExpectCalendar(const SYSTEMTIME& st, const Calendar& expected, double dValue) {
  EXPECT_EQ(st.wYear, expected.nYear) << dValue;
  EXPECT_EQ(st.wMonth, expected.nMonth) << dValue;
  EXPECT_EQ(st.wDay, expected.nDay) << dValue;
  EXPECT_EQ(st.wHour, expected.nHour) << dValue;
  EXPECT_EQ(st.wMinute, expected.nMinute) << dValue;
  EXPECT_EQ(st.wSecond, expected.nSecond) << dValue;
  EXPECT_EQ(st.wDayOfWeek, expected.nDayOfWeek) << dValue;
}

// In -1.25 the whole part goes back one day to 12-29 and the magnitude of the fraction, 0.25, goes
// forward to 06:00. In -1.9999999999 the fraction rounds up to 24:00, which carries 12-29 into
// 12-30.
TEST(LocalTimeTest, VariantTimesOfKnownDates) {
  struct Case {
    DATE value;
    Calendar expected;
  } const kCases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0, 6}},
      {1.0, {1899, 12, 31, 0, 0, 0, 0}},
      {2.5, {1900, 1, 1, 12, 0, 0, 1}},
      {36526.0, {2000, 1, 1, 0, 0, 0, 6}},
      {45351.99998842592, {2024, 2, 29, 23, 59, 59, 4}},
      {46378.44768518519, {2026, 12, 22, 10, 44, 40, 2}},
      // Negative values count days backwards and the time of day forwards.
      {-1.25, {1899, 12, 29, 6, 0, 0, 5}},
      {-0.5, {1899, 12, 30, 12, 0, 0, 6}},
      {-2.75, {1899, 12, 28, 18, 0, 0, 4}},
      // Rounded to the nearest second, into the next day if need be.
      {1.0 - 1e-9, {1899, 12, 31, 0, 0, 0, 0}},
      {2.0 - 1e-9, {1900, 1, 1, 0, 0, 0, 1}},
      {-1.9999999999, {1899, 12, 30, 0, 0, 0, 6}},
      {0.25 + 0.4 / 86400, {1899, 12, 30, 6, 0, 0, 6}},
      {0.25 + 0.6 / 86400, {1899, 12, 30, 6, 0, 1, 6}},
      // The ends of the range.
      {-657434.0, {100, 1, 1, 0, 0, 0, 5}},
      {-657434.5, {100, 1, 1, 12, 0, 0, 5}},
      {2958465.999988426, {9999, 12, 31, 23, 59, 59, 5}},
  };
  for (const Case& testCase : kCases) {
    SYSTEMTIME st;
    // The filler makes a field that the conversion leaves unwritten read 0xCCCC, which matches no
    // expected value.
    std::memset(&st, 0xCC, sizeof st);
    ASSERT_TRUE(VariantTimeToSystemTime(testCase.value, &st)) << testCase.value;
    ExpectCalendar(st, testCase.expected, testCase.value);
    EXPECT_EQ(st.wMilliseconds, 0) << testCase.value;
  }
}

TEST(LocalTimeTest, VariantTimesOutsideTheRangeFail) {
  // 2958465.99999999 is less than a millisecond before year 10000, so rounding to the second would
  // leave the range. NaN compares false with both bounds, so a check for "below or above" alone
  // would let it through.
  for (DATE value : {-657435.0, -700000.5, 2958466.0, 2958465.99999999, 1e300, -1e300,
                     std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SYSTEMTIME st;
    EXPECT_FALSE(VariantTimeToSystemTime(value, &st)) << value;
  }
}

TEST(LocalTimeTest, SystemTimeToVariantTimeIsTheReverse) {
  for (DATE value : {0.0, 2.5, 36526.0, 46378.44768518519, -1.25, -2.75, -657434.0, 2958465.999988426}) {
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(value, &st));
    // If counted, 999 ms would shift the result by about 1.2e-5 days, far beyond the 1e-9
    // tolerance (about 0.09 ms).
    st.wMilliseconds = 999;  // ignored
    DATE back = -1;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &back)) << value;
    EXPECT_NEAR(back, value, 1e-9) << value;
  }
}

TEST(LocalTimeTest, SystemTimeWithFieldsOutOfRangeFails) {
  // The third member is the day of the week, left 0 here; the day of the month is the fourth. Each
  // row breaks one rule: 1900, for instance, is divisible by 100 but not by 400, so it has no
  // February 29.
  const SYSTEMTIME kBad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},  {2024, 0, 0, 1, 0, 0, 0, 0},
      {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0},  {2024, 1, 0, 1, 0, 60, 0, 0},
      {2024, 1, 0, 1, 0, 0, 60, 0}, {99, 12, 0, 31, 0, 0, 0, 0},   {10000, 1, 0, 1, 0, 0, 0, 0},
      {1900, 2, 0, 29, 0, 0, 0, 0},
  };
  for (SYSTEMTIME st : kBad) {
    DATE value;
    EXPECT_FALSE(SystemTimeToVariantTime(&st, &value)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  }
  SYSTEMTIME leap = {2000, 2, 0, 29, 0, 0, 0, 0};
  DATE value;
  EXPECT_TRUE(SystemTimeToVariantTime(&leap, &value));
  // 2000-01-01 is 36526; 31 days of January and 28 of February lead to 36585.
  EXPECT_EQ(value, 36585.0);
}

TEST(LocalTimeTest, FileTimesToCalendarFields) {
  FILETIME zero = {0, 0};
  SYSTEMTIME st;
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &st));
  ExpectCalendar(st, {1601, 1, 1, 0, 0, 0, 1}, 0);

  // The fraction is given in nanoseconds and is cut, not rounded, to 123 ms.
  FILETIME unixEpoch = FileTimeFromUnixTime(1797936280, 123456789);  // 2026-12-22 10:44:40.123 UTC
  ASSERT_TRUE(FileTimeToSystemTime(&unixEpoch, &st));
  ExpectCalendar(st, {2026, 12, 22, 10, 44, 40, 2}, 0);
  EXPECT_EQ(st.wMilliseconds, 123);

  // The second member is the high half, so this is exactly 0x8000000000000000, the first value
  // refused.
  FILETIME tooLate = {0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
}

TEST(LocalTimeTest, LocalFileTimeFollowsTheZoneAsItIsNow) {
  FILETIME utc = FileTimeFromUnixTime(1797936280, 0);
  FILETIME local;
  SYSTEMTIME st;
  {
    CScopedEnvironment zone("TZ", "UTC0");
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    ExpectCalendar(st, {2026, 12, 22, 10, 44, 40, 2}, 0);
  }
  {
    // A second zone in the same process shows that the offset is not kept from the first call. EST
    // is five hours behind UTC, so 10:44 becomes 05:44.
    CScopedEnvironment zone("TZ", "EST5EDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    ExpectCalendar(st, {2026, 12, 22, 5, 44, 40, 2}, 0);
    // Summer time in July: four hours behind.
    FILETIME july = FileTimeFromUnixTime(1784198680, 0);  // 2026-07-16 10:44:40 UTC
    ASSERT_TRUE(FileTimeToLocalFileTime(&july, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wHour, 6);
  }
  // Makes the C library read TZ again after both scoped settings have ended.
  tzset();
}

TEST(LocalTimeTest, LocalTimeLiesBetweenTwoReadingsOfTheClock) {
  CScopedEnvironment zone("TZ", "UTC0");
  time_t before = time(nullptr);
  SYSTEMTIME st;
  GetLocalTime(&st);
  time_t after = time(nullptr);
  tzset();
  tm fields = {};
  fields.tm_year = st.wYear - 1900;
  fields.tm_mon = st.wMonth - 1;
  fields.tm_mday = st.wDay;
  fields.tm_hour = st.wHour;
  fields.tm_min = st.wMinute;
  fields.tm_sec = st.wSecond;
  // timegm takes the fields as UTC, which fits the UTC0 zone set above. It also fills in tm_wday,
  // so the weekday check has to come after it.
  time_t read = timegm(&fields);
  // Both bounds are inclusive because the three readings may fall within the same second.
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
  EXPECT_EQ(st.wDayOfWeek, fields.tm_wday);
  EXPECT_LT(st.wMilliseconds, 1000);
}

}  // namespace
