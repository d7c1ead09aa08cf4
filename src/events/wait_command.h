// The -op wait flow: wait for the fax server's events as the command line
// asks (job IDs, counted event kinds, or ping-pong) and give the wait's result.
#pragma once

#include "support/program_options.h"

int RunWaitOperation(const ProgramOptions& options);
