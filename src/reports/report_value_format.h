// How report values are rendered: texts in the thread's ANSI code page,
// numbers in decimal, dates in the user's locale, booleans as words, and
// decimal job IDs re-read in the fax service's hexadecimal form.
#pragma once

#include <string>

#include "platform/com/comdef.h"

/// "true" for any non-zero automation boolean, "false" for zero.
const char* ReportBooleanText(short nBoolean);

/// Date and time of an automation date in the user's default locale, joined
/// by one blank; a date of 0 gives the blank alone.
std::wstring ReportDateText(double date);

/// Reads an ID as a decimal number (any non-digit counts as 0 in its place,
/// wrapping modulo 2^64) and replaces it by the service's hexadecimal form:
/// the upper 32 bits with "%x", the lower with "%08x".
std::wstring& DecimalIdToHex(std::wstring& strId);

// One report line: its label, its value, then szEnd (the outgoing reports
// begin each label with a line feed, the incoming ones end each line with
// one). The value is an argument, so it is read from the fax service before
// anything of its line is printed: a failing read leaves only whole lines.
void PrintReportText(const char* szLabel, const wchar_t* szValue, const char* szEnd = "");
void PrintReportText(const char* szLabel, const std::wstring& strValue, const char* szEnd = "");
void PrintReportNumber(const char* szLabel, LONG lValue, const char* szEnd = "");
void PrintReportDate(const char* szLabel, DATE date, const char* szEnd = "");
void PrintReportBoolean(const char* szLabel, VARIANT_BOOL bValue, const char* szEnd = "");
