// The layering of the source tree, checked over the include lines: a program
// folder includes only the folders below it, the platform only itself and the
// service's protocol half, the daemon's files only the service, and the
// fakes only tests.
#pragma once

#include <string>
#include <vector>

/// The includes of one file that break the layering, one message each
/// ("src/jobs/x.h:3: includes app/y.h: jobs may not include app").
/// strPath is relative to the repository root; files outside src/ (the
/// end-to-end tests, the benchmarks) may include anything.
std::vector<std::string> FindLayeringViolations(const std::string& strPath, const std::string& strText);
