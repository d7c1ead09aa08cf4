// Conversions between the program's wide texts and the narrow texts of the
// console and the command line, over the platform's code page functions.
#pragma once

#include <string>

/// Wide text in the thread's ANSI code page; a character the code page lacks
/// becomes "?". Embedded nulls are kept.
std::string WideToAnsi(const std::wstring& strWide);
/// Text in the thread's ANSI code page as wide text; an invalid byte becomes U+FFFD.
std::wstring AnsiToWide(const std::string& strAnsi);

/// The UTF-16 code units of a wide text, the transcript file's encoding.
/// wchar_t is UTF-16 on Windows and UTF-32 elsewhere: a value that is no
/// character (a lone surrogate, beyond U+10FFFF) becomes U+FFFD in the latter.
std::u16string WideToUtf16(const std::wstring& strWide);
