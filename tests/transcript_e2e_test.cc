// cmd_window.txt where others reach it: a link another user planted in a
// shared directory, and two runs at once in one directory. Each case compares
// whole outputs and the bytes of the files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "other_user.h"
#include "process_runner.h"
#include "running_process.h"
#include "zentar_output.h"

namespace {

const char kOpenFailed[] = "Open cmd_window.txt file failed!\n";

std::vector<std::string> LinesOf(const std::string& strText) {
  std::vector<std::string> lines;
  for (size_t nStart = 0; nStart < strText.size();) {
    size_t nEnd = strText.find('\n', nStart);
    nEnd = nEnd == std::string::npos ? strText.size() : nEnd + 1;
    lines.push_back(strText.substr(nStart, nEnd - nStart));
    nStart = nEnd;
  }
  return lines;
}

// Whether the lines of strMerged are those of strFirst and strSecond, each
// whole and in its own order, none lost and none added.
bool IsLineInterleaving(const std::string& strMerged, const std::string& strFirst, const std::string& strSecond) {
  std::vector<std::string> merged = LinesOf(strMerged), first = LinesOf(strFirst), second = LinesOf(strSecond);
  if (merged.size() != first.size() + second.size()) return false;
  // reach[j]: the first i lines of first and j of second make the head of merged.
  std::vector<bool> reach(second.size() + 1, false);
  for (size_t i = 0; i <= first.size(); ++i) {
    for (size_t j = 0; j <= second.size(); ++j) {
      if (i == 0 && j == 0) {
        reach[j] = true;
        continue;
      }
      const std::string& strLine = merged[i + j - 1];
      bool bFromFirst = i > 0 && reach[j] && first[i - 1] == strLine;
      bool bFromSecond = j > 0 && reach[j - 1] && second[j - 1] == strLine;
      reach[j] = bFromFirst || bFromSecond;
    }
  }
  return reach[second.size()];
}

size_t JobIdLineCount(const std::string& strText) {
  static const std::regex jobLine("   Job id: [0-9a-f]+ or [0-9a-f]+\n");
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(strText.begin(), strText.end(), jobLine), std::sregex_iterator()));
}

// A directory open to all and sticky, as /tmp is, where another user plants
// cmd_window.txt as a link to a file of the victim's.
class PlantedTranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OTHER_USER();
    ASSERT_EQ(0, chmod(m_dir.Path().c_str(), 0711));
    ASSERT_EQ(0, mkdir(m_strShared.c_str(), 0700));
    ASSERT_EQ(0, chmod(m_strShared.c_str(), 01777));
    // A copy other users may run: the build tree may be closed to them.
    ASSERT_EQ(0, mkdir(m_strBin.c_str(), 0755));
    std::filesystem::copy_file(BuiltBinary("zentar"), m_strZentar);
  }

  // The link as uid makes it, with `ln -s`.
  void Plant(uid_t nUid, const std::string& strTarget) {
    ProcessResult made = RunAsUser(nUid, {"/bin/ln", "-s", strTarget, "cmd_window.txt"}, m_strShared);
    ASSERT_EQ(0, made.nExitCode) << made.strStderr;
  }

  ProcessResult Run(uid_t nUid, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {m_strZentar};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"ZENTAR_SIMULATED_WINDOWS=", "ZENTAR_FAX_SERVICE="};
    return nUid == 0 ? RunProcess(argv, m_strShared, "", environment)
                     : RunAsUser(nUid, argv, m_strShared, environment);
  }

  CTempDir m_dir;
  std::string m_strShared = m_dir.File("shared");
  std::string m_strBin = m_dir.File("bin");
  std::string m_strZentar = m_strBin + "/zentar";
};

TEST_F(PlantedTranscriptTest, LinkOfAnotherUserIsAFailedOpenAndItsTargetStaysAsItWas) {
  // Root and an ordinary victim; a target that exists (appended to before)
  // and one that does not (created before).
  struct Case {
    const char* szWhat;
    uid_t nVictim;
    bool bTargetExists;
  };
  const Case cases[] = {
      {"root, existing file", 0, true},
      {"root, missing file", 0, false},
      {"user, existing file", kVictimUid, true},
      {"user, missing file", kVictimUid, false},
  };
  const std::vector<std::string> args = {"-queue", "inbox"};
  const std::string strRest =
      CommandLineEcho(m_strZentar, args) + "\n ERROR: Define a option please\n" + kZentarClosing;
  for (const Case& c : cases) {
    const std::string strTarget = m_dir.File("target");
    std::filesystem::remove(strTarget);
    std::filesystem::remove(m_strShared + "/cmd_window.txt");
    if (c.bTargetExists) {
      WriteFileBytes(strTarget, "precious\n");
      ASSERT_EQ(0, chown(strTarget.c_str(), c.nVictim, c.nVictim));
    } else if (c.nVictim != 0) {
      // Where the victim may create it.
      ASSERT_EQ(0, chown(m_dir.Path().c_str(), c.nVictim, c.nVictim));
    }
    Plant(kAttackerUid, strTarget);

    ProcessResult result = Run(c.nVictim, args);
    ASSERT_EQ(0, chown(m_dir.Path().c_str(), 0, 0));
    EXPECT_EQ(1, result.nExitCode) << c.szWhat;
    EXPECT_EQ(kOpenFailed, result.strStderr) << c.szWhat;
    // The link names no file that is there: the run counts the transcript as
    // missing and prints the banner, to the console only.
    ASSERT_GE(result.strStdout.size(), strRest.size()) << c.szWhat;
    std::string strBanner = result.strStdout.substr(0, result.strStdout.size() - strRest.size());
    if (c.bTargetExists) {
      EXPECT_EQ("", strBanner) << c.szWhat;
    } else {
      EXPECT_TRUE(std::regex_match(strBanner, kNewTranscriptBanner)) << c.szWhat << "\n" << strBanner;
    }
    EXPECT_EQ(strRest, result.strStdout.substr(strBanner.size())) << c.szWhat;
    if (c.bTargetExists) {
      EXPECT_EQ("precious\n", ReadFileBytes(strTarget)) << c.szWhat;
    } else {
      struct stat st;
      EXPECT_NE(0, lstat(strTarget.c_str(), &st)) << c.szWhat << ": the run created the link's target";
    }
  }
}

TEST_F(PlantedTranscriptTest, OwnLinkIsStillFollowed) {
  const std::string strTarget = m_dir.File("own_transcript");
  WriteFileBytes(strTarget, "");
  ASSERT_EQ(0, chown(strTarget.c_str(), kVictimUid, kVictimUid));
  Plant(kVictimUid, strTarget);
  const std::vector<std::string> args = {"-queue", "inbox"};
  const std::string strExpected =
      CommandLineEcho(m_strZentar, args) + "\n ERROR: Define a option please\n" + kZentarClosing;
  ProcessResult result = Run(kVictimUid, args);
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_EQ("", result.strStderr);
  EXPECT_EQ(strExpected, result.strStdout);
  EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(strTarget));
}

// Runs that share one directory and a private service, started together.
class SharedTranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    WriteFileBytes(Transcript(), "");
  }

  std::unique_ptr<CRunningProcess> Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {m_strZentar};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<CRunningProcess>(
        argv, m_dir.Path(), "",
        std::vector<std::string>{"ZENTAR_SIMULATED_WINDOWS=", "ZENTAR_FAX_SERVICE=" + m_service.SocketPath()});
  }
  std::string Transcript() const { return m_dir.File("cmd_window.txt"); }

  // The transcript's text, checked to hold the lines of both runs whole.
  std::string ExpectLinesOfBoth(const ProcessResult& first, const ProcessResult& second) const {
    // One UTF-16LE unit per character, CR LF for each LF.
    const std::string strBytes = ReadFileBytes(Transcript());
    std::string strText;
    for (size_t i = 0; i + 1 < strBytes.size(); i += 2) strText += strBytes[i];
    strText = std::regex_replace(strText, std::regex("\r\n"), "\n");
    EXPECT_EQ(TranscriptBytesOf(strText), strBytes);
    EXPECT_TRUE(IsLineInterleaving(strText, first.strStdout, second.strStdout)) << strText;
    return strText;
  }

  CFaxsvcProcess m_service;
  CTempDir m_dir;
  std::string m_strZentar = BuiltBinary("zentar");
  std::string m_strSample = BuiltBinary("sample.tif");
};

TEST_F(SharedTranscriptTest, TwoSendsAtOnceKeepEveryLineOfBoth) {
  const std::vector<std::string> args = {"-op", "send", "-times", "40", "-file", m_strSample, "-number", "555"};
  std::unique_ptr<CRunningProcess> pFirst = Start(args), pSecond = Start(args);
  ProcessResult first = pFirst->Finish(), second = pSecond->Finish();
  const std::string strHead = CommandLineEcho(m_strZentar, args) + "\n\n Submit a fax to Fax Service:\n  File        : " +
                              m_strSample + "\n  Phone number: 555\n\n";
  const std::regex jobLines("(   Job id: [0-9a-f]+ or [0-9a-f]+\n){40}");
  for (const ProcessResult* pResult : {&first, &second}) {
    const std::string& strOut = pResult->strStdout;
    EXPECT_EQ(0, pResult->nExitCode) << pResult->strStderr;
    EXPECT_EQ("", pResult->strStderr);
    ASSERT_GE(strOut.size(), strHead.size() + kZentarClosing.size()) << strOut;
    EXPECT_EQ(strHead, strOut.substr(0, strHead.size()));
    EXPECT_EQ(kZentarClosing, strOut.substr(strOut.size() - kZentarClosing.size()));
    EXPECT_TRUE(std::regex_match(strOut.substr(strHead.size(), strOut.size() - strHead.size() - kZentarClosing.size()),
                                 jobLines))
        << strOut;
  }
  EXPECT_EQ(80u, JobIdLineCount(ExpectLinesOfBoth(first, second)));
}

TEST_F(SharedTranscriptTest, WaitInTheBackgroundAndASendKeepEveryLineOfBoth) {
  const std::vector<std::string> waitArgs = {"-op", "wait", "-event", "outgoingJobAdded"};
  std::unique_ptr<CRunningProcess> pWait = Start(waitArgs);
  ASSERT_TRUE(pWait->WaitForOutput("Time-out value: 60 seconds.\n")) << pWait->Output();
  const std::vector<std::string> sendArgs = {"-op", "send", "-times", "40", "-file", m_strSample, "-number", "555"};
  ProcessResult send = Start(sendArgs)->Finish();
  ProcessResult wait = pWait->Finish();
  EXPECT_EQ(0, send.nExitCode) << send.strStderr;
  EXPECT_EQ(0, wait.nExitCode) << wait.strStderr;
  const std::string strWaitHead = CommandLineEcho(m_strZentar, waitArgs) +
                                  "\nWaiting for the Fax Server events:\nTime-out value: 60 seconds.\n";
  EXPECT_EQ(strWaitHead, wait.strStdout.substr(0, strWaitHead.size()));
  EXPECT_NE(std::string::npos, wait.strStdout.find(" was added\n", strWaitHead.size())) << wait.strStdout;
  EXPECT_EQ(40u, JobIdLineCount(ExpectLinesOfBoth(wait, send)));
}

}  // namespace
