/*
 * Runs IdListInput over a table of input texts and compares both of its results, the IDs it
 * appends and the lines it echoes. Each case gets its own transcript that writes into a string
 * stream, and it must exist before the call because IdListInput prints through the shared
 * Transcript().
 */
#include "app/id_list_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/my_file.h"

namespace {

// One row of the table. strInput is a std::string because some inputs contain NUL characters,
// which a plain C string could not carry.
struct Case {
  const char* szName;
  std::string strInput;
  JobIdList expectedIds;
  std::string strExpectedEcho;
};

class IdListInputTest : public ::testing::TestWithParam<Case> {};

TEST_P(IdListInputTest, ReadsIdsAndEchoesWhatItRecognised) {
  const Case& c = GetParam();
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  // The list starts with an entry of its own to show that IDs are appended and earlier ones kept.
  JobIdList ids = {L"given"};
  std::istringstream input(c.strInput);
  IdListInput(ids, input);
  JobIdList expected = {L"given"};
  expected.insert(expected.end(), c.expectedIds.begin(), c.expectedIds.end());
  EXPECT_EQ(expected, ids);
  // The echo includes the empty line read after the last line feed when a table is still open: it
  // has no colon, so it is printed and ends the table. This is the second "\n" after "abc: ok".
  EXPECT_EQ(c.strExpectedEcho, console.str());
}

// Inputs with a NUL give their length in bytes (16, 43, 8), which must change with the text.
// "Incoming job was added" yields nothing because the label takes 13 characters and the tail
// begins at 12; with two blanks it begins at 13 and the ID is empty. In the long line, 127
// characters less the 8 of "Job id: " leave 119 digits, whose hexadecimal form is the value modulo
// 2^64.
const Case kCases[] = {
    {"IncomingJobLine", "   Incoming job 401ca9418ab5327 was added\n", {L"401ca9418ab5327"},
     "Incoming job 401ca9418ab5327 was added\n"},
    {"JobIdLineStopsAtTheBlank", "   Job id: 144619370331950832 or 201ca8d1446cef0\n", {L"144619370331950832"},
     "  JobID: 144619370331950832 or 201ca8d1446cef0\n"},
    {"JobIdLineWithCrLf", "   Job id: 201ca94192d39da\r\n", {L"201ca94192d39da"},
     "  JobID: 201ca94192d39da or b6d12707353c\n"},
    {"JobIdWithNothingAfterIt", "Job id:\n", {L""}, "  JobID:  or 000000000\n"},
    {"DuplicatesKept", "Job id: 7\nJob id: 7\n", {L"7", L"7"},
     "  JobID: 7 or 000000007\n  JobID: 7 or 000000007\n"},
    {"IncomingJobIdRunsToTheLastTail", "x Incoming job a was added b was added y\n", {L"a was added b"},
     "Incoming job a was added b was added\n"},
    {"IncomingJobWithEmptyId", "Incoming job  was added\n", {L""}, "Incoming job  was added\n"},
    {"IncomingJobNeedsBothBlanks", "Incoming job was added\n", {}, ""},
    {"IncomingLineWinsOverJobIdLine", "Incoming job Job id: x was added\n", {L"Job id: x"},
     "Incoming job Job id: x was added\n"},
    {"StatusTableStopsAtTheClosingDashLine",
     "FaxID:           Status\n--------------------------\n"
     "401c8e8974e323c: completed\n401c8e8974e323d: The receiving device did not answer the call.\n"
     "--------------------------\nnumber of successes: 1\nnumber of failures : 1\n",
     {L"401c8e8974e323c", L"401c8e8974e323d"},
     "FaxID:           Status\n--------------------------\n"
     "401c8e8974e323c: completed\n401c8e8974e323d: The receiving device did not answer the call.\n"
     "--------------------------\n"},
    {"DashLineMustBeginTheLine", "FaxID: x\n -----\n-----\nabc: ok\n", {L"abc"},
     "FaxID: x\n-----\nabc: ok\n\n"},
    {"DashLineBeforeHeaderIgnored", "-----\nabc: x\n", {}, ""},
    {"RowWithoutDashLineAddsNothing", "FaxID:\nabc: x\n", {}, "FaxID:\n"},
    {"UnknownLinesIgnored", "hello\nworld\n", {}, ""},
    // A line is the zero-terminated text of a line buffer: it ends at its first NUL.
    {"NulEndsTheJobId", std::string("   Job id: 5\0 x\n", 16), {L"5"}, "  JobID: 5 or 000000005\n"},
    {"NulHidesTheLabelBehindIt", std::string("ab\0   Job id: 5\nIncoming job 12\0 was added\n", 43), {}, ""},
    {"NulEndsATableRowBeforeItsColon", "FaxID:\n-----\nabc: x\n" + std::string("def\0: y\n", 8) + "ghi: z\n",
     {L"abc"}, "FaxID:\n-----\nabc: x\ndef\n"},
    {"LongLineIsCutTo127Characters", "Job id: " + std::string(200, '1') + "\n", {std::wstring(119, L'1')},
     "  JobID: " + std::string(119, '1') + " or 71c71c71c71c71c7\n"},
};

// The case name becomes part of the test name, so szName must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Lines, IdListInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.szName; });

}  // namespace
