// Acting as another user in security tests: the suite runs as root and
// drops to another user with setpriv for what that user does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process_runner.h"

/// Users without a name that no real account is likely to have.
inline constexpr uid_t kAttackerUid = 64101;
inline constexpr uid_t kVictimUid = 64102;

/// Empty when the tests can act as another user; else why they cannot.
std::string OtherUserUnavailable();

/// Runs args as the user nUid (group nUid, no other groups) in strWorkDir.
ProcessResult RunAsUser(uid_t nUid, const std::vector<std::string>& args, const std::string& strWorkDir,
                        const std::vector<std::string>& environment = {});

/// A copy of the built binary strName (zentar, faxsvc) in strDirectory/bin,
/// a directory every user may enter: the clone, and so the build, may live
/// where only its owner may (a directory of mode 0700), and another user
/// could not run the binary there. strDirectory must let others through
/// (0711). Returns the copy's path; "" when it could not be made.
std::string CopyForOtherUsers(const std::string& strName, const std::string& strDirectory);

/// Skips the test with the reason when no other user can be acted as.
#define SKIP_WITHOUT_OTHER_USER()                                       \
  do {                                                                  \
    std::string strWhyNot = OtherUserUnavailable();                     \
    if (!strWhyNot.empty()) GTEST_SKIP() << strWhyNot;                  \
  } while (false)
