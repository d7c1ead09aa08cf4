// The -op status flow: a pass/fail table of every ID in every named folder,
// with the numbers of successes and failures.
#pragma once

#include "support/program_options.h"

void RunStatusOperation(const ProgramOptions& options);
