// The fax service and zentar against another user on the same machine: the
// suite runs as root, as the victims in the reports did, and acts as the
// other user through setpriv. Each case is a way in that must stay shut.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "service_protocol/service_paths.h"
#include "faxsvc_process.h"
#include "other_user.h"
#include "process_runner.h"

using namespace service_protocol;

namespace {

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A place both users reach, as /tmp is: open to all, sticky.
    ASSERT_EQ(0, chmod(m_dir.Path().c_str(), 0711));
    m_strShared = m_dir.File("shared");
    ASSERT_EQ(0, mkdir(m_strShared.c_str(), 0700));
    ASSERT_EQ(0, chmod(m_strShared.c_str(), 01777));
    m_strVictim = m_dir.File("victim");
    WriteFileBytes(m_strVictim, "precious\n");
  }

  ProcessResult Attacker(const std::string& strScript) {
    ProcessResult result = RunAsUser(kAttackerUid, {"/bin/sh", "-ec", strScript}, m_strShared);
    EXPECT_EQ(0, result.nExitCode) << strScript << ": " << result.strStderr;
    return result;
  }
  // What a service on the state directory wrote before it gave up; a
  // service that started instead is stopped and fails the test.
  std::string StartError(const std::string& strState) {
    CFaxsvcProcess service;
    service.SetStateDirectory(strState);
    EXPECT_FALSE(service.Start()) << "the service started on " << strState;
    return service.StartError();
  }

  CTempDir m_dir;
  std::string m_strShared;
  std::string m_strVictim;
};

TEST_F(SecurityTest, AStateDirectoryAnotherUserMadeOrCanWriteIsRefused) {
  SKIP_WITHOUT_OTHER_USER();
  // The attacker's own state directory, with links where images would go.
  Attacker("mkdir -m 0777 theirs theirs/images; for i in 1 2 3 4 5 6 7 8; do ln -s " + m_strVictim +
           " theirs/images/.tmp-$i; done; ln -s " + m_strVictim + " theirs/faxsvc.db");
  EXPECT_EQ("faxsvc: state directory " + m_strShared + "/theirs belongs to " + UserText(kAttackerUid) + ", not to " +
                UserText(getuid()) + "\n",
            StartError(m_strShared + "/theirs"));

  // A state directory of root's that others may write, and images the attacker made in it.
  std::string strOpen = m_strShared + "/open";
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0700));
  ASSERT_EQ(0, chmod(strOpen.c_str(), 0777));
  EXPECT_EQ("faxsvc: state directory " + strOpen + " has mode 0777; it must be accessible to its owner only (0700)\n",
            StartError(strOpen));
  Attacker("mkdir -m 0777 open/images");
  ASSERT_EQ(0, chmod(strOpen.c_str(), 0700));
  EXPECT_EQ("faxsvc: image directory " + strOpen + "/images belongs to " + UserText(kAttackerUid) + ", not to " +
                UserText(getuid()) + "\n",
            StartError(strOpen));

  // A link the attacker planted in place of a state directory.
  Attacker("mkdir -m 0700 target; ln -s target link");
  EXPECT_EQ("faxsvc: state directory " + m_strShared + "/link is a symbolic link; name the directory itself\n",
            StartError(m_strShared + "/link"));
  EXPECT_EQ("precious\n", ReadFileBytes(m_strVictim));
}

TEST_F(SecurityTest, ASocketDirectoryAnotherUserTookIsNamedWithItsOwnerAndWhatToDo) {
  SKIP_WITHOUT_OTHER_USER();
  // The fallback when XDG_RUNTIME_DIR is unset is a name in /tmp that any
  // user can take first; the victim runs zentar as an ordinary user.
  const std::string strSquatted = "/tmp/zentar-fax-" + std::to_string(kVictimUid);
  std::filesystem::remove_all(strSquatted);
  ProcessResult made = RunAsUser(kAttackerUid, {"/bin/mkdir", "-m", "0700", strSquatted}, "/");
  ASSERT_EQ(0, made.nExitCode) << made.strStderr;
  const std::string strZentar = CopyForOtherUsers("zentar", m_dir.Path());
  ASSERT_NE("", strZentar);
  std::string strWork = m_dir.File("work");
  ASSERT_EQ(0, mkdir(strWork.c_str(), 0700));
  ASSERT_EQ(0, chown(strWork.c_str(), kVictimUid, kVictimUid));
  ProcessResult result = RunAsUser(kVictimUid, {strZentar, "-op", "query", "-queue", "inbox"}, strWork,
                                   {"XDG_RUNTIME_DIR=", "ZENTAR_FAX_SERVICE=", "HOME=" + strWork});
  std::filesystem::remove_all(strSquatted);
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_NE(std::string::npos,
            result.strStdout.find("The fax service cannot be reached: cannot reach the fax service at " + strSquatted +
                                  "/faxsvc.sock: " + strSquatted + " belongs to " + UserText(kAttackerUid) +
                                  ", not to " + UserText(kVictimUid) +
                                  "; another user may have made it to intercept faxes: have it removed (its owner "
                                  "or root can), or name a directory of your own with XDG_RUNTIME_DIR or "
                                  "ZENTAR_FAX_SERVICE\n"))
      << result.strStdout;

  // Root, whom no permission stops, hears the same of a directory the attacker made.
  Attacker("mkdir -m 0777 theirs");
  CServiceLink client;
  EXPECT_EQ(kHrServerUnavailable, client.Connect(m_strShared + "/theirs/faxsvc.sock"));
  EXPECT_EQ("the fax service cannot serve on " + m_strShared + "/theirs/faxsvc.sock: " + m_strShared +
                "/theirs belongs to " + UserText(kAttackerUid) + ", not to " + UserText(getuid()) +
                "; another user may have made it to intercept faxes: have it removed (its owner or root can), or "
                "name a directory of your own with XDG_RUNTIME_DIR or ZENTAR_FAX_SERVICE",
            client.Error());
}

}  // namespace
