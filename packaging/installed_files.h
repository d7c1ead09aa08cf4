// Test support: what an installation of zentar holds, what a directory tree
// that one was put into actually holds, and what its binaries carry.
#pragma once

#include <string>
#include <vector>

/// Every file an installation puts down, as absolute paths under the
/// configured prefix, sorted.
std::vector<std::string> ExpectedInstalledFiles();

/// The files and links below strRoot, as absolute paths with strRoot taken
/// off ("/usr/local/bin/zentar"), sorted.
std::vector<std::string> FilesUnder(const std::string& strRoot);

/// The same list for an installation under another prefix ("/usr" for the
/// package): the configured prefix at the head of each path replaced.
std::vector<std::string> ExpectedInstalledFilesUnder(const std::string& strPrefix);

/// The full path of a program found in $PATH, "" when there is none.
std::string FindInPath(const std::string& strName);

/// The names of an ELF file's sections (".text", ".comment"), as readelf
/// lists them; empty when readelf cannot read it.
std::vector<std::string> ElfSections(const std::string& strPath);
