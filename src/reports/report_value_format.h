// How report values are rendered: dates in the user's locale, decimal job IDs
// re-read in the fax service's hexadecimal form.
#pragma once

#include <string>

/// "true" for any non-zero automation boolean, "false" for zero.
const char* ReportBooleanText(short nBoolean);

/// Date and time of an automation date in the user's default locale, joined
/// by one blank; a date of 0 gives the blank alone.
std::wstring ReportDateText(double date);

/// Reads an ID as a decimal number (any non-digit counts as 0 in its place,
/// wrapping modulo 2^64) and replaces it by the service's hexadecimal form:
/// the upper 32 bits with "%x", the lower with "%08x".
std::wstring& DecimalIdToHex(std::wstring& strId);
