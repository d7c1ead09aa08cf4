// The -op restore_configuration flow: puts the devices and the outbox retry
// count back the way a saved -op query -devices -retries run shows them.
#pragma once

#include <iosfwd>

#include "support/program_options.h"

/// Reads the saved run from input (standard input in a run) to its end.
void RunRestoreConfigurationOperation(const ProgramOptions& options, std::istream& input);
