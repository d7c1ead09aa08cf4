/*
 * Opens names in a fresh directory through OpenFollowingTrustedLinks and checks both the outcome
 * and what happened to the files behind the links. Each row of the table lists the links to make,
 * their owners, the name to open and the contents expected afterwards. The test body lays out the
 * files, then the links, opens the name for appending, writes "new" if the open succeeded and
 * compares the files. Checking the files as well as errno shows that a refused open neither wrote
 * nor created anything.
 */
#include "platform/win32/link_policy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "other_user.h"
#include "process_runner.h"

namespace {

// Owners relative to the running process; UidOf turns them into user ids when the test runs.
enum Owner { kSelf, kRoot, kOther };

// szName is a path below the test directory. szText is stored in the link as it stands, so a
// relative text counts from the link's own directory: "../file" in sub/l means file beside sub.
struct Link {
  const char* szName;
  const char* szText;
  Owner eOwner;
};

struct Case {
  const char* szWhat;
  std::vector<Link> links;
  const char* szOpened;
  int nErrno;  // 0: opened
  /// Each file's bytes after "new" was appended through the opened name;
  /// "-" for a file that must not exist.
  std::map<std::string, std::string> after;
};

// Each directory starts with "old" in file and an empty directory sub.
const Case kCases[] = {
    {"own link is followed", {{"l", "file", kSelf}}, "l", 0, {{"file", "oldnew"}}},
    {"root's link is followed", {{"l", "file", kRoot}}, "l", 0, {{"file", "oldnew"}}},
    {"another's link is refused", {{"l", "file", kOther}}, "l", EACCES, {{"file", "old"}}},
    {"another's dangling link creates nothing", {{"l", "made", kOther}}, "l", EACCES, {{"made", "-"}}},
    {"another's link behind an own one is refused",
     {{"l", "m", kSelf}, {"m", "file", kOther}}, "l", EACCES, {{"file", "old"}}},
    {"own link behind another's is refused", {{"l", "m", kOther}, {"m", "file", kSelf}}, "l", EACCES,
     {{"file", "old"}}},
    {"chain of own links is followed", {{"l", "m", kSelf}, {"m", "file", kSelf}}, "l", 0, {{"file", "oldnew"}}},
    {"own dangling link creates its target", {{"l", "made", kSelf}}, "l", 0, {{"made", "new"}}},
    {"relative text is read from the link's directory", {{"sub/l", "../file", kSelf}}, "sub/l", 0,
     {{"file", "oldnew"}}},
    {"another's link in a named directory is refused", {{"sub/l", "../file", kOther}}, "sub/l", EACCES,
     {{"file", "old"}}},
    {"link to itself ends", {{"l", "l", kSelf}}, "l", ELOOP, {{"file", "old"}}},
    {"plain file is opened", {}, "file", 0, {{"file", "oldnew"}}},
};

// googletest finds this by the type of its argument and uses it to print the parameter; otherwise
// a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* pOut) { *pOut << c.szWhat; }

class LinkPolicyTest : public testing::TestWithParam<Case> {
 protected:
  // When the tests run as root, kSelf and kRoot both give 0.
  static uid_t UidOf(Owner eOwner) { return eOwner == kSelf ? geteuid() : eOwner == kRoot ? 0 : kAttackerUid; }

  // googletest builds a new fixture for every case, so each row starts in a directory of its own.
  CTempDir m_dir;
};

TEST_P(LinkPolicyTest, FollowsOnlyLinksOfTrustedOwners) {
  const Case& c = GetParam();
  for (const Link& link : c.links) {
    // Only root can give a link to another owner; as root, the own links are root's too.
    if (UidOf(link.eOwner) != geteuid() && geteuid() != 0) GTEST_SKIP() << "giving a link away needs root";
  }
  WriteFileBytes(m_dir.File("file"), "old");
  ASSERT_EQ(0, mkdir(m_dir.File("sub").c_str(), 0700));
  for (const Link& link : c.links) {
    std::string strLink = m_dir.File(link.szName);
    // A link may be made before its target exists, so the rows can list a chain from its first
    // link on and can leave a target out.
    ASSERT_EQ(0, symlink(link.szText, strLink.c_str())) << link.szName;
    // lchown gives away the link and not the file it points to; following the link here would
    // leave its owner unchanged.
    ASSERT_EQ(0, lchown(strLink.c_str(), UidOf(link.eOwner), static_cast<gid_t>(-1))) << link.szName;
  }

  errno = 0;
  // O_CREAT matters for the dangling links, whose target would be made if the link were followed.
  // O_APPEND turns "old" into "oldnew" instead of overwriting it.
  int fd = link_policy::OpenFollowingTrustedLinks(m_dir.File(c.szOpened).c_str(),
                                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (c.nErrno == 0) {
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(3, write(fd, "new", 3));
    close(fd);
  } else {
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(c.nErrno, errno) << std::strerror(errno);
  }
  for (const auto& [strName, strBytes] : c.after) {
    struct stat st;
    if (strBytes == "-") {
      // lstat fails only if nothing at all has the name; stat would also fail for a dangling link.
      EXPECT_NE(0, lstat(m_dir.File(strName).c_str(), &st)) << strName;
    } else {
      EXPECT_EQ(strBytes, ReadFileBytes(m_dir.File(strName))) << strName;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkPolicyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Test names may hold only letters and digits here, so "root's link is
                           // followed" becomes "rootslinkisfollowed". Two rows must still differ
                           // once blanks and signs are dropped.
                           std::string strName;
                           for (const char* p = info.param.szWhat; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) strName += *p;
                           return strName;
                         });

TEST(LinkPolicyOwnerTest, OnlyTheProcesssUserAndRootAreTrusted) {
  EXPECT_TRUE(link_policy::IsTrustedLinkOwner(geteuid()));
  EXPECT_TRUE(link_policy::IsTrustedLinkOwner(0));
  EXPECT_FALSE(link_policy::IsTrustedLinkOwner(kAttackerUid));
}

}  // namespace
