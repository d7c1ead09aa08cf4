// Runs one operation of the command line through its flow.
#pragma once

#include "support/program_options.h"

/// Runs the flow of eOperation; a wait stores its result in nResult.
/// Failures are thrown (CException*, _com_error).
void RunOperation(Operation eOperation, const ProgramOptions& options, int& nResult);
