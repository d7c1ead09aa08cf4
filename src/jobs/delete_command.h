// The -op delete flow: which folders an ID is looked for in, or which
// folders are emptied, and in which order.
#pragma once

#include "support/program_options.h"

/// With IDs, removes each from the first folder that holds it: of the -queue
/// folders in their order, else of Sent Items, Outbox, Incoming, Inbox; an
/// empty ID is passed over.
/// Without IDs, empties the -queue folders, else all four from the Outbox to
/// the Inbox.
void RunDeleteOperation(const ProgramOptions& options);
