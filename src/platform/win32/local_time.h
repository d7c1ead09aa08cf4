// Local time, automation dates (DATE) and the conversions between DATE,
// SYSTEMTIME and FILETIME.
#pragma once

#include "platform/win32/windef.h"

/// Automation date: days since 1899-12-30 00:00; the fraction is the time of
/// day, and for negative values its magnitude is (so -1.25 is 1899-12-29 06:00).
/// The COM layer declares the same type.
typedef double DATE;

/// The C library's local time, with milliseconds.
void WINAPI GetLocalTime(SYSTEMTIME* lpSystemTime);

/// Calendar fields of an automation date in 0100-01-01 .. 9999-12-31
/// (values -657434.0 to 2958465.99999...), rounded to the nearest second as
/// on the platform (wMilliseconds is 0). FALSE outside that range.
BOOL WINAPI VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* lpSystemTime);

/// The reverse; wMilliseconds and wDayOfWeek are ignored. FALSE for fields
/// out of their ranges or a year outside 100..9999.
BOOL WINAPI SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, DATE* pvtime);

/// Adds the local zone's offset from UTC at that moment (daylight saving time included).
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, FILETIME* lpLocalFileTime);

/// Calendar fields of a FILETIME taken as it is (no zone); FALSE at and
/// above 0x8000000000000000.
BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, SYSTEMTIME* lpSystemTime);
