// The -op conf flow: set the receive mode, send permission and TSID of the
// device that -device selects, or of every device, and print what was set.
#pragma once

#include "support/program_options.h"

void RunConfOperation(const ProgramOptions& options);
