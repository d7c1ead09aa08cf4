// Locale information (GetLocaleInfoW) and the user's default locale.
//
// A few Windows locales are built in with the platform's answers: 1031
// (German, Germany), 1033 (English, United States), 2057 (English, United
// Kingdom) and 3084 (French, Canada). The user's default locale is the POSIX
// locale of the environment (LC_TIME and LC_NUMERIC, as setlocale would pick
// them from LC_ALL, LC_TIME, LC_NUMERIC and LANG), which has no Windows
// identifier: it is known as LOCALE_USER_DEFAULT (0x0400), and
// GetUserDefaultLCID returns that. Its answers are derived from the
// nl_langinfo patterns D_FMT, T_FMT, T_FMT_AMPM and RADIXCHAR.
#pragma once

#include <string>

#include "platform/win32/windef.h"

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_SDATE 0x0000001Du
#define LOCALE_STIME 0x0000001Eu
#define LOCALE_IDATE 0x00000021u
#define LOCALE_ITIME 0x00000023u
#define LOCALE_ITLZERO 0x00000025u
#define LOCALE_IDAYLZERO 0x00000026u
#define LOCALE_IMONLZERO 0x00000027u

#define ERROR_INVALID_FLAGS 1004L

/// The answer for one LCTYPE of the list above. LOCALE_NEUTRAL,
/// LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT all name the environment's
/// locale. Returns the number of characters with the terminator (the size
/// needed when cchData is 0), or 0 with the last error: ERROR_INVALID_PARAMETER
/// for an unknown locale, ERROR_INVALID_FLAGS for an unknown LCTYPE,
/// ERROR_INSUFFICIENT_BUFFER, or ERROR_INVALID_DATA when the environment's
/// pattern has no equivalent (a date without day, month and year fields in
/// one of the three orders, a time without an hour field).
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

/// LOCALE_USER_DEFAULT: the environment's locale.
LCID WINAPI GetUserDefaultLCID();

/// The POSIX patterns of a locale, in the thread's ANSI code page (layer use).
struct PosixLocalePatterns {
  std::string strDateFormat;      ///< D_FMT, such as "%m/%d/%y"
  std::string strTimeFormat;      ///< T_FMT, such as "%H:%M:%S" or "%r"
  std::string strTimeFormatAmPm;  ///< T_FMT_AMPM, what "%r" stands for
  std::string strRadix;           ///< RADIXCHAR
};

/// The answer for LCType derived from the patterns; false when the patterns
/// have no equivalent for it or the LCTYPE is not of the list above.
bool LocaleInfoFromPosixPatterns(const PosixLocalePatterns& patterns, LCTYPE LCType, std::wstring& strAnswer);
