// `faxsvc run`'s command line: every option as "--name VALUE" or
// "--name=VALUE", and each mistake named for what it is.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"

namespace {

// A command line after `faxsvc run`, and the exact standard error it must give, final newline
// included.
struct RefusedRun {
  std::vector<std::string> args;
  std::string strError;
};

// `faxsvc run` with the arguments exits 1 with the error alone.
void ExpectRefused(const RefusedRun& refused, const CTempDir& dir) {
  std::vector<std::string> argv = {BuiltBinary("faxsvc"), "run"};
  argv.insert(argv.end(), refused.args.begin(), refused.args.end());
  // Both variables point into the test's directory, so a run that got too far would leave its
  // socket or state there, where the caller can look for it.
  ProcessResult result = RunProcess(argv, dir.Path(), "", {"ZENTAR_FAX_SERVICE=" + dir.File("run/faxsvc.sock"),
                                                           "XDG_STATE_HOME=" + dir.File("state")});
  EXPECT_EQ(1, result.nExitCode) << refused.strError;
  EXPECT_EQ(refused.strError, result.strStderr);
  EXPECT_EQ("", result.strStdout) << refused.strError;
}

// Several cases put a correct option before the wrong one, so the message has to name the offender
// and not just the first word. --paces shows that a longer name is not taken for the option it
// begins with, and a known option at the end of the line is told apart from an unknown one.
TEST(FaxsvcRunOptionsTest, EachMistakeIsNamedForWhatItIs) {
  // None of these gets as far as the socket or the state directory.
  const RefusedRun kCases[] = {
      {{"--pace=0", "--sate", "D"}, "faxsvc: unknown option --sate (faxsvc --help)\n"},
      {{"--socket=S", "--sate=D"}, "faxsvc: unknown option --sate (faxsvc --help)\n"},
      {{"--paces", "0"}, "faxsvc: unknown option --paces (faxsvc --help)\n"},
      {{"-p", "0"}, "faxsvc: unknown option -p (faxsvc --help)\n"},
      {{"--dial", "5", "--pace"}, "faxsvc: option --pace needs a value (faxsvc --help)\n"},
      {{"--state"}, "faxsvc: option --state needs a value (faxsvc --help)\n"},
      {{"--dial", "5", "now"}, "faxsvc: unknown argument now (faxsvc --help)\n"},
      {{"--pace=fast"},
       "faxsvc: bad pace \"fast\" (a multiple of real time from 1 to 10000, or 0: as fast as the machine allows)\n"},
      {{"--hello-timeout=0"}, "faxsvc: bad --hello-timeout \"0\" (milliseconds above 0)\n"},
  };
  CTempDir dir;
  for (const RefusedRun& refused : kCases) ExpectRefused(refused, dir);
}

TEST(FaxsvcRunOptionsTest, ARegistrationItCannotMakeStopsTheServiceBeforeItStarts) {
  CTempDir dir;
  // The two files hold the same bytes and differ in mode alone, so the last case can fail only for
  // the mode. The modes are set with chmod because those of a new file depend on the umask.
  const std::string strOpen = dir.File("open.cred");
  WriteFileBytes(strOpen, "password=s3cret\n");
  chmod(strOpen.c_str(), 0644);
  const std::string strPrivate = dir.File("private.cred");
  WriteFileBytes(strPrivate, "password=s3cret\n");
  chmod(strPrivate.c_str(), 0600);
  const std::string kAor = "sip:201@127.0.0.1";
  // Each case leaves out or spoils one part of a registration: the SIP address, the registration
  // itself, the credentials, the form of the address, and the mode of the file.
  const RefusedRun kCases[] = {
      {{"--register", kAor, "--credentials", strPrivate}, "faxsvc: --register needs --sip ADDRESS:PORT\n"},
      {{"--sip", "127.0.0.1:1", "--credentials", strPrivate}, "faxsvc: --credentials goes with --register\n"},
      {{"--sip", "127.0.0.1:1", "--register", kAor}, "faxsvc: --register needs --credentials FILE\n"},
      {{"--sip", "127.0.0.1:1", "--register", "201@127.0.0.1", "--credentials", strPrivate},
       "faxsvc: bad --register \"201@127.0.0.1\" (sip:USER@REGISTRAR[:PORT])\n"},
      {{"--sip", "127.0.0.1:1", "--register", kAor, "--credentials", strOpen},
       "faxsvc: the credentials file " + strOpen + " has mode 0644: it must be mode 0600, readable by its owner " +
           "alone (chmod 600 " + strOpen + ")\n"},
  };
  for (const RefusedRun& refused : kCases) ExpectRefused(refused, dir);
  // Nothing was made: the refusal came before the socket and the state.
  struct stat info;
  // These are the names ExpectRefused put in the environment, directly under the shared directory.
  EXPECT_NE(0, stat(dir.File("run").c_str(), &info));
  EXPECT_NE(0, stat(dir.File("state").c_str(), &info));
}

// Start puts its own timing first and these arguments after it, so the service sees "--dial 5" and
// later "--dial=25". The report of dial=25 shows that the later one wins.
TEST(FaxsvcRunOptionsTest, BothSpellingsSetTheTiming) {
  CFaxsvcProcess service({"--pace=0", "--dial=25", "--ring", "15", "--no-answer=900", "--hello-timeout=3000"});
  ASSERT_TRUE(service.Start()) << service.StartError();
  ProcessResult timing = service.Control({"timing"});
  EXPECT_EQ(0, timing.nExitCode) << timing.strStderr;
  // Position 0 means that the report begins with this text.
  EXPECT_EQ(0u, timing.strStdout.find("timing: dial=25 ring=15 pace=0 ")) << timing.strStdout;
  EXPECT_NE(std::string::npos, timing.strStdout.find(" no-answer=900 ")) << timing.strStdout;
}

TEST(FaxsvcRunOptionsTest, VersionIsTheProjectsVersion) {
  ProcessResult result = RunProcess({BuiltBinary("faxsvc"), "--version"}, "/");
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ("faxsvc " ZENTAR_VERSION "\n", result.strStdout);
  EXPECT_EQ("", result.strStderr);
}

}  // namespace
