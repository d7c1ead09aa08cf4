// One line of standard input as the program's readers (the ID list and the
// saved configuration) examine it.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

/// A line holds at most this many characters: the readers' line buffer has
/// room for them and the terminator.
inline constexpr size_t kInputLineLimit = 127;

/// Reads one line and gives it as wide text in the thread's ANSI code page:
/// without its line end (a line feed, or the carriage return and line feed
/// of a saved copy of redirected output), ending at its first NUL as the
/// zero-terminated text in a line buffer does, and cut at kInputLineLimit
/// characters, the rest of a longer line dropped. *pbCut, when given, tells
/// whether the text was cut. False, with an empty line, when nothing could
/// be read (the end of the input or a failed stream).
bool ReadInputLine(std::istream& input, std::wstring& strLine, bool* pbCut = nullptr);
