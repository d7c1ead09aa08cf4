// Reads back the IDs that earlier runs printed: incoming-job lines of a wait,
// job-ID lines of a send, and the rows of a status table.
#pragma once

#include <istream>

#include "support/program_options.h"

/// Reads the input to its end (or to the end of a status table), appends the
/// IDs found to ids and echoes what it recognised to the transcript.
void IdListInput(JobIdList& ids, std::istream& input);
