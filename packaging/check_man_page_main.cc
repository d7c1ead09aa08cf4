// Fails the build when a manual page misses a name its program prints:
//   check_man_page zentar PAGE.scd USAGE_SCREEN_FILE
//   check_man_page faxsvc PAGE.scd FAXSVC_BINARY
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help_names.h"

namespace {

// Binary mode keeps the text byte for byte. Only a file that cannot be opened gives false, and
// strText is then left as it was; an empty file gives an empty text and true.
bool ReadFile(const std::string& strPath, std::string& strText) {
  std::ifstream file(strPath, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  strText = text.str();
  return true;
}

// Collects the standard output of the program, run through the shell. The output is appended, so
// strHelp must come in empty for the last test to show that something was printed. A non-zero exit
// status counts as a failure even if there was output.
bool ReadHelp(const std::string& strBinary, std::string& strHelp) {
  std::string strCommand = "'" + strBinary + "' --help";
  FILE* pPipe = popen(strCommand.c_str(), "r");
  if (pPipe == nullptr) return false;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pPipe)) > 0;) strHelp.append(buffer, n);
  return pclose(pPipe) == 0 && !strHelp.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 means that the check could not be made, 1 that the page lacks names, and 0 that it
  // has them all.
  if (argc != 4) {
    std::fprintf(stderr, "usage: check_man_page zentar PAGE USAGE_SCREEN | check_man_page faxsvc PAGE FAXSVC\n");
    return 2;
  }
  const std::string strProgram = argv[1], strPagePath = argv[2], strSource = argv[3];
  std::string strPage, strNamesSource;
  if (!ReadFile(strPagePath, strPage)) {
    std::fprintf(stderr, "check_man_page: cannot read %s\n", strPagePath.c_str());
    return 2;
  }
  std::vector<std::string> names;
  // Reading the source is part of each condition, so an unknown program name and a source that
  // cannot be read both end in the last branch.
  if (strProgram == "zentar" && ReadFile(strSource, strNamesSource)) {
    names = ZentarPageNames(strNamesSource);
  } else if (strProgram == "faxsvc" && ReadHelp(strSource, strNamesSource)) {
    names = FaxsvcPageNames(strNamesSource);
  } else {
    std::fprintf(stderr, "check_man_page: cannot read the names of %s from %s\n", strProgram.c_str(), strSource.c_str());
    return 2;
  }
  std::vector<std::string> missing = UnmentionedNames(strPage, names);
  if (missing.empty()) return 0;
  std::string strList;
  for (const std::string& strName : missing) strList += " " + strName;
  std::fprintf(stderr, "%s does not mention what %s prints:%s\n", strPagePath.c_str(), strProgram.c_str(), strList.c_str());
  return 1;
}
