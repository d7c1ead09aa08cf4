// The main command handler: start-up checks, banner, parsing, the operations
// in command-line order, and the one place where errors end.
#pragma once

/// Runs one command line; returns the process exit code (-1, 0, 1 or the
/// result of the last wait).
int _tmain(int argc, const wchar_t* const argv[]);
