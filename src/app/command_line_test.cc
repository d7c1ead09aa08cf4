/*
 * Runs ParseCommandLine on argument lists written in the tests and looks at the resulting options,
 * the error texts or the echoed console output. The fixture's Parse supplies the program name and
 * the input for -cin, and ErrorOf returns the message of the exception a bad list causes. Both
 * work on the same m_options, which gathers values from call to call within a test.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/my_file.h"
#include "cexception_capture.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  ParseOutcome Parse(std::vector<std::wstring> args, const std::string& strInput = "") {
    args.insert(args.begin(), L"zentar");
    // The pointers refer to the strings in args, so they are collected only after the program name
    // is inserted, which may move the strings. args lives until the call returns.
    std::vector<const wchar_t*> argv;
    for (const std::wstring& arg : args) argv.push_back(arg.c_str());
    std::istringstream input(strInput);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), m_options, input);
  }

  // Options parsed before the error stay in m_options; the tests that call this repeatedly look
  // only at the messages.
  std::wstring ErrorOf(std::vector<std::wstring> args) {
    return CExceptionMessageOf([&] { Parse(std::move(args)); });
  }

  // Must stand before m_transcript, which is constructed from it. No test names the transcript,
  // yet the echo of -cin arrives in m_console through it.
  std::ostringstream m_console;
  CMyFile m_transcript{nullptr, m_console};
  ProgramOptions m_options;
};

TEST_F(CommandLineTest, DefaultsWhenNothingIsGiven) {
  EXPECT_EQ(ParseOutcome::Parsed, Parse({}));
  EXPECT_TRUE(m_options.operations.empty());
  EXPECT_EQ(1, m_options.times);
  EXPECT_EQ(1, m_options.priority);
  EXPECT_EQ(OutputNone, m_options.output);
  EXPECT_EQ(0, m_options.receiveMode);
  EXPECT_FALSE(m_options.sendEnabled);
  // Differs from the 0 that -retries without a number stores, so the two cases can be told apart.
  EXPECT_EQ(-1, m_options.retries);
  EXPECT_EQ(0, m_options.devicesMode);
}

TEST_F(CommandLineTest, EveryOptionLandsInItsField) {
  // -file is followed by a word that looks like an option, and the real -number comes right after
  // it; a parser that treated the first one as an option would go wrong from there on.
  Parse({L"-op", L"send", L"-op", L"status", L"-times", L"3", L"-priority", L"high", L"-file", L"-number",
         L"-number", L"102", L"-queue", L"sent", L"-queue", L"incoming", L"-id", L"a1", L"-output",
         L"delete_list", L"-event", L"outgoingJobRetriesExceeded", L"-device", L"Modem 2", L"-receiveMode",
         L"manualAnswer", L"-sendEnabled", L"-retries", L"7", L"-devicesList", L"-TSID", L"101", L"-os",
         L"WindowsServer2008R2", L"-os", L"Windows7"});
  EXPECT_EQ((std::vector<Operation>{OperationSend, OperationStatus}), m_options.operations);
  EXPECT_EQ(3, m_options.times);
  EXPECT_EQ(2, m_options.priority);
  EXPECT_EQ(L"-number", m_options.file);  // a value is taken whatever it looks like
  EXPECT_EQ(L"102", m_options.number);
  EXPECT_EQ((std::vector<FolderKind>{FolderSent, FolderIncoming}), m_options.folders);
  EXPECT_EQ((JobIdList{L"a1"}), m_options.ids);
  EXPECT_EQ(OutputDeleteList, m_options.output);
  EXPECT_EQ((EventKindList{EventOutgoingJobRetriesExceeded}), m_options.events);
  EXPECT_EQ(L"Modem 2", m_options.device);
  EXPECT_EQ(2, m_options.receiveMode);
  EXPECT_TRUE(m_options.sendEnabled);
  EXPECT_EQ(7, m_options.retries);
  EXPECT_EQ(2, m_options.devicesMode);
  EXPECT_EQ(L"101", m_options.tsid);
  EXPECT_EQ((std::vector<OsKind>{OsWindowsServer2008R2, OsWindows7}), m_options.osList);
}

TEST_F(CommandLineTest, RetriesValueIsOptional) {
  Parse({L"-retries", L"-op", L"query"});
  EXPECT_EQ(0, m_options.retries);
  EXPECT_EQ((std::vector<Operation>{OperationQuery}), m_options.operations);

  // Without the reset, the 0 left by the call before would let the next check pass even if
  // -retries stored nothing.
  m_options = ProgramOptions();
  Parse({L"-retries"});
  EXPECT_EQ(0, m_options.retries);

  m_options = ProgramOptions();
  // "x5" does not start with "-", so it is consumed as the value and, having no leading digits,
  // gives 0. Were it left in place, the parser would throw on it as an unknown argument.
  Parse({L"-retries", L"x5"});
  EXPECT_EQ(0, m_options.retries);
}

TEST_F(CommandLineTest, LastScalarWins) {
  // Both flags of a pair write one field: -devices stores 1, then -devicesList stores 2.
  Parse({L"-sendEnabled", L"-sendNotEnabled", L"-devices", L"-devicesList", L"-times", L"2", L"-times", L"5"});
  EXPECT_FALSE(m_options.sendEnabled);
  EXPECT_EQ(2, m_options.devicesMode);
  EXPECT_EQ(5, m_options.times);
}

TEST_F(CommandLineTest, LeadingDecimalInteger) {
  struct Case {
    const wchar_t* szText;
    int nValue;
  } cases[] = {{L"12", 12},          {L"-3", -3},          {L"+4", 4},           {L"7abc", 7},
               {L"abc", 0},          {L"", 0},             {L" 9", 9},           {L"99999999999", 2147483647},
               {L"-99999999999", -2147483647 - 1}};
  // The last two cases lie outside the int range and must stop at its limits. The lowest int is
  // written as a subtraction because 2147483648 alone does not fit an int.
  for (const Case& c : cases) EXPECT_EQ(c.nValue, LeadingDecimalInteger(c.szText)) << c.szText;
}

TEST_F(CommandLineTest, HelpStopsParsingButKeepsWhatCameBefore) {
  // "Bogus" is no operation and would throw if it were reached, so the plain return shows that
  // parsing ended at "-?".
  EXPECT_EQ(ParseOutcome::HelpRequested, Parse({L"-op", L"send", L"-?", L"-op", L"Bogus"}));
  EXPECT_EQ((std::vector<Operation>{OperationSend}), m_options.operations);
}

TEST_F(CommandLineTest, ErrorsNameTheBadValue) {
  // The numbers count the program name as argument 0: in "zentar -op" the missing value would be
  // argument 2, and in "zentar -op query -queue" argument 4.
  EXPECT_EQ(L"The 2 command line argument is not exists.", ErrorOf({L"-op"}));
  EXPECT_EQ(L"The 4 command line argument is not exists.", ErrorOf({L"-op", L"query", L"-queue"}));
  EXPECT_EQ(L"Unknown option: Send", ErrorOf({L"-op", L"Send"}));
  EXPECT_EQ(L"Unknown argument: -x y", ErrorOf({L"-x", L"y"}));
  // With nothing after the unknown option, the blank that separates the two still stands at the
  // end.
  EXPECT_EQ(L"Unknown argument: -x ", ErrorOf({L"-x"}));
  // Option names are case-sensitive just like keywords.
  EXPECT_EQ(L"Unknown argument: -Op send", ErrorOf({L"-Op", L"send"}));
}

TEST_F(CommandLineTest, CinReadsAtItsPlaceInTheCommandLine) {
  // The input line gives the job in two spellings; only the first, "255", becomes an ID, while the
  // echo repeats both. Its place between the other two shows when the input was read.
  Parse({L"-id", L"first", L"-cin", L"-id", L"last"}, "   Job id: 255 or 0000000ff\n");
  EXPECT_EQ((JobIdList{L"first", L"255", L"last"}), m_options.ids);
  EXPECT_EQ("  JobID: 255 or 0000000ff\n", m_console.str());
}

}  // namespace
