// faxsvc modem against a real service: a pty modem's link, its ownership
// and mode, its line in the status (and the JSON that says the same), its
// return after a restart with a new pty behind the same link, an AT command
// through the link, its removal, and the refusals of bad commands.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"
#include "status_json_text.h"

namespace {

std::string LinkTarget(const std::string& strLink) {
  char szTarget[256];
  ssize_t n = readlink(strLink.c_str(), szTarget, sizeof szTarget - 1);
  return n > 0 ? std::string(szTarget, static_cast<size_t>(n)) : "";
}

// Writes an AT command to the modem through its link and reads until the
// modem's answer ends with strEnd (at most 5 s: a bound, not a wait).
std::string AskModem(const std::string& strLink, const std::string& strCommand, const std::string& strEnd) {
  int fd = open(strLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + strLink;
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
  std::string strAnswer;
  if (write(fd, strCommand.data(), strCommand.size()) == static_cast<ssize_t>(strCommand.size())) {
    while (strAnswer.size() < strEnd.size() || strAnswer.compare(strAnswer.size() - strEnd.size(), strEnd.size(), strEnd) != 0) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 5000) <= 0) break;
      char buffer[256];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      strAnswer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return strAnswer;
}

class PtyModemCommandsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_service.Start()) << m_service.StartError(); }

  std::string Status() {
    ProcessResult status = m_service.Control({"status"});
    EXPECT_EQ(0, status.nExitCode) << status.strStderr;
    // The JSON says what the text says.
    ProcessResult json = m_service.Control({"status", "--json"});
    EXPECT_EQ(status.strStdout, StatusTextFromJson(nlohmann::ordered_json::parse(json.strStdout)));
    return status.strStdout;
  }
  // The lines of the status between "Pty modems:" and the line rules.
  std::string ModemLines() {
    std::string str = Status();
    size_t nFrom = str.find("Pty modems:\n");
    if (nFrom == std::string::npos) return "";
    return str.substr(nFrom, str.find("Line rules:") - nFrom);
  }

  CFaxsvcProcess m_service;
  // The default link: beside the socket.
  const std::string m_strLink = m_service.Directory() + "/ttyFAX103";
};

TEST_F(PtyModemCommandsE2eTest, AModemIsListedAnswersThroughItsLinkAndComesBackAfterARestart) {
  ProcessResult added = m_service.Control({"modem", "add", "--line", "103"});
  const std::string strDevice = LinkTarget(m_strLink);
  ASSERT_EQ(0u, strDevice.rfind("/dev/pts/", 0)) << strDevice;
  EXPECT_EQ("added pty modem on line 103: " + m_strLink + " -> " + strDevice + "\n", added.strStdout);
  // A serial port of the service's user alone.
  struct stat info {};
  ASSERT_EQ(0, stat(m_strLink.c_str(), &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ(getuid(), info.st_uid);
  EXPECT_EQ("Pty modems:\n  line 103, " + m_strLink + " -> " + strDevice + ", idle, no program has it open\n",
            ModemLines());
  EXPECT_EQ("AT\r\r\nOK\r\n", AskModem(m_strLink, "AT\r", "OK\r\n"));

  ASSERT_EQ(0, m_service.Stop());
  EXPECT_EQ("", LinkTarget(m_strLink)) << "the link goes with its pty";
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  const std::string strNewDevice = LinkTarget(m_strLink);
  ASSERT_EQ(0u, strNewDevice.rfind("/dev/pts/", 0)) << strNewDevice;
  EXPECT_EQ("Pty modems:\n  line 103, " + m_strLink + " -> " + strNewDevice + ", idle, no program has it open\n",
            ModemLines());
  // A new program finds a modem as new: it echoes again.
  EXPECT_EQ("AT\r\r\nOK\r\n", AskModem(m_strLink, "AT\r", "OK\r\n"));

  // A modem that cannot be opened at a start is kept, and says why.
  ASSERT_EQ(0, m_service.Stop());
  WriteFileBytes(m_strLink, "a file in the way");
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  EXPECT_EQ("Pty modems:\n  line 103, " + m_strLink + ", not open: " + m_strLink + " exists and is not a link\n",
            ModemLines());
  unlink(m_strLink.c_str());

  ProcessResult removed = m_service.Control({"modem", "remove", "103"});
  EXPECT_EQ("removed pty modem on line 103\n", removed.strStdout);
  EXPECT_EQ("", LinkTarget(m_strLink));
  EXPECT_EQ("", ModemLines());
  ASSERT_EQ(0, m_service.Stop());
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  EXPECT_EQ("", ModemLines()) << "a removed modem stays removed";
}

TEST_F(PtyModemCommandsE2eTest, AGroupMayUseTheModemToo) {
  const group* pGroup = getgrgid(getgid());
  ASSERT_NE(nullptr, pGroup);
  const std::string strGroup = pGroup->gr_name;
  const std::string strLink = m_service.Directory() + "/modem";
  ASSERT_EQ(0, m_service.Control({"modem", "add", "--line", "104", "--link", strLink, "--group", strGroup}).nExitCode);
  struct stat info {};
  ASSERT_EQ(0, stat(strLink.c_str(), &info));
  EXPECT_EQ(0660u, info.st_mode & 07777);
  EXPECT_EQ(getgid(), info.st_gid);
  EXPECT_EQ("Pty modems:\n  line 104, " + strLink + " -> " + LinkTarget(strLink) + ", group " + strGroup +
                ", idle, no program has it open\n",
            ModemLines());
}

TEST_F(PtyModemCommandsE2eTest, BadCommandsAreRefusedWithWhy) {
  ASSERT_EQ(0, m_service.Control({"modem", "add", "--line", "103"}).nExitCode);
  // A file that is not a link is never replaced.
  WriteFileBytes(m_service.Directory() + "/plain", "x");
  struct CCase {
    std::vector<std::string> args;
    std::string strError;
  };
  const std::vector<CCase> cases = {
      {{"modem", "add", "--line", "102"}, "Line 102 has a device already"},
      {{"modem", "add", "--line", "103"}, "Line 103 has a pty modem already"},
      {{"modem", "add", "--line", "1a"}, "A pty modem needs a line number of digits"},
      {{"modem", "add", "--line", "105", "--link", m_strLink}, "The pty modem on line 103 has the link " + m_strLink},
      {{"modem", "add", "--line", "105", "--link", m_service.Directory() + "/plain"},
       m_service.Directory() + "/plain exists and is not a link"},
      {{"modem", "add", "--line", "105", "--group", "no-such-group-here"}, "no group is named \"no-such-group-here\""},
      {{"modem", "add", "--line", "105", "--speed", "9600"}, "unknown modem option --speed"},
      {{"modem", "remove", "105"}, "no pty modem is on line 105"},
      {{"modem"}, "modem add --line NUMBER [--link PATH] [--group NAME], or modem remove NUMBER"},
      {{"device", "add", "--name", "Third", "--line", "103"}, "Line 103 has a pty modem already"},
  };
  for (const CCase& c : cases) {
    ProcessResult result = m_service.Control(c.args);
    EXPECT_EQ(1, result.nExitCode) << c.strError;
    EXPECT_EQ("faxsvc: " + c.strError + " (0x80070057)\n", result.strStderr);
  }
  EXPECT_EQ(std::string::npos, ModemLines().find("105")) << "nothing half made";
}

}  // namespace
