// The processes the benches run and measure: started with their output into
// a file, waited for, and their CPU time read from /proc.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

/// Starts the program (args[0], a path) with the extra environment entries
/// ("NAME=value"), its input /dev/null and its output into strOutput.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
            const std::string& strOutput = "/dev/null");
/// Its exit code, 128 + the signal that ended it.
int WaitFor(pid_t pid);
/// User and system time of a process so far, in seconds.
double CpuSeconds(pid_t pid);
