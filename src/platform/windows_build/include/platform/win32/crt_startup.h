// What the program's entry point asks of the C run time. On Windows the run
// time has done it all before the first static constructor runs.
#pragma once

#include <string>
#include <vector>

/// Nothing to do: the platform's run time starts a process as the program expects.
void RunCrtStartup();

/// The wide arguments of the process as the platform parsed its command line
/// (argc and argv, the run time's narrow ones, are not needed here).
std::vector<std::wstring> WideArguments(int argc, const char* const argv[]);
