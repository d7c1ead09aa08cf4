/*
 * Works out which files an installation should put down and lists which ones a directory tree
 * holds. Both come out in plain string order, so a caller can compare the two lists directly.
 * Apart from that, it searches PATH for a program, and uses this to run readelf and pick the
 * section names out of its table.
 */
#include "installed_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "process_runner.h"

std::vector<std::string> ExpectedInstalledFiles() {
  const std::string strBin = ZENTAR_INSTALL_BINDIR, strData = ZENTAR_INSTALL_FULL_DATADIR,
                    strDoc = ZENTAR_INSTALL_FULL_DOCDIR, strMan = ZENTAR_INSTALL_FULL_MANDIR,
                    strUnits = ZENTAR_INSTALL_FULL_UNITDIR;
  std::vector<std::string> files = {
      strBin + "/faxsvc",
      strBin + "/zentar",
      strData + "/zentar/sample.tif",
      strData + "/bash-completion/completions/faxsvc",
      strData + "/bash-completion/completions/zentar",
      strDoc + "/README.md",
      strDoc + "/changelog.gz",
      strDoc + "/copyright",
      strDoc + "/faxsvc.md",
      strDoc + "/protocol.md",
      strMan + "/man1/faxsvc.1.gz",
      strMan + "/man1/zentar.1.gz",
      strUnits + "/faxsvc.service",
      strUnits + "/faxsvc.socket",
  };
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FilesUnder(const std::string& strRoot) {
  std::vector<std::string> files;
  std::error_code error;
  // A missing strRoot sets error and gives the end iterator, so the result is an empty list and
  // not an exception.
  for (auto it = std::filesystem::recursive_directory_iterator(strRoot, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    // is_directory() follows links, so without the second test a link to a directory would be left
    // out of the list.
    if (it->is_directory() && !it->is_symlink()) continue;
    // Needs strRoot without a trailing slash: "/tmp/r" turns "/tmp/r/usr/x" into "/usr/x", while
    // "/tmp/r/" would take the leading slash too.
    files.push_back(it->path().string().substr(strRoot.size()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ExpectedInstalledFilesUnder(const std::string& strPrefix) {
  const std::string strConfigured = ZENTAR_INSTALL_PREFIX;
  std::vector<std::string> files;
  // The added slash keeps a configured "/usr" from matching "/usrlocal/x". Paths outside the
  // prefix stay as they are.
  for (const std::string& strFile : ExpectedInstalledFiles())
    files.push_back(strFile.rfind(strConfigured + "/", 0) == 0 ? strPrefix + strFile.substr(strConfigured.size()) : strFile);
  // Only some heads were replaced, so the earlier order may no longer hold.
  std::sort(files.begin(), files.end());
  return files;
}

std::string FindInPath(const std::string& strName) {
  const char* szPath = std::getenv("PATH");
  std::string strPath = szPath != nullptr ? szPath : "/usr/bin:/bin";
  size_t nStart = 0;
  for (;;) {
    size_t nEnd = strPath.find(':', nStart);
    // For "/usr/bin:/bin" the first pass takes substr(0, 8). In the last one nEnd is npos, and
    // substr cuts the huge count down to the rest, "/bin".
    std::string strCandidate = strPath.substr(nStart, nEnd - nStart) + "/" + strName;
    if (access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
    if (nEnd == std::string::npos) return "";
    nStart = nEnd + 1;
  }
}

std::vector<std::string> ElfSections(const std::string& strPath) {
  std::vector<std::string> sections;
  std::string strReadelf = FindInPath("readelf");
  if (strReadelf.empty()) return sections;
  // "  [ 1] .interp  PROGBITS ...": the name follows the bracketed number.
  ProcessResult result = RunProcess({strReadelf, "-S", "-W", strPath}, "/", "", {"LC_ALL=C"});
  if (result.nExitCode != 0) return sections;
  std::istringstream lines(result.strStdout);
  for (std::string strLine; std::getline(lines, strLine);) {
    size_t nClose = strLine.find(']');
    if (strLine.find("  [") != 0 || nClose == std::string::npos) continue;
    std::istringstream rest(strLine.substr(nClose + 1));
    std::string strName;
    // The heading row "[Nr] Name" has the shape of a section row and has to be dropped by its
    // word.
    if (rest >> strName && strName != "Name") sections.push_back(strName);
  }
  return sections;
}
