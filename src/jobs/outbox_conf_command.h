// The -op outboxConf flow: set the outbox retry count that -retries gives.
#pragma once

#include "support/program_options.h"

void RunOutboxConfOperation(const ProgramOptions& options);
