/*
 * Turns values into report text and writes label, value and end to the transcript. Dates go
 * through the text printer and so share its ANSI conversion, while numbers and booleans are
 * written directly.
 */
#include "reports/report_value_format.h"

#include <cstdint>
#include <cwchar>

#include "support/date_and_time_format.h"
#include "support/my_file.h"
#include "support/ansi_text.h"

const char* ReportBooleanText(short nBoolean) { return nBoolean != 0 ? "true" : "false"; }

std::wstring ReportDateText(double date) {
  // A new formatter per date, so a report follows the locale as it is now.
  CDateAndTimeFormat format(0, nullptr);
  return DateTextOfVariantTime(format, date) + L" " + TimeTextOfVariantTime(format, date);
}

std::wstring& DecimalIdToHex(std::wstring& strId) {
  uint64_t ullValue = 0;
  uint64_t ullWeight = 1;
  // Runs from the last character, so the weights are 1, 10, 100 and so on. The weight grows for a
  // non-digit too: "12a4" gives 4 + 0 + 200 + 1000 = 1204, hexadecimal 4b4.
  for (auto it = strId.rbegin(); it != strId.rend(); ++it) {
    uint64_t ullDigit = (*it >= L'0' && *it <= L'9') ? static_cast<uint64_t>(*it - L'0') : 0;
    ullValue += ullDigit * ullWeight;
    ullWeight *= 10;
  }
  wchar_t szHex[32];
  // Padding keeps the zeros of the lower half: 4294967296 splits into 1 and 0 and gives
  // "100000000". At most 16 digits and the terminator are written.
  std::swprintf(szHex, 32, L"%x%08x", static_cast<unsigned>(ullValue >> 32),
                static_cast<unsigned>(ullValue & 0xFFFFFFFFu));
  strId = szHex;
  return strId;
}

void PrintReportText(const char* szLabel, const wchar_t* szValue, const char* szEnd) {
  Transcript() << szLabel << WideToAnsi(szValue != nullptr ? szValue : L"") << szEnd;
}

void PrintReportText(const char* szLabel, const std::wstring& strValue, const char* szEnd) {
  Transcript() << szLabel << WideToAnsi(strValue) << szEnd;
}

void PrintReportNumber(const char* szLabel, LONG lValue, const char* szEnd) {
  Transcript() << szLabel << static_cast<int>(lValue) << szEnd;
}

void PrintReportDate(const char* szLabel, DATE date, const char* szEnd) {
  PrintReportText(szLabel, ReportDateText(date), szEnd);
}

void PrintReportBoolean(const char* szLabel, VARIANT_BOOL bValue, const char* szEnd) {
  Transcript() << szLabel << ReportBooleanText(bValue) << szEnd;
}
