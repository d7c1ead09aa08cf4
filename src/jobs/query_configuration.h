// The sub-steps of -op query that print the fax server's configuration: the
// device report or list, and the outbox retry count. Redirected to a file,
// `-op query -devices -retries` is the saved configuration that the restore
// reads back.
#pragma once

#include "support/program_options.h"

/// With -devices the device report, with -devicesList the numbered device
/// list; true when it ran. No devices at all is an error.
bool QueryFaxDevices(const ProgramOptions& options);
/// With -retries, whatever its value, the outbox configuration block; true
/// when it ran.
bool QueryOutboxRetries(const ProgramOptions& options);
/// Both sub-steps, devices first; true when either ran, and then the query
/// checks no folder.
bool QueryFaxServerConfiguration(const ProgramOptions& options);
