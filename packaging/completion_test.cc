// The bash completions, run in bash as it completes a word, against what the
// programs print and accept: zentar's usage screen and parser, faxsvc's help.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "help_names.h"
#include "process_runner.h"
#include "support/exception.h"

namespace {

using Words = std::vector<std::string>;

// What bash offers for the last of the words (the one being typed).
std::set<std::string> Complete(const std::string& strProgram, const Words& words, const std::string& strWorkDir = "/") {
  // The caller passes the completion file, its function name and then the words. The two shifts
  // leave only the words in "$@", so COMP_CWORD is the index of the last one: for zentar, -op, out
  // it is 2. Exit codes 3 and 4 tell a file that did not load from a function that failed. The
  // count is checked before printing because printf with no arguments would still write one empty
  // line, which would read as an empty offer.
  const std::string strScript =
      "source \"$1\" || exit 3; shift; function=$1; shift\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
      "\"$function\" || exit 4\n"
      "(( ${#COMPREPLY[@]} == 0 )) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  // zentar's is the one the build filled in with its operation words.
  const std::string strFile = strProgram == "zentar" ? std::string(ZENTAR_PACKAGING_BINARY_DIR) + "/completion/zentar"
                                                     : std::string(ZENTAR_SOURCE_DIR) + "/packaging/completion/" + strProgram;
  // With -c, bash takes the first argument after the script as $0, so the extra "bash" fills that
  // place and the completion file arrives as $1.
  Words argv = {"/bin/bash", "--norc", "--noprofile", "-c", strScript, "bash", strFile, "_" + strProgram};
  argv.insert(argv.end(), words.begin(), words.end());
  // File names are completed relative to the working directory, so tests of paths pass their own
  // temporary one.
  ProcessResult result = RunProcess(argv, strWorkDir);
  EXPECT_EQ(0, result.nExitCode) << result.strStderr;
  EXPECT_EQ("", result.strStderr);
  std::set<std::string> offered;
  // Splitting at newlines alone keeps an offer with spaces in it whole. The set drops duplicates
  // and bash's order, so neither is tested.
  size_t nStart = 0;
  for (size_t nEnd; (nEnd = result.strStdout.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1)
    offered.insert(result.strStdout.substr(nStart, nEnd - nStart));
  return offered;
}

// Joins the names in the set's byte order, each with a space before it, so an empty set gives ""
// and a failed comparison prints both lists.
std::string Text(const std::set<std::string>& names) {
  std::string strText;
  for (const std::string& strName : names) strText += " " + strName;
  return strText;
}

// One way only: offers beyond the expected words do not make it false, and an empty expected list
// is always included.
bool Includes(const std::set<std::string>& offered, const Words& expected) {
  return std::all_of(expected.begin(), expected.end(), [&](const std::string& s) { return offered.count(s) != 0; });
}

std::string UsageScreen() { return ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt"); }

std::string FaxsvcHelp() { return RunProcess({BuiltBinary("faxsvc"), "--help"}, "/").strStdout; }

// zentar's parser takes the option with the value (a wrong keyword throws).
bool ZentarTakes(const std::string& strOption, const std::string& strValue) {
  // Each char becomes one wide character, which holds for ASCII words only. The strings are named
  // variables because argv keeps pointers into them during the parse.
  std::wstring strWideOption(strOption.begin(), strOption.end()), strWideValue(strValue.begin(), strValue.end());
  const wchar_t* argv[] = {L"zentar", strWideOption.c_str(), strWideValue.c_str()};
  ProgramOptions options;
  std::istringstream noInput;
  try {
    ParseCommandLine(3, argv, options, noInput);
    return true;
  } catch (CException* pException) {
    // The exception is thrown as a pointer, so the catcher has to delete it. Any other exception
    // type leaves the function and fails the test.
    delete pException;
    return false;
  }
}

TEST(CompletionTest, ZentarOffersTheOptionsOfTheUsageScreen) {
  std::set<std::string> expected;
  for (const std::string& strOption : UsageScreenOptions(UsageScreen()))
    if (strOption[0] == '-') expected.insert(strOption);  // the /? forms are not completed
  // Equality works both ways: an option missing from the completion fails, and so does one the
  // usage screen does not show.
  EXPECT_EQ(Text(expected), Text(Complete("zentar", {"zentar", ""})));
  EXPECT_EQ(" -device -devices -devicesList", Text(Complete("zentar", {"zentar", "-op", "send", "-dev"})));
}

TEST(CompletionTest, ZentarOffersTheKeywordsOfEachOptionAndNoneItRefuses) {
  std::map<std::string, Words> keywords = UsageScreenKeywords(UsageScreen());
  // Without this, a usage screen that yielded no keywords would let the loop below pass with
  // nothing checked.
  ASSERT_EQ(1u, keywords.count("-receiveMode"));
  for (const auto& [strOption, values] : keywords) {
    std::set<std::string> offered = Complete("zentar", {"zentar", strOption, ""});
    EXPECT_TRUE(Includes(offered, values)) << strOption << " offers" << Text(offered);
    // Extra offers are allowed above, so each one is tried on the parser, which must accept it.
    for (const std::string& strValue : offered) EXPECT_TRUE(ZentarTakes(strOption, strValue)) << strOption << " " << strValue;
  }
  EXPECT_EQ(" outboxConf", Text(Complete("zentar", {"zentar", "-op", "out"})));
}

TEST(CompletionTest, ZentarOffersEveryOperationOfItsCommandLine) {
  // The usage screen shows no test operation; the parser's table has it.
  Words operations = ZentarOperationWords();
  ASSERT_NE(operations.end(), std::find(operations.begin(), operations.end(), "test"));
  std::set<std::string> expected(operations.begin(), operations.end());
  EXPECT_EQ(Text(expected), Text(Complete("zentar", {"zentar", "-op", ""})));
  for (const std::string& strWord : operations) EXPECT_TRUE(ZentarTakes("-op", strWord)) << strWord;
}

TEST(CompletionTest, ZentarCompletesFileNamesForFileOnly) {
  CTempDir dir;
  WriteFileBytes(dir.File("sample.tif"), "");
  WriteFileBytes(dir.File("-sample"), "");
  EXPECT_EQ(" sample.tif", Text(Complete("zentar", {"zentar", "-file", "sa"}, dir.Path())));
  // The same prefix matches sample.tif here too, but -number must not offer it.
  EXPECT_EQ("", Text(Complete("zentar", {"zentar", "-number", "sa"}, dir.Path())));
  // An option list with -? in it is no pattern for the files of the directory.
  EXPECT_EQ(" -?", Text(Complete("zentar", {"zentar", "-?"}, dir.Path())));
}

// The words typed before the options of a faxsvc command, or before its actions.
const std::map<std::string, Words> kBeforeOptions = {
    {"run", {"run"}},       {"device add", {"device", "add"}}, {"device set", {"device", "set", "65537"}},
    {"line", {"line", "555", "busy"}}, {"call", {"call"}}, {"timing", {"timing"}}, {"fault", {"fault", "GetJob"}},
    {"status", {"status"}}, {"log", {"log"}}, {"image", {"image", "1a2b"}}, {"modem add", {"modem", "add"}},
    {"route", {"route", "2", "sip:{number}@127.0.0.1:5062"}},
};
// Keyed by the command as the help writes it. A command that gains actions needs an entry here, or
// the test stops at its ASSERT_NE.
const std::map<std::string, Words> kBeforeActions = {{"line", {"line", "555"}}};

TEST(CompletionTest, FaxsvcOffersEveryCommandOfItsHelp) {
  std::vector<CCommandSynopsis> synopses = FaxsvcSynopses(FaxsvcHelp());
  ASSERT_GT(synopses.size(), 10u);
  std::set<std::string> first = Complete("faxsvc", {"faxsvc", ""});
  // Once --socket has its path, the next word is completed like the first, except that --socket is
  // not offered again.
  std::set<std::string> afterSocket = Complete("faxsvc", {"faxsvc", "--socket", "/run/x.sock", ""});
  EXPECT_EQ(1u, first.count("--socket"));
  EXPECT_EQ(0u, afterSocket.count("--socket"));
  for (const CCommandSynopsis& synopsis : synopses) {
    if (synopsis.strCommand.empty()) continue;
    // "device add" gives the first word "device" and the second "add". For a one-word command
    // nSpace is npos, so substr takes it all and the second check is skipped.
    size_t nSpace = synopsis.strCommand.find(' ');
    std::string strWord = synopsis.strCommand.substr(0, nSpace);
    EXPECT_EQ(1u, first.count(strWord)) << strWord << ":" << Text(first);
    EXPECT_EQ(1u, afterSocket.count(strWord)) << strWord << ":" << Text(afterSocket);
    if (nSpace != std::string::npos) {
      std::set<std::string> second = Complete("faxsvc", {"faxsvc", strWord, ""});
      EXPECT_EQ(1u, second.count(synopsis.strCommand.substr(nSpace + 1))) << synopsis.strCommand << ":" << Text(second);
    }
  }
}

TEST(CompletionTest, FaxsvcOffersTheOptionsActionsAndKeywordsOfEachCommand) {
  for (const CCommandSynopsis& synopsis : FaxsvcSynopses(FaxsvcHelp())) {
    if (synopsis.strCommand.empty()) continue;
    if (!synopsis.options.empty()) {
      auto it = kBeforeOptions.find(synopsis.strCommand);
      ASSERT_NE(kBeforeOptions.end(), it) << "no completion case for the options of " << synopsis.strCommand;
      Words words = {"faxsvc"};
      words.insert(words.end(), it->second.begin(), it->second.end());
      Words typed = words;
      typed.push_back("--");
      std::set<std::string> offered = Complete("faxsvc", typed);
      EXPECT_TRUE(Includes(offered, synopsis.options)) << synopsis.strCommand << " offers" << Text(offered);
      for (const auto& [strOption, values] : synopsis.optionKeywords) {
        Words withOption = words;
        withOption.insert(withOption.end(), {strOption, ""});
        std::set<std::string> keywords = Complete("faxsvc", withOption);
        // Stricter than the check of the options: the keywords offered must be exactly those in
        // the help.
        EXPECT_EQ(Text(std::set<std::string>(values.begin(), values.end())), Text(keywords)) << strOption;
      }
    }
    if (!synopsis.actions.empty()) {
      auto it = kBeforeActions.find(synopsis.strCommand);
      ASSERT_NE(kBeforeActions.end(), it) << "no completion case for the actions of " << synopsis.strCommand;
      Words words = {"faxsvc"};
      words.insert(words.end(), it->second.begin(), it->second.end());
      // The empty last word is the one being typed, so no prefix narrows the actions.
      words.push_back("");
      std::set<std::string> offered = Complete("faxsvc", words);
      EXPECT_TRUE(Includes(offered, synopsis.actions)) << synopsis.strCommand << " offers" << Text(offered);
    }
  }
}

TEST(CompletionTest, FaxsvcCompletesPathsWhereItTakesThem) {
  CTempDir dir;
  WriteFileBytes(dir.File("fax.tif"), "");
  std::filesystem::create_directory(dir.File("fax-state"));
  // --file offers directories as well as files, --state directories only, and --tsid no paths.
  // "fax-state" comes first because '-' sorts before '.'.
  EXPECT_EQ(" fax-state fax.tif", Text(Complete("faxsvc", {"faxsvc", "call", "--file", "fa"}, dir.Path())));
  EXPECT_EQ(" fax-state", Text(Complete("faxsvc", {"faxsvc", "run", "--state", "fa"}, dir.Path())));
  EXPECT_EQ("", Text(Complete("faxsvc", {"faxsvc", "call", "--tsid", "fa"}, dir.Path())));
}

}  // namespace
