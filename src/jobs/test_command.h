// The -op test flow: check that the device -device names exists.
#pragma once

#include "support/program_options.h"

void RunTestOperation(const ProgramOptions& options);
