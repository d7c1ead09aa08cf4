// The layer's own conversions of its wide texts, for the stand-in's files
// only: the program converts through the code page functions itself.
#pragma once

#include <string>

namespace layer_text {

/// In the thread's ANSI code page (characters it lacks become "?"), and back
/// (invalid bytes become U+FFFD).
std::string WideToAnsi(const std::wstring& strWide);
std::wstring AnsiToWide(const std::string& strAnsi);

/// Text the system keeps as bytes (arguments, file names, the current
/// directory), which the platform hands over as wide text whatever the code
/// page. The bytes are read as UTF-8 whatever the locale, and each byte
/// outside valid UTF-8 becomes the lone surrogate U+DC80 to U+DCFF, so that
/// every name maps back to the very bytes it came from. On the way back, a
/// surrogate that stands for no byte, or a value beyond U+10FFFF, is U+FFFD.
std::wstring SystemBytesToWide(const std::string& strBytes);
std::string WideToSystemBytes(const std::wstring& strWide);

}  // namespace layer_text
