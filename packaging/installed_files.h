// Test support: what an installation of zentar holds, and what a directory
// tree that one was put into actually holds.
#pragma once

#include <string>
#include <vector>

/// Every file an installation puts down, as absolute paths under the
/// configured prefix, sorted.
std::vector<std::string> ExpectedInstalledFiles();

/// The files and links below strRoot, as absolute paths with strRoot taken
/// off ("/usr/local/bin/zentar"), sorted.
std::vector<std::string> FilesUnder(const std::string& strRoot);
