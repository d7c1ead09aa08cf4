// The -op send flow: check the file and number, print the heading, submit.
#pragma once

#include "app/program_options.h"

void RunSendOperation(const ProgramOptions& options);
