/*
 * Puts a setpriv command line in front of the given command and hands it to RunProcess, so only
 * the child changes user while the test process stays root.
 */
#include "other_user.h"

#include <unistd.h>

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
  // The "--" ends setpriv's own options, so args reach the command untouched.
  std::vector<std::string> argv = {kSetpriv, "--reuid=" + strId, "--regid=" + strId, "--clear-groups", "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, strWorkDir, "", environment);
}
