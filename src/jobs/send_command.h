// The -op send flow: check the file and number, print the heading, submit.
#pragma once

#include "support/program_options.h"

void RunSendOperation(const ProgramOptions& options);
