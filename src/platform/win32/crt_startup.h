// What the platform's C run time has done for a console program before its
// first static constructor runs and its wide entry point is called.
#pragma once

#include <string>
#include <vector>

/// Makes the process start as one does on the platform: each of the standard
/// descriptors 0, 1 and 2 that is closed is opened on /dev/null, so that no
/// file the program opens later becomes its standard output; and a write to a
/// pipe whose reader has gone fails with an error instead of ending the
/// process with SIGPIPE. Call it before anything opens a file.
void RunCrtStartup();

/// The arguments of main as the wide arguments the platform hands to a wide
/// entry point: every byte of every argument survives (see SystemBytesToWide).
std::vector<std::wstring> WideArguments(int argc, const char* const argv[]);
