// The start on demand of the fax service: after a crash it starts the
// service of the socket again, on its store and with its timing; it starts
// only a program nobody else could have put there; and when the started
// service fails, its own error line is the answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"
#include "service_protocol/service_paths.h"
#include "faxsvc_process.h"
#include "other_user.h"
#include "process_runner.h"

using namespace service_protocol;

namespace {

// Points a default (the state directory) somewhere the test owns while it runs.
class CScopedVariable {
 public:
  // Whether the variable existed is kept apart from its value, because an empty variable and an
  // unset one have to be restored differently. The old value is copied before setenv, which may
  // invalidate the pointer getenv gave.
  CScopedVariable(const char* szName, const std::string& strValue) : m_strName(szName) {
    const char* szOld = std::getenv(szName);
    m_bHad = szOld != nullptr;
    if (m_bHad) m_strOld = szOld;
    setenv(szName, strValue.c_str(), 1);
  }
  ~CScopedVariable() {
    if (m_bHad) setenv(m_strName.c_str(), m_strOld.c_str(), 1);
    else unsetenv(m_strName.c_str());
  }

 private:
  std::string m_strName, m_strOld;
  bool m_bHad = false;
};

// Unpacks a reply that should hold exactly one handle. A failed call is recorded without ending
// the test, and a reply of another count or type gives 0, so in nested calls the next request goes
// out with handle 0 and reports its own failure.
uint32_t Handle(const CReply& reply) {
  EXPECT_EQ(kHrOk, reply.hr) << reply.strDescription;
  return reply.values.size() == 1 && reply.values[0].Type() == EValueType::kHandle ? reply.values[0].AsHandle() : 0;
}

// Stops whatever service a start on demand left on the socket.
void StopService(CServiceLink& client) {
  // The command goes over the client's own link, since a service started by Connect has no process
  // object in the test. Events are then taken until the link drops or WaitEvent gives up, and the
  // last check tells these two endings apart.
  CReply stop = client.Get(kControlHandle, "Command", {CValue::StringArray({"stop"})});
  EXPECT_EQ(kHrOk, stop.hr) << stop.strDescription;
  CEvent event;
  while (client.IsConnected() && client.WaitEvent(event, 10000)) {
  }
  EXPECT_FALSE(client.IsConnected());
}

// Sets only the program to start. State directory and timing are left out, so a test that finds
// them right knows they did not come from its options.
CServiceLinkOptions StartOptions(const std::string& strBinary = BuiltBinary("faxsvc")) {
  CServiceLinkOptions options;
  options.strServiceBinary = strBinary;
  return options;
}

// Queues a job, kills the service, and connects again to the same socket path with a program to
// start. The job's id and the dial time then show that the new service has the old one's store and
// settings.
TEST(StartOnDemandTest, AfterACrashTheServiceOfTheSocketStartsAgainOnItsStoreAndTiming) {
  CTempDir home;
  // Set before any service runs, so that a store made at the default place would land under home,
  // where the check near the end looks for it.
  CScopedVariable stateHome("XDG_STATE_HOME", home.File("state-home"));
  // Dialing takes longer than the test, so the job stays in the Outbox.
  CFaxsvcProcess service({"--dial", "600000", "--hello-timeout", "4000"});
  ASSERT_TRUE(service.Start()) << service.StartError();
  std::string strId;
  {
    // The inner scope ends this first link before the service is killed; only the id of the job
    // outlives it.
    CServiceLink client;
    ASSERT_EQ(kHrOk, service.Connect(client)) << client.Error();
    ASSERT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
    uint32_t nDocument = Handle(client.Get(kServerHandle, "CreateDocument"));
    // Read from the inside out: the document gives the handle of its recipients, and Add is called
    // on that handle with the number 102 and an empty second value.
    Handle(client.Get(Handle(client.Get(nDocument, "Recipients")), "Add", {CValue::String("102"), CValue()}));
    CReply submitted = client.Get(
        nDocument, "ConnectedSubmit",
        {CValue::Fd(CUniqueFd(open(BuiltBinary("sample.tif").c_str(), O_RDONLY | O_CLOEXEC)))});
    ASSERT_EQ(kHrOk, submitted.hr) << submitted.strDescription;
    // The reply's first value is a list of job ids; with one recipient added, its first entry is
    // the job to look for after the crash.
    strId = submitted.values.at(0).AsStringArray().at(0);
  }
  service.Kill();

  CServiceLink client;
  // The same socket path as before, but now with a program to start, as nothing answers there any
  // more.
  ASSERT_EQ(kHrOk, client.Connect(service.SocketPath(), StartOptions())) << client.Error();
  ASSERT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
  uint32_t nOutbox = Handle(client.Get(Handle(client.Get(kServerHandle, "Folders")), "OutgoingQueue"));
  CReply job = client.Get(nOutbox, "GetJob", {CValue::String(strId)});
  EXPECT_EQ(kHrOk, job.hr) << "the job queued before the crash is in the Outbox of the service started: "
                           << job.strDescription;
  // The 600000 was given only on the first service's command line, so finding it here proves that
  // the setting survived the crash.
  CReply status = client.Get(kControlHandle, "Command", {CValue::StringArray({"status"})});
  ASSERT_EQ(kHrOk, status.hr) << status.strDescription;
  EXPECT_NE(std::string::npos, status.values.at(0).AsString().find("dial=600000")) << status.values.at(0).AsString();
  EXPECT_FALSE(std::filesystem::exists(home.File("state-home/zentar-fax"))) << "no second store was made";
  // The process running now was started by Connect, not by the service object above, so it has to
  // be stopped over the link.
  StopService(client);
}

// Makes the started service fail in two ways, first on a locked state directory and then on an
// occupied socket path. Both times the client's error must be the service's own text behind a
// fixed prefix.
TEST(StartOnDemandTest, TheStartedServicesOwnErrorIsTheAnswer) {
  CTempDir dir;
  CScopedVariable stateHome("XDG_STATE_HOME", dir.File("state-home"));
  // The default state directory is another service's.
  ASSERT_EQ(0, mkdir(dir.File("state-home").c_str(), 0700));
  // Runs on the very directory that XDG_STATE_HOME makes the default, so the service started below
  // meets its lock.
  CFaxsvcProcess holder;
  holder.SetStateDirectory(dir.File("state-home/zentar-fax"));
  ASSERT_TRUE(holder.Start()) << holder.StartError();
  ASSERT_EQ(0, mkdir(dir.File("run").c_str(), 0700));
  CServiceLink client;
  EXPECT_EQ(kHrServerUnavailable, client.Connect(dir.File("run/faxsvc.sock"), StartOptions()));
  EXPECT_EQ("the fax service did not start: cannot use the state directory " + dir.File("state-home/zentar-fax") +
                ": another fax service holds the lock " + dir.File("state-home/zentar-fax/faxsvc.lock"),
            client.Error());
  // Gives up the lock before the second case, which is to fail over the socket path and not over
  // the state directory.
  holder.Stop();

  // The socket's name is taken by a file that is no socket.
  WriteFileBytes(dir.File("run/taken.sock"), "");
  EXPECT_EQ(kHrServerUnavailable, client.Connect(dir.File("run/taken.sock"), StartOptions()));
  EXPECT_EQ("the fax service did not start: cannot serve on " + dir.File("run/taken.sock") + ": " +
                dir.File("run/taken.sock") + " exists and is not a socket",
            client.Error());
}

// Gives each test its own copy of faxsvc in a directory of its own, so that owners and modes can
// be changed without touching the built program. The fixture begins with a directory of mode 0755,
// and each test then spoils one thing at a time.
class UntrustedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strBin = m_dir.File("bin");
    ASSERT_EQ(0, mkdir(m_strBin.c_str(), 0755));
    // The mode given to mkdir is cut by the umask; chmod sets exactly 0755 whatever the umask is.
    ASSERT_EQ(0, chmod(m_strBin.c_str(), 0755));
    m_strProgram = m_strBin + "/faxsvc";
    std::filesystem::copy_file(BuiltBinary("faxsvc"), m_strProgram);
    ASSERT_EQ(0, mkdir(m_dir.File("run").c_str(), 0700));
  }
  // Connects with a new client to a path where no service listens, so that the answer depends on
  // whether m_strProgram may be started. The path is read at each call, which lets a test point it
  // elsewhere between calls.
  std::string Refusal() {
    CServiceLink client;
    EXPECT_EQ(kHrServerUnavailable, client.Connect(m_dir.File("run/faxsvc.sock"), StartOptions(m_strProgram)));
    return client.Error();
  }
  CTempDir m_dir;
  std::string m_strBin;
  std::string m_strProgram;
};

TEST_F(UntrustedProgramTest, AProgramOthersMayChangeIsNotStarted) {
  const std::string strPrefix = "the fax service is not running and will not be started: refusing to start ";
  ASSERT_EQ(0, chmod(m_strProgram.c_str(), 0777));
  EXPECT_EQ(strPrefix + m_strProgram + ": others may change it (mode 0777)", Refusal());
  // Puts the program's mode right again, so that the directory's 0775 is the only reason left for
  // the next refusal.
  ASSERT_EQ(0, chmod(m_strProgram.c_str(), 0755));
  ASSERT_EQ(0, chmod(m_strBin.c_str(), 0775));
  EXPECT_EQ(strPrefix + m_strProgram + ": others may change its directory " + m_strBin + " (mode 0775)", Refusal());
  // Named through a link in a directory others may change.
  ASSERT_EQ(0, chmod(m_strBin.c_str(), 0755));
  // The program and its real directory are back at 0755 here, so only the directory holding the
  // link can cause the refusal. Its mode 1777 has the sticky bit, as /tmp does, and is expected to
  // be refused all the same.
  std::string strOpen = m_dir.File("open");
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0700));
  ASSERT_EQ(0, chmod(strOpen.c_str(), 01777));
  ASSERT_EQ(0, symlink(m_strProgram.c_str(), (strOpen + "/faxsvc").c_str()));
  m_strProgram = strOpen + "/faxsvc";
  EXPECT_EQ(strPrefix + m_strProgram + ": others may change the directory " + strOpen + " (mode 1777)", Refusal());
}

TEST_F(UntrustedProgramTest, AProgramOfAnotherUserIsNotStarted) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a program to another user needs root";
  // Only the owner changes. The test runs as root here, which is why the expected text names root
  // as the one accepted owner.
  ASSERT_EQ(0, chown(m_strProgram.c_str(), kAttackerUid, kAttackerUid));
  EXPECT_EQ("the fax service is not running and will not be started: refusing to start " + m_strProgram +
                ": it belongs to " + UserText(kAttackerUid) + "; only a program of root is started",
            Refusal());
}

// Runs the real zentar as root from a directory open to everybody, with a faxsvc beside it that
// belongs to another user. The script would leave a marker file if it ran, so the test checks the
// effect as well as the message.
TEST(UntrustedProgramE2eTest, RootsZentarDoesNotRunAScriptAnotherUserPutBesideIt) {
  SKIP_WITHOUT_OTHER_USER();
  CTempDir dir;
  // Search permission without read permission lets the other user pass through to the open
  // directory below.
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0711));
  // zentar in a directory anybody may write, and the attacker's faxsvc beside it.
  std::string strOpen = dir.File("open");
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0700));
  ASSERT_EQ(0, chmod(strOpen.c_str(), 0777));
  std::filesystem::copy_file(BuiltBinary("zentar"), strOpen + "/zentar");
  std::string strMarker = strOpen + "/ran-as-root";
  // The other user's own shell writes the script, so the file belongs to that user without a
  // chown. The doubled backslashes reach printf as \n, which makes two lines: the interpreter line
  // and the id command that writes the marker.
  ProcessResult planted = RunAsUser(
      kAttackerUid,
      {"/bin/sh", "-ec", "printf '#!/bin/sh\\nid -u > " + strMarker + "\\n' > faxsvc; chmod 0755 faxsvc"}, strOpen);
  ASSERT_EQ(0, planted.nExitCode) << planted.strStderr;
  ASSERT_EQ(0, mkdir(dir.File("run").c_str(), 0700));
  ASSERT_EQ(0, mkdir(dir.File("work").c_str(), 0700));
  // The variable names a socket path in the empty run directory, so zentar finds no service and
  // turns to starting the faxsvc beside it.
  ProcessResult result = RunProcess({strOpen + "/zentar", "-op", "query", "-queue", "inbox"}, dir.File("work"), "",
                                    {"ZENTAR_FAX_SERVICE=" + dir.File("run/faxsvc.sock")});
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_NE(std::string::npos,
            result.strStdout.find("the fax service is not running and will not be started: refusing to start " +
                                  strOpen + "/faxsvc: it belongs to " + UserText(kAttackerUid) +
                                  "; only a program of root is started"))
      << result.strStdout;
  EXPECT_FALSE(std::filesystem::exists(strMarker)) << "the attacker's script ran as root";
}

}  // namespace
