// Dates and times written after a locale's conventions.
#pragma once

#include <string>

#include "platform/win32/windows.h"

/// Reads a locale's date and time conventions once, as printf-style patterns,
/// and formats calendar fields with them. Never changes after construction.
class CDateAndTimeFormat {
 public:
  /// lcid 0 is the user's default locale. Without a decimal separator of its
  /// own (nullptr) the formatter takes the user default locale's one,
  /// whatever locale was asked for; a given one is cut to 7 characters.
  CDateAndTimeFormat(LCID lcid, const wchar_t* szDecimalSeparator);
  virtual ~CDateAndTimeFormat();

  /// Empty when the locale's date order was not recognised.
  std::wstring FormatDate(int nYear, int nMonth, int nDay) const;
  /// Hour, time separator, two-digit minutes and seconds, then the decimal
  /// separator and at least three digits of milliseconds when asked, then
  /// " AM"/" PM" on the twelve-hour clock (hours 0 and 12 read 12). Empty
  /// when the locale's clock was not recognised.
  std::wstring FormatTime(int nHour, int nMinute, int nSecond, int nMilliseconds, bool bWithMilliseconds) const;

  LCID Locale() const { return m_lcidLocale; }
  /// 0 month-day-year, 1 day-month-year, 2 year-month-day, 3 not recognised.
  int DateOrder() const { return m_nDateOrder; }
  /// 0 twelve-hour, 1 twenty-four-hour, 2 not recognised.
  int Clock() const { return m_nClock; }

 private:
  LCID m_lcidLocale;
  wchar_t m_szDatePattern[64];
  wchar_t m_szTimePattern[64];
  wchar_t m_szDecimalSeparator[8];
  wchar_t m_szTimeSeparator[8];
  int m_nDateOrder;
  int m_nClock;
};

/// The date of an automation date; empty for 0.0 (the fax service's absent
/// date) and for a value the platform cannot convert.
std::wstring DateTextOfVariantTime(const CDateAndTimeFormat& format, DATE date);
/// The time (without milliseconds) of an automation date; empty as above.
std::wstring TimeTextOfVariantTime(const CDateAndTimeFormat& format, DATE date);
/// The current local date, a blank and the time with milliseconds.
std::wstring CurrentDateTimeText(const CDateAndTimeFormat& format);
