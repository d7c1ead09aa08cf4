// Checks the include lines of every source file under src/ against the
// layering and fails with the broken ones, so that an upward include stops
// the build before anything compiles.
#include <cstdio>
#include <string>

#include "include_layering.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: include_layering_check SOURCE_DIR\n");
    return 2;
  }
  size_t nFiles = 0;
  const std::vector<std::string> violations = FindTreeLayeringViolations(argv[1], nFiles);
  for (const std::string& strViolation : violations) std::fprintf(stderr, "%s\n", strViolation.c_str());
  if (nFiles == 0) std::fprintf(stderr, "no sources under %s/src\n", argv[1]);
  return violations.empty() && nFiles != 0 ? 0 : 1;
}
