/*
 * Asks a locale once, in the constructor, for its date order, separators, leading zeros and clock,
 * and builds printf patterns from the answers. FormatDate passes its numbers in the order the
 * pattern was built for, so m_nDateOrder and m_szDatePattern must agree. FormatTime fills hour and
 * minutes through the pattern and appends the rest as finished text. The free functions split an
 * automation date or the local clock into fields and hand them to the formatter. A date order or
 * clock that is not recognised ends in an empty text, not an error.
 */
#include "support/date_and_time_format.h"

#include <cwchar>

namespace {

// Appends as much of szText as the fixed capacity leaves room for. A percent
// sign in a locale's separator stands for itself in the finished pattern.
void AppendText(wchar_t* szTarget, size_t cchCapacity, const wchar_t* szText, bool bIntoPattern) {
  size_t cch = std::wcslen(szTarget);
  // One place is kept for the terminator, so a capacity of 8 holds 7 characters.
  for (; *szText && cch + 1 < cchCapacity; ++szText) {
    if (bIntoPattern && *szText == L'%') {
      // A doubled percent sign needs two places besides the terminator. Stopping here avoids
      // leaving half a pair, which printf would read as the start of a field.
      if (cch + 2 >= cchCapacity) break;
      szTarget[cch++] = L'%';
    }
    szTarget[cch++] = *szText;
  }
  szTarget[cch] = L'\0';
}

// For pieces such as "%02d", whose percent sign must stay single to work as a field.
void AppendPattern(wchar_t* szTarget, size_t cchCapacity, const wchar_t* szPattern) {
  AppendText(szTarget, cchCapacity, szPattern, false);
}

// The answer of the locale, or an empty text when it has none.
std::wstring LocaleAnswer(LCID lcid, LCTYPE lcType) {
  wchar_t szAnswer[128] = L"";
  if (GetLocaleInfoW(lcid, lcType, szAnswer, 128) == 0) szAnswer[0] = L'\0';
  return szAnswer;
}

// "0" pads the field with a blank, "1" with a zero; any other answer gives no field.
const wchar_t* LeadingZeroField(const std::wstring& strAnswer) {
  if (strAnswer == L"0") return L"%2d";
  if (strAnswer == L"1") return L"%02d";
  return L"";
}

// Always passes three numbers; printf ignores those the pattern has no field for, so shorter
// patterns can be filled with zeros in the spare places.
std::wstring Formatted(const wchar_t* szPattern, int n1, int n2, int n3) {
  wchar_t szText[256];
  // swprintf returns a negative value when the text does not fit, and the result is then empty.
  if (std::swprintf(szText, 256, szPattern, n1, n2, n3) < 0) return L"";
  return szText;
}

}  // namespace

CDateAndTimeFormat::CDateAndTimeFormat(LCID lcid, const wchar_t* szDecimalSeparator)
    : m_lcidLocale(0), m_nDateOrder(3), m_nClock(2) {
  // AppendText looks for the end of the existing text first, so every buffer has to start out
  // terminated.
  m_szDatePattern[0] = m_szTimePattern[0] = m_szDecimalSeparator[0] = m_szTimeSeparator[0] = L'\0';
  m_lcidLocale = lcid == 0 ? GetUserDefaultLCID() : lcid;

  std::wstring strDateSeparator = LocaleAnswer(m_lcidLocale, LOCALE_SDATE);
  const wchar_t* szDayField = LeadingZeroField(LocaleAnswer(m_lcidLocale, LOCALE_IDAYLZERO));
  const wchar_t* szMonthField = LeadingZeroField(LocaleAnswer(m_lcidLocale, LOCALE_IMONLZERO));
  std::wstring strDateOrder = LocaleAnswer(m_lcidLocale, LOCALE_IDATE);
  const wchar_t* szFirst = nullptr;
  const wchar_t* szSecond = nullptr;
  const wchar_t* szThird = nullptr;
  // With leading zeros and the separator ".", the answer "1" builds "%02d.%02d.%d". The year is a
  // plain "%d", so 987 stays three digits long.
  if (strDateOrder == L"0") {
    szFirst = szMonthField, szSecond = szDayField, szThird = L"%d";
    m_nDateOrder = 0;
  } else if (strDateOrder == L"1") {
    szFirst = szDayField, szSecond = szMonthField, szThird = L"%d";
    m_nDateOrder = 1;
  } else if (strDateOrder == L"2") {
    szFirst = L"%d", szSecond = szMonthField, szThird = szDayField;
    m_nDateOrder = 2;
  }
  // An unknown order leaves the pattern empty and m_nDateOrder at 3.
  if (szFirst != nullptr) {
    AppendPattern(m_szDatePattern, 64, szFirst);
    AppendText(m_szDatePattern, 64, strDateSeparator.c_str(), true);
    AppendPattern(m_szDatePattern, 64, szSecond);
    AppendText(m_szDatePattern, 64, strDateSeparator.c_str(), true);
    AppendPattern(m_szDatePattern, 64, szThird);
  }

  wchar_t szTimeSeparator[8] = L"";
  if (GetLocaleInfoW(m_lcidLocale, LOCALE_STIME, szTimeSeparator, 8) == 0) szTimeSeparator[0] = L'\0';
  // Kept twice: as it is for FormatTime to put before the seconds, and with percent signs doubled
  // inside the pattern.
  AppendText(m_szTimeSeparator, 8, szTimeSeparator, false);
  AppendPattern(m_szTimePattern, 64, LeadingZeroField(LocaleAnswer(m_lcidLocale, LOCALE_ITLZERO)));
  AppendText(m_szTimePattern, 64, m_szTimeSeparator, true);
  AppendPattern(m_szTimePattern, 64, L"%02d");

  std::wstring strClock = LocaleAnswer(m_lcidLocale, LOCALE_ITIME);
  if (strClock == L"0") m_nClock = 0;
  if (strClock == L"1") m_nClock = 1;

  // A given separator is used even when empty; only nullptr falls back to the user's locale.
  if (szDecimalSeparator != nullptr)
    AppendText(m_szDecimalSeparator, 8, szDecimalSeparator, false);
  else
    AppendText(m_szDecimalSeparator, 8, LocaleAnswer(GetUserDefaultLCID(), LOCALE_SDECIMAL).c_str(), false);
}

CDateAndTimeFormat::~CDateAndTimeFormat() = default;

std::wstring CDateAndTimeFormat::FormatDate(int nYear, int nMonth, int nDay) const {
  switch (m_nDateOrder) {
    case 0: return Formatted(m_szDatePattern, nMonth, nDay, nYear);
    case 1: return Formatted(m_szDatePattern, nDay, nMonth, nYear);
    case 2: return Formatted(m_szDatePattern, nYear, nMonth, nDay);
    default: return L"";
  }
}

std::wstring CDateAndTimeFormat::FormatTime(int nHour, int nMinute, int nSecond, int nMilliseconds,
                                            bool bWithMilliseconds) const {
  std::wstring strSeconds = m_szTimeSeparator + Formatted(L"%02d", nSecond, 0, 0);
  if (bWithMilliseconds) {
    std::wstring strMilliseconds = Formatted(L"%d", nMilliseconds, 0, 0);
    // Pads by hand to at least three digits: 5 becomes "005", while 1234 is left whole.
    if (strMilliseconds.size() < 3) strMilliseconds.insert(0, 3 - strMilliseconds.size(), L'0');
    strSeconds += m_szDecimalSeparator + strMilliseconds;
  }
  // The seconds part is finished text: only the hour and minutes of the
  // pattern are filled in.
  switch (m_nClock) {
    case 0: {
      // Noon and midnight read 12, not 0.
      int nTwelveHour = nHour % 12 == 0 ? 12 : nHour % 12;
      // AM or PM is decided by the original hour: 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
      return Formatted(m_szTimePattern, nTwelveHour, nMinute, 0) + strSeconds + (nHour < 12 ? L" AM" : L" PM");
    }
    case 1: return Formatted(m_szTimePattern, nHour, nMinute, 0) + strSeconds;
    default: return L"";
  }
}

std::wstring DateTextOfVariantTime(const CDateAndTimeFormat& format, DATE date) {
  SYSTEMTIME st;
  // The order of the tests matters: 0.0 would convert without an error, and st holds usable fields
  // only after a successful conversion.
  if (date == 0.0 || !VariantTimeToSystemTime(date, &st)) return L"";
  return format.FormatDate(st.wYear, st.wMonth, st.wDay);
}

std::wstring TimeTextOfVariantTime(const CDateAndTimeFormat& format, DATE date) {
  SYSTEMTIME st;
  if (date == 0.0 || !VariantTimeToSystemTime(date, &st)) return L"";
  return format.FormatTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, false);
}

std::wstring CurrentDateTimeText(const CDateAndTimeFormat& format) {
  SYSTEMTIME st;
  // One reading of the clock feeds both halves, so the date and the time cannot fall on different
  // sides of midnight.
  GetLocalTime(&st);
  return format.FormatDate(st.wYear, st.wMonth, st.wDay) + L" " +
         format.FormatTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, true);
}
