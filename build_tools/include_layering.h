// The layering of the source tree, checked over the include lines: a program
// folder includes only the folders below it, the platform only itself and the
// service's protocol half, a folder of the service only the ones below it, and
// the fakes only tests. The build runs it over src/ before compiling anything.
#pragma once

#include <map>
#include <string>
#include <vector>

/// The includes of one file that break the layering, one message each
/// ("src/jobs/x.h:3: includes app/y.h: jobs may not include app").
/// strPath is relative to the repository root; files outside src/ (the
/// end-to-end tests, the benchmarks) may include anything.
std::vector<std::string> FindLayeringViolations(const std::string& strPath, const std::string& strText);

/// The include cycles between the service's file pairs (x.h with x.cc), one
/// message each ("include cycle between file pairs: faxsvc/a/x -> faxsvc/a/y
/// -> faxsvc/a/x"): within a folder, too, a file includes only what is below
/// it. files maps each path relative to the root to its text.
std::vector<std::string> FindServiceIncludeCycles(const std::map<std::string, std::string>& files);

/// The violations of every source file under root/src (.h, .cc, .def, .inc);
/// nFiles gets how many files were read.
std::vector<std::string> FindTreeLayeringViolations(const std::string& strRoot, size_t& nFiles);
