// A count of the syncs the store makes: its own (the log, the image files)
// and SQLite's (a checkpoint syncs the log and the database), so that a
// benchmark can read what a workload cost in syncs without tracing the
// service, which slows it enough to change the figure.
#pragma once

#include <cstdint>

namespace faxsvc {

/// Syncs this process made so far.
uint64_t SyncCount();

/// fdatasync, fsync and syncfs, counted.
int CountedFdatasync(int fd);
int CountedFsync(int fd);
int CountedSyncfs(int fd);

/// The SQLite VFS the store opens its database with: the default one, its
/// syncs counted. Registered (not as the default) at the first call.
const char* CountingVfs();

}  // namespace faxsvc
