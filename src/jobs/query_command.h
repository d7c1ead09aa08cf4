// The -op query flow: the fax devices, the outbox retries, or else the
// folder check of the named folders.
#pragma once

#include "support/program_options.h"

void RunQueryOperation(const ProgramOptions& options);

/// The folder check: "\nCheck a queue:" and the report of every ID in every
/// folder, or the Inbox listing when there are no IDs.
void RunFolderCheck(const ProgramOptions& options);
