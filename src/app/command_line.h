// The command-line grammar: turns the arguments into ProgramOptions.
#pragma once

#include <istream>

#include "support/program_options.h"

enum class ParseOutcome {
  Parsed,
  /// A help option was met; nothing after it was parsed.
  HelpRequested,
};

/// Parses argv[1..argc-1] into options. Bad options throw CException*. -cin
/// reads ID lines from idInput at the moment it is met.
ParseOutcome ParseCommandLine(int argc, const wchar_t* const argv[], ProgramOptions& options,
                              std::istream& idInput);

/// The leading decimal integer of a text (optional sign, leading blanks
/// skipped, 0 when there is none), saturated to the 32-bit range.
int LeadingDecimalInteger(const std::wstring& strText);
