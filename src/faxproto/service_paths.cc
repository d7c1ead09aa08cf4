/*
 * Decides where the service's socket, state and binary are, and prepares the directories for them.
 * Paths come from environment variables first, with fallbacks built from the user ID or the home
 * directory. EnsurePrivateDirectory first creates a directory and then checks its type, owner and
 * mode, since one that existed before may belong to someone else. Failures come back as false or
 * an empty string, with the reason in strError.
 */
#include "faxproto/service_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace faxservice {

namespace {

// An unset variable and an empty one give the same result, so callers test only for empty.
std::string Env(const char* szName) {
  const char* sz = std::getenv(szName);
  return sz != nullptr ? sz : "";
}

}  // namespace

// The explicit variable is taken as the full socket path; the runtime directory only as a base.
// The last fallback has the user ID in its name because /tmp is shared by all users.
std::string DefaultSocketPath() {
  std::string strExplicit = Env("ZENTAR_FAX_SERVICE");
  if (!strExplicit.empty()) return strExplicit;
  std::string strRuntime = Env("XDG_RUNTIME_DIR");
  if (!strRuntime.empty()) return strRuntime + "/zentar-fax/faxsvc.sock";
  return "/tmp/zentar-fax-" + std::to_string(getuid()) + "/faxsvc.sock";
}

std::string DefaultStateDirectory() {
  std::string strState = Env("XDG_STATE_HOME");
  if (!strState.empty()) return strState + "/zentar-fax";
  return Env("HOME") + "/.local/state/zentar-fax";
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string DirectoryOf(const std::string& strPath) {
  size_t nSlash = strPath.find_last_of('/');
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return "/";
  return strPath.substr(0, nSlash);
}

bool CheckPrivateDirectory(const std::string& strPath, std::string& strError) {
  struct stat info;
  // lstat does not follow a symbolic link, so a link to a directory is refused here as not being a
  // directory.
  if (lstat(strPath.c_str(), &info) != 0) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    strError = strPath + " is not a directory";
    return false;
  }
  if (info.st_uid != getuid()) {
    strError = strPath + " belongs to user " + std::to_string(info.st_uid) + ", not to this user";
    return false;
  }
  // The mask covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
  if ((info.st_mode & 077) != 0) {
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    strError = strPath + " has mode " + szMode + "; it must be accessible to its owner only (0700)";
    return false;
  }
  return true;
}

// Works like mkdir -p. For "/a/b/c" the loop makes "/a" and "/a/b", starting its search after the
// leading slash, and the last mkdir makes the full path. EEXIST is accepted at each step, so
// repeated calls succeed.
bool EnsureDirectory(const std::string& strPath, std::string& strError) {
  if (strPath.empty()) {
    strError = "empty directory name";
    return false;
  }
  // Parents we create are private too; existing parents are left as they are.
  for (size_t nSlash = strPath.find('/', 1); nSlash != std::string::npos; nSlash = strPath.find('/', nSlash + 1)) {
    std::string strParent = strPath.substr(0, nSlash);
    if (mkdir(strParent.c_str(), 0700) != 0 && errno != EEXIST) {
      strError = strParent + ": " + std::strerror(errno);
      return false;
    }
  }
  if (mkdir(strPath.c_str(), 0700) != 0 && errno != EEXIST) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  // EEXIST also comes for a plain file, so the type is checked; stat follows links, and a link to
  // a directory passes here.
  if (stat(strPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    strError = strPath + " is not a directory";
    return false;
  }
  return true;
}

bool EnsurePrivateDirectory(const std::string& strPath, std::string& strError) {
  return EnsureDirectory(strPath, strError) && CheckPrivateDirectory(strPath, strError);
}

std::string ExecutableDirectory() {
  char szPath[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  if (n <= 0) return ".";
  return DirectoryOf(std::string(szPath, static_cast<size_t>(n)));
}

std::vector<std::string> ServiceBinaryCandidates() {
  std::vector<std::string> candidates = {ExecutableDirectory() + "/faxsvc"};
  // A zentar copied or linked elsewhere still finds the installed service.
  std::string strInstalled = std::string(ZENTAR_INSTALL_BINDIR) + "/faxsvc";
  if (strInstalled != candidates[0]) candidates.push_back(strInstalled);
  return candidates;
}

std::string FindServiceBinary(const std::vector<std::string>& candidates, std::string& strError) {
  std::string strMissing;
  for (const std::string& strCandidate : candidates) {
    if (access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
    int nErrno = errno;
    // Only a candidate that is absent lets the search go on. One that exists but cannot be
    // executed ends it with that error, so that a broken installation is not hidden by a later
    // candidate.
    if (nErrno != ENOENT && access(strCandidate.c_str(), F_OK) == 0) {
      strError = strCandidate + ": " + std::strerror(nErrno);
      return "";
    }
    strMissing += (strMissing.empty() ? "" : ", nor ") + strCandidate + ": " + std::strerror(nErrno);
  }
  strError = strMissing.empty() ? "no place to look for faxsvc" : strMissing;
  return "";
}

}  // namespace faxservice
