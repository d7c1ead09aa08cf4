/*
 * Checks the help parsers and the whole-word search on short made-up texts that imitate the layout
 * of the real screens. The samples mix what must be found with look-alikes that must be left out,
 * and the expected lists fix the order as well as the content. The operation words alone come from
 * the real table.
 */
#include "help_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The ruler of dashes must not count as an option, and "-cin", met first with a redirection and
// then with a colon, is listed once at its first place.
TEST(HelpNamesTest, UsageScreenOptionsAreReadFromExamplesAndDescriptions) {
  const std::string strUsage =
      "   zentar.exe -? | -help | /? | /help\n"
      " zentar.exe -op query -queue outbox | sent [-id 401c8e8974e323c | -cin<%jobIdFile%]\n"
      " -cin: Check the jobs\n"
      " \tzentar.exe -op query -devices -retries>FaxServerConfiguration.txt\n"
      " --------------------------\n"
      " Use \"zentar.exe -op wait>IDFile.txt\" for creating file\n"
      "   zentar.exe -op query -devicesList\n";
  EXPECT_EQ((Names{"-?", "-help", "/?", "/help", "-op", "-queue", "-id", "-cin", "-devices", "-retries", "-devicesList"}),
            UsageScreenOptions(strUsage));
}

// Options with a single sample value, such as -times, -file and -device, must get no entry, while
// -op gathers one operation from each example and "wait" only once.
TEST(HelpNamesTest, UsageScreenKeywordsAreTheListsAfterAnOptionAndEachOperation) {
  const std::string strUsage =
      "   zentar.exe -op send -times 1 -file sample.tif -priority low | normal | high -output a_list | b_list\n"
      " zentar.exe -op status -queue sent|outbox [-id 401c8e8974e323c | -cin<IDFile.txt]\n"
      "   zentar.exe -op wait>IDFile.txt\n"
      " \tzentar.exe -op restore_configuration<FaxServerConfiguration.txt\n"
      "   zentar.exe -op wait -TSID tsid -device \"device name\"\n"
      "   zentar.exe -? | -help\n";
  std::map<std::string, Names> expected = {
      {"-op", {"send", "status", "wait", "restore_configuration"}},
      {"-priority", {"low", "normal", "high"}},
      {"-output", {"a_list", "b_list"}},
      {"-queue", {"sent", "outbox"}},
  };
  EXPECT_EQ(expected, UsageScreenKeywords(strUsage));
}

TEST(HelpNamesTest, FaxsvcSynopsesJoinTheirContinuationLines) {
  const std::string strHelp =
      "faxsvc: the service.\n"
      "\n"
      "Usage:\n"
      "  faxsvc run [--state DIR] [--dial MS]\n"
      "             [--minute MS]\n"
      "      Serve in the foreground. [--not-an-option]\n"
      "  faxsvc [--socket PATH] COMMAND ...\n"
      "\n"
      "Commands:\n"
      "  device add --name NAME [--receive-mode no|auto|manual]\n"
      "             [--send on|off]\n"
      "  line NUMBER answer|drop-after PAGE|fail CODE [TEXT] [--csid CSID]\n"
      "  line NUMBER clear\n"
      "  fault MEMBER [--get|--put] --null\n"
      "  stop\n"
      "      End the service.\n"
      "\n"
      "The socket is --socket, else ...\n";
  std::vector<CCommandSynopsis> synopses = FaxsvcSynopses(strHelp);
  // An assertion rather than an expectation, because the lines below index the vector.
  ASSERT_EQ(7u, synopses.size());
  EXPECT_EQ("run", synopses[0].strCommand);
  // "--minute" comes from the continuation line; "--not-an-option" is missing because its line
  // opens with a description and not with a bracket.
  EXPECT_EQ((Names{"--state", "--dial", "--minute"}), synopses[0].options);
  // COMMAND is upper case and so is no command word, which leaves the general form's command
  // empty.
  EXPECT_EQ("", synopses[1].strCommand);
  EXPECT_EQ((Names{"--socket"}), synopses[1].options);
  EXPECT_EQ("device add", synopses[2].strCommand);
  EXPECT_EQ((Names{"--name", "--receive-mode", "--send"}), synopses[2].options);
  EXPECT_EQ((std::map<std::string, Names>{{"--receive-mode", {"no", "auto", "manual"}}, {"--send", {"on", "off"}}}),
            synopses[2].optionKeywords);
  EXPECT_EQ("line", synopses[3].strCommand);
  // "fail" is found although it shares a word with a placeholder, as "PAGE|fail" is split at the
  // bar.
  EXPECT_EQ((Names{"answer", "drop-after", "fail"}), synopses[3].actions);
  EXPECT_EQ((Names{"--csid"}), synopses[3].options);
  EXPECT_EQ((Names{"clear"}), synopses[4].actions);
  EXPECT_EQ((Names{"--get", "--put", "--null"}), synopses[5].options);
  EXPECT_EQ("stop", synopses[6].strCommand);
  EXPECT_TRUE(synopses[6].options.empty());
}

// Hyphen and underscore belong to words, so "--send" is not found within "_--send-all_", while an
// asterisk or the end of the text bounds a word. A name of two words must appear in the same
// order.
TEST(HelpNamesTest, OnlyWholeWordsCountAsMentions) {
  const std::string strPage = "*-devicesList* lists; *no-answer* rings; _--send-all_; line clear\n-op";
  EXPECT_EQ((Names{"-device", "answer", "--send", "clear line"}),
            UnmentionedNames(strPage, {"-devicesList", "-device", "no-answer", "answer", "--send", "line clear",
                                       "clear line", "-op"}));
}

TEST(HelpNamesTest, PageNamesCoverCommandsActionsOptionsAndKeywords) {
  const std::string strHelp =
      "Commands:\n"
      "  line NUMBER busy|no-answer [--csid CSID]\n"
      "  line clear\n";
  EXPECT_EQ((Names{"line", "busy", "no-answer", "--csid", "line clear"}), FaxsvcPageNames(strHelp));
  // Then the operations of the command line's table that the screen did not name.
  EXPECT_EQ((Names{"-op", "-queue", "send", "sent", "inbox", "query", "delete", "wait", "conf", "outboxConf", "status",
                   "restore_configuration", "test"}),
            ZentarPageNames(" zentar.exe -op send -queue sent | inbox\n"));
  // The whole table is pinned here, so a new or moved operation word has to be entered in this
  // list and in the one above.
  EXPECT_EQ((Names{"send", "query", "delete", "wait", "conf", "outboxConf", "status", "restore_configuration", "test"}),
            ZentarOperationWords());
}

}  // namespace
