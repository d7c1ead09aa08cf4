/*
 * Converts between the clock, calendar fields, variant day numbers and file times. The calendar
 * arithmetic runs on a count of days from 1970-01-01: DaysFromCivil and CivilFromDays are
 * inverses, and the variant and file time functions shift their own starting days to that count.
 * Local time comes from localtime_r, with tzset called before it. The file time functions set the
 * last error when they fail, while the variant ones only return FALSE.
 */
#include "platform/win32/local_time.h"

#include <time.h>

#include <cmath>
#include <cstdint>

#include "platform/win32/error.h"

namespace {

// Days of the proleptic Gregorian calendar counted from 1970-01-01.
int64_t DaysFromCivil(int64_t llYear, unsigned uMonth, unsigned uDay) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  llYear -= uMonth <= 2;
  // Division rounds toward zero, so a negative year is lowered by 399 first to round down.
  const int64_t llEra = (llYear >= 0 ? llYear : llYear - 399) / 400;
  const unsigned uYearOfEra = static_cast<unsigned>(llYear - llEra * 400);
  // Five months from March on have 153 days, and the formula gives the days before a month: for
  // April, (153 + 2) / 5 = 31.
  const unsigned uDayOfYear = (153 * (uMonth > 2 ? uMonth - 3 : uMonth + 9) + 2) / 5 + uDay - 1;
  const unsigned uDayOfEra = uYearOfEra * 365 + uYearOfEra / 4 - uYearOfEra / 100 + uDayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1899-12-30 the era is 4 and the day of the era 109511, so 584388 + 109511 - 719468 =
  // -25569.
  return llEra * 146097 + static_cast<int64_t>(uDayOfEra) - 719468;
}

void CivilFromDays(int64_t llDays, int64_t& llYear, unsigned& uMonth, unsigned& uDay) {
  llDays += 719468;
  const int64_t llEra = (llDays >= 0 ? llDays : llDays - 146096) / 146097;
  const unsigned uDayOfEra = static_cast<unsigned>(llDays - llEra * 146097);
  // Takes out the leap days before dividing by 365. Day 1460 is the leap day that ends year 3:
  // (1460 - 1) / 365 = 3, where a plain division would give 4.
  const unsigned uYearOfEra = (uDayOfEra - uDayOfEra / 1460 + uDayOfEra / 36524 - uDayOfEra / 146096) / 365;
  const unsigned uDayOfYear = uDayOfEra - (365 * uYearOfEra + uYearOfEra / 4 - uYearOfEra / 100);
  const unsigned uMonthIndex = (5 * uDayOfYear + 2) / 153;
  uDay = uDayOfYear - (153 * uMonthIndex + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February, which the next line moves back
  // into the following calendar year.
  uMonth = uMonthIndex < 10 ? uMonthIndex + 3 : uMonthIndex - 9;
  llYear = static_cast<int64_t>(uYearOfEra) + llEra * 400 + (uMonth <= 2);
}

// 1970-01-01 was a Thursday (4).
WORD DayOfWeek(int64_t llDaysSince1970) {
  // The remainder keeps the sign of the dividend: day -5 gives -1, which becomes 6, a Saturday.
  int64_t ll = (llDaysSince1970 + 4) % 7;
  return static_cast<WORD>(ll < 0 ? ll + 7 : ll);
}

// Expects a time of day from 0 up to but not including 86400000 ms; both callers reduce it to that
// range first.
void FillSystemTime(int64_t llDaysSince1970, int64_t llMillisecondsOfDay, SYSTEMTIME& st) {
  int64_t llYear;
  unsigned uMonth, uDay;
  CivilFromDays(llDaysSince1970, llYear, uMonth, uDay);
  st.wYear = static_cast<WORD>(llYear);
  st.wMonth = static_cast<WORD>(uMonth);
  st.wDay = static_cast<WORD>(uDay);
  st.wDayOfWeek = DayOfWeek(llDaysSince1970);
  st.wHour = static_cast<WORD>(llMillisecondsOfDay / 3600000);
  st.wMinute = static_cast<WORD>(llMillisecondsOfDay / 60000 % 60);
  st.wSecond = static_cast<WORD>(llMillisecondsOfDay / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(llMillisecondsOfDay % 1000);
}

const int64_t kDay1899_12_30 = -25569;  // DaysFromCivil(1899, 12, 30)
const double kMinVariantDay = -657434.0;  // 0100-01-01
const double kMaxVariantDay = 2958465.0;  // 9999-12-31
const int64_t kSecondsPerDay = 86400;
const uint64_t kFileTimeUnitsPerSecond = 10000000;
const int64_t kDays1601To1970 = 134774;

bool IsLeapYear(unsigned uYear) { return (uYear % 4 == 0 && uYear % 100 != 0) || uYear % 400 == 0; }

// uMonth must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(unsigned uYear, unsigned uMonth) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return uMonth == 2 && IsLeapYear(uYear) ? 29 : kDays[uMonth - 1];
}

}  // namespace

void WINAPI GetLocalTime(SYSTEMTIME* lpSystemTime) {
  if (lpSystemTime == nullptr) return;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not look at TZ again; the platform follows the zone as it is now.
  tzset();
  // Seconds and milliseconds come from the one clock reading above, so they belong to the same
  // moment.
  tm local;
  localtime_r(&now.tv_sec, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  // A leap second reads as the last second of its minute.
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL WINAPI VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime) {
  // NaN and infinities must go before the conversion to an integer, which is undefined for them.
  if (lpSystemTime == nullptr || !std::isfinite(vtime)) return FALSE;
  double dDays = std::trunc(vtime);
  if (dDays < kMinVariantDay || dDays > kMaxVariantDay) return FALSE;
  // Negative values count whole days backwards but the time of day forwards.
  double dFraction = std::fabs(vtime - dDays);
  // Rounds to the nearest second, since a fraction may lie just below the one meant. For -1.25 the
  // day is -1 and the time 21600 s: 1899-12-29 06:00.
  int64_t llSeconds = static_cast<int64_t>(std::llround(dFraction * kSecondsPerDay));
  int64_t llDay = static_cast<int64_t>(dDays);
  if (llSeconds >= kSecondsPerDay) {
    // Rounded up into the next day, which for a negative value is the one
    // nearer to day 0 (-1.9999999 is the end of 1899-12-29, so 1899-12-30).
    llSeconds -= kSecondsPerDay;
    llDay += 1;
  }
  // Rounding up can pass the last day: 2958465.9999999 becomes day 2958466 and is refused.
  if (llDay > static_cast<int64_t>(kMaxVariantDay)) return FALSE;
  FillSystemTime(kDay1899_12_30 + llDay, llSeconds * 1000, *lpSystemTime);
  lpSystemTime->wMilliseconds = 0;
  return TRUE;
}

BOOL WINAPI SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, DATE* pvtime) {
  if (lpSystemTime == nullptr || pvtime == nullptr) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  // The month is checked before DaysInMonth uses it as an index. The day of the week and the
  // milliseconds are not read.
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59)
    return FALSE;
  double dDay = static_cast<double>(DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDay1899_12_30);
  // For days before 1899-12-30 the time is subtracted, so 06:00 on 1899-12-29 is -1.25 and not
  // -0.75.
  double dTime = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / kSecondsPerDay;
  *pvtime = dDay < 0 ? dDay - dTime : dDay + dTime;
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime) {
  if (lpFileTime == nullptr || lpLocalFileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ullUnits = static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32 | lpFileTime->dwLowDateTime;
  time_t unixSeconds = static_cast<time_t>(static_cast<int64_t>(ullUnits / kFileTimeUnitsPerSecond) -
                                           kDays1601To1970 * kSecondsPerDay);
  tzset();
  tm local;
  if (localtime_r(&unixSeconds, &local) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset is the one in force at the converted time, not now, so summer time follows the
  // date. Five hours west of UTC is -18000 s, or -180000000000 units.
  int64_t llOffset = static_cast<int64_t>(local.tm_gmtoff) * static_cast<int64_t>(kFileTimeUnitsPerSecond);
  // A time close to 1601 in a zone west of UTC would fall below zero and wrap to a huge value.
  if (llOffset < 0 && ullUnits < static_cast<uint64_t>(-llOffset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative offset wraps as unsigned, so the addition subtracts it. The part below a second is
  // kept.
  uint64_t ullLocal = ullUnits + static_cast<uint64_t>(llOffset);
  lpLocalFileTime->dwLowDateTime = static_cast<DWORD>(ullLocal & 0xFFFFFFFF);
  lpLocalFileTime->dwHighDateTime = static_cast<DWORD>(ullLocal >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime) {
  if (lpFileTime == nullptr || lpSystemTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ullUnits = static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32 | lpFileTime->dwLowDateTime;
  if (ullUnits >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Units below a millisecond are dropped. 116444736000000000 units are 11644473600000 ms, which
  // is 134774 days and no remainder: day 0, 1970-01-01.
  uint64_t ullMilliseconds = ullUnits / 10000;
  int64_t llDays = static_cast<int64_t>(ullMilliseconds / (kSecondsPerDay * 1000));
  int64_t llMillisecondsOfDay = static_cast<int64_t>(ullMilliseconds % (kSecondsPerDay * 1000));
  FillSystemTime(llDays - kDays1601To1970, llMillisecondsOfDay, *lpSystemTime);
  return TRUE;
}
