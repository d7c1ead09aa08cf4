#include "installed_files.h"

#include <algorithm>
#include <filesystem>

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
  for (auto it = std::filesystem::recursive_directory_iterator(strRoot, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (it->is_directory() && !it->is_symlink()) continue;
    files.push_back(it->path().string().substr(strRoot.size()));
  }
  std::sort(files.begin(), files.end());
  return files;
}
