/*
 * Feeds strings to the line reader through in-memory streams and compares the text and cut flag of
 * each line with a table. LinesOf reads until the first failure and also checks what that failed
 * read leaves behind.
 */
#include "support/input_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
  std::wstring strText;
  bool bCut;
  bool operator==(const Line& other) const { return strText == other.strText && bCut == other.bCut; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of Line.
void PrintTo(const Line& line, std::ostream* pOut) {
  *pOut << '"' << std::string(line.strText.begin(), line.strText.end()) << '"' << (line.bCut ? " cut" : "");
}

// Every line the reader gives for strInput, up to the failed read.
std::vector<Line> LinesOf(const std::string& strInput) {
  std::istringstream input(strInput);
  std::vector<Line> lines;
  // Both start with values a failed read must overwrite; for empty input the loop body never runs,
  // and the checks below see just that one read.
  std::wstring strLine = L"left over";
  bool bCut = true;
  while (ReadInputLine(input, strLine, &bCut)) lines.push_back({strLine, bCut});
  EXPECT_EQ(L"", strLine) << "a failed read gives an empty line";
  EXPECT_FALSE(bCut);
  return lines;
}

TEST(InputLineTest, LinesEndAtTheLineEndTheFirstNulOrTheLimit) {
  // Cases around the limit of 127 fix the order of steps. The CR goes before measuring, so 127
  // characters and CR LF are not cut. The NUL also comes first: "ab", NUL and 200 more leave 2
  // characters, uncut, while 128 before the NUL are still cut.
  const std::wstring strLimit(kInputLineLimit, L'x');
  struct Case {
    const char* szName;
    std::string strInput;
    std::vector<Line> lines;
  } cases[] = {
      {"empty input", "", {}},
      {"line feeds", "a\n\nb\n", {{L"a", false}, {L"", false}, {L"b", false}}},
      {"last line without a line feed", "a\nb", {{L"a", false}, {L"b", false}}},
      {"CR LF of a saved copy", "a\r\nb\r\n", {{L"a", false}, {L"b", false}}},
      {"only the CR before the line feed goes", "a\r\r\nb\rc\n", {{L"a\r", false}, {L"b\rc", false}}},
      {"NUL ends the text", std::string("Job id: 5\0 x\nnext\n", 18), {{L"Job id: 5", false}, {L"next", false}}},
      {"NUL first", std::string("\0  Fax device: 2\n", 17), {{L"", false}}},
      {"NUL before the CR", std::string("ab\0\r\n", 5), {{L"ab", false}}},
      {"line of the limit", std::string(kInputLineLimit, 'x') + "\n", {{strLimit, false}}},
      {"longer line cut, its rest dropped", std::string(kInputLineLimit + 5, 'x') + "\nnext",
       {{strLimit, true}, {L"next", false}}},
      {"CR LF of a line of the limit", std::string(kInputLineLimit, 'x') + "\r\n", {{strLimit, false}}},
      {"NUL inside the limit of a long line", "ab" + std::string(1, '\0') + std::string(200, 'x') + "\n",
       {{L"ab", false}}},
      {"NUL beyond the limit", std::string(kInputLineLimit + 1, 'x') + std::string(1, '\0') + "y\n",
       {{strLimit, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, LinesOf(c.strInput)) << c.szName;
}

TEST(InputLineTest, CutFlagIsOptional) {
  // There is no line feed: the first read takes all 300 characters, dropping those past the limit,
  // so the second finds nothing.
  std::istringstream input(std::string(300, 'y'));
  std::wstring strLine;
  EXPECT_TRUE(ReadInputLine(input, strLine));
  EXPECT_EQ(std::wstring(kInputLineLimit, L'y'), strLine);
  EXPECT_FALSE(ReadInputLine(input, strLine));
}

}  // namespace
