/*
 * Starts a program under another uid by putting setpriv in front of its arguments; setpriv changes
 * the IDs and then executes the program in its own place, so the result's exit code and output are
 * the program's.
 */
#include "other_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

const char kSetpriv[] = "/usr/bin/setpriv";

}  // namespace

std::string OtherUserUnavailable() {
  if (geteuid() != 0) return "acting as another user needs root; the suite runs as user " + std::to_string(geteuid());
  if (access(kSetpriv, X_OK) != 0) return std::string(kSetpriv) + " is missing (util-linux); cannot act as another user";
  return "";
}

ProcessResult RunAsUser(uid_t nUid, const std::vector<std::string>& args, const std::string& strWorkDir,
                        const std::vector<std::string>& environment) {
  std::string strId = std::to_string(nUid);
  // The group list is cleared because root's supplementary groups would otherwise stay with the
  // new user. The "--" keeps setpriv from reading the program's own options.
  std::vector<std::string> argv = {kSetpriv, "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, strWorkDir, "", environment);
}

std::string CopyForOtherUsers(const std::string& strName, const std::string& strDirectory) {
  const std::string strBin = strDirectory + "/bin";
  std::error_code error;
  // An existing directory is no error here, so several binaries can be copied into one
  // strDirectory.
  std::filesystem::create_directory(strBin, error);
  // Set explicitly, since the umask may have taken bits away.
  if (error || chmod(strBin.c_str(), 0755) != 0) return "";
  const std::string strCopy = strBin + "/" + strName;
  std::filesystem::copy_file(BuiltBinary(strName), strCopy, std::filesystem::copy_options::overwrite_existing, error);
  if (error || chmod(strCopy.c_str(), 0755) != 0) return "";
  return strCopy;
}
