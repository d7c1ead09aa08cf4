/*
 * Derives the places of the service's socket, state and binary from the environment, the running
 * executable and the build's install directory, and checks directories and programs before they
 * are used. The private-directory checks gather file information in their own way and leave the
 * verdict to CheckPrivateInfo, so a path and an opened descriptor meet one rule.
 * EnsurePrivateDirectory creates first and checks afterwards, which puts an existing directory
 * through the same test as a new one. ServiceBinaryCandidates supplies the list that
 * FindServiceBinary searches, while CheckTrustedProgram judges a program by its owner and mode.
 * Failed checks explain themselves in strError.
 */
#include "service_protocol/service_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace service_protocol {

namespace {

// An unset variable and an empty one both give "", so callers move on to their next default in
// either case.
std::string Env(const char* szName) {
  const char* sz = std::getenv(szName);
  return sz != nullptr ? sz : "";
}

// The owner and mode rules of a private directory, for what lstat or fstat
// found; szOwnerAdvice follows the text for a directory of somebody else.
bool CheckPrivateInfo(const struct stat& info, const std::string& strPath, const char* szOwnerAdvice,
                      std::string& strError) {
  // After lstat a symbolic link ends here as well, because the information describes the link and
  // not its target.
  if (!S_ISDIR(info.st_mode)) {
    strError = strPath + " is not a directory";
    return false;
  }
  if (info.st_uid != getuid()) {
    strError = strPath + " belongs to " + UserText(info.st_uid) + ", not to " + UserText(getuid()) + szOwnerAdvice;
    return false;
  }
  // Mode 0750 leaves 050 under this mask and is refused; 0700 leaves 0 and passes.
  if ((info.st_mode & 077) != 0) {
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    strError = strPath + " has mode " + szMode + "; it must be accessible to its owner only (0700)";
    return false;
  }
  return true;
}

}  // namespace

std::string UserText(uid_t nUid) {
  std::string strText = "user " + std::to_string(nUid);
  passwd entry;
  passwd* pResult = nullptr;
  char szBuffer[4096];
  // A number without an entry gives success with a null result, so both are tested. A failed
  // lookup just leaves the number, and the name must be copied before szBuffer goes out of scope.
  if (getpwuid_r(nUid, &entry, szBuffer, sizeof szBuffer, &pResult) == 0 && pResult != nullptr &&
      pResult->pw_name != nullptr && pResult->pw_name[0] != '\0')
    strText += std::string(" (") + pResult->pw_name + ")";
  return strText;
}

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

std::string DirectoryOf(const std::string& strPath) {
  size_t nSlash = strPath.find_last_of('/');
  if (nSlash == std::string::npos) return ".";
  // The slash of "/c.sock" is the root itself; cutting before it would give an empty name.
  if (nSlash == 0) return "/";
  return strPath.substr(0, nSlash);
}

bool CheckPrivateDirectory(const std::string& strPath, std::string& strError) {
  struct stat info;
  if (lstat(strPath.c_str(), &info) != 0) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  return CheckPrivateInfo(info, strPath, "", strError);
}

bool CheckSocketDirectory(const std::string& strPath, std::string& strError) {
  struct stat info;
  if (lstat(strPath.c_str(), &info) != 0) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  // A directory of somebody else where this user's socket belongs was most
  // likely made to catch what this user sends; this user cannot fix it alone.
  return CheckPrivateInfo(info, strPath,
                          "; another user may have made it to intercept faxes: have it removed (its owner or root "
                          "can), or name a directory of your own with XDG_RUNTIME_DIR or ZENTAR_FAX_SERVICE",
                          strError);
}

CUniqueFd OpenPrivateDirectory(int nAtFd, const std::string& strName, const std::string& strShownPath,
                               std::string& strError) {
  CUniqueFd dir(openat(nAtFd, strName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.IsValid()) {
    // The open has already failed; fstatat only picks the clearer message and may overwrite errno,
    // so the first error is kept.
    int nErrno = errno;
    struct stat info;
    if (fstatat(nAtFd, strName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
      strError = strShownPath + " is a symbolic link; name the directory itself";
    else if (nErrno == ENOTDIR)
      strError = strShownPath + " is not a directory";
    else
      strError = strShownPath + ": " + std::strerror(nErrno);
    return CUniqueFd();
  }
  struct stat info;
  if (fstat(dir.Get(), &info) != 0) {
    strError = strShownPath + ": " + std::strerror(errno);
    return CUniqueFd();
  }
  if (!CheckPrivateInfo(info, strShownPath, "", strError)) return CUniqueFd();
  return dir;
}

bool EnsureDirectory(const std::string& strPath, std::string& strError) {
  if (strPath.empty()) {
    strError = "empty directory name";
    return false;
  }
  // Parents we create are private too; existing parents are left as they are.
  for (size_t nSlash = strPath.find('/', 1); nSlash != std::string::npos; nSlash = strPath.find('/', nSlash + 1)) {
    // For "/a/b/c" the search from index 1 passes over the root and gives "/a", then "/a/b"; the
    // full path is made after the loop.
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
  // EEXIST is also reported for a plain file, so the type decides here. stat follows links: a link
  // to a directory passes, though CheckPrivateDirectory would refuse it.
  struct stat info;
  if (stat(strPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    strError = strPath + " is not a directory";
    return false;
  }
  return true;
}

bool EnsurePrivateDirectory(const std::string& strPath, std::string& strError) {
  return EnsureDirectory(strPath, strError) && CheckSocketDirectory(strPath, strError);
}

namespace {

// The rule for a program and the directories it lies in.
bool CheckTrustedEntry(const std::string& strPath, const std::string& strWhat, std::string& strError) {
  // Follows links, so a directory reached through one is judged by its target's owner and mode.
  struct stat info;
  if (stat(strPath.c_str(), &info) != 0) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  // For root both comparisons are the same, which is why the message then names root alone.
  if (info.st_uid != getuid() && info.st_uid != 0) {
    strError = strWhat + " belongs to " + UserText(info.st_uid) + "; only a program of " +
               (getuid() == 0 ? std::string("root") : UserText(getuid()) + " or of root") + " is started";
    return false;
  }
  // Others may read and run the program: 0755 passes, while 0775 keeps the group's write bit and
  // is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    strError = "others may change " + strWhat + " (mode " + szMode + ")";
    return false;
  }
  return true;
}

}  // namespace

bool CheckTrustedProgram(const std::string& strPath, std::string& strResolved, std::string& strError) {
  // With a null buffer realpath allocates the result, which has to be freed here once it is
  // copied.
  char* szResolved = realpath(strPath.c_str(), nullptr);
  if (szResolved == nullptr) {
    strError = strPath + ": " + std::strerror(errno);
    return false;
  }
  strResolved = szResolved;
  std::free(szResolved);
  std::string strWhy;
  // Stops at the first failure, whose reason is in strWhy. If /usr/bin/faxsvc links to
  // /opt/fax/faxsvc, the checks take that target, then /opt/fax, then /usr/bin; the last is
  // skipped when both directories have the same name.
  bool bOk = CheckTrustedEntry(strResolved, "it", strWhy) &&
             CheckTrustedEntry(DirectoryOf(strResolved), "its directory " + DirectoryOf(strResolved), strWhy) &&
             (DirectoryOf(strPath) == DirectoryOf(strResolved) ||
              CheckTrustedEntry(DirectoryOf(strPath), "the directory " + DirectoryOf(strPath), strWhy));
  if (!bOk) strError = "refusing to start " + strPath + ": " + strWhy;
  return bOk;
}

std::string ExecutableDirectory() {
  char szPath[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  if (n <= 0) return ".";
  return DirectoryOf(std::string(szPath, static_cast<size_t>(n)));
}

std::vector<std::string> ServiceBinaryCandidates() {
  std::vector<std::string> candidates = {ExecutableDirectory() + "/faxsvc"};
  // A zentar copied or linked elsewhere still finds the installed service.
  std::string strInstalled = std::string(ZENTAR_INSTALL_BINDIR) + "/faxsvc";
  // Listing the same path twice would make FindServiceBinary name it twice in its error.
  if (strInstalled != candidates[0]) candidates.push_back(strInstalled);
  return candidates;
}

std::string FindServiceBinary(const std::vector<std::string>& candidates, std::string& strError) {
  std::string strMissing;
  for (const std::string& strCandidate : candidates) {
    if (access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
    int nErrno = errno;
    // Something that exists but cannot be run ends the search. A candidate that F_OK cannot reach
    // either is noted as missing, and the next one is tried.
    if (nErrno != ENOENT && access(strCandidate.c_str(), F_OK) == 0) {
      strError = strCandidate + ": " + std::strerror(nErrno);
      return "";
    }
    strMissing += (strMissing.empty() ? "" : ", nor ") + strCandidate + ": " + std::strerror(nErrno);
  }
  strError = strMissing.empty() ? "no place to look for faxsvc" : strMissing;
  return "";
}

}  // namespace service_protocol
