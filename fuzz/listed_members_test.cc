// The fuzzers' member table against the lists as files: a list the walk
// over every interface leaves out, or a row form the table does not expand,
// would leave its members unfuzzed.
#include "listed_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Every row of every list, read as text: (interface, member).
std::set<std::pair<std::string, std::string>> RowsOfTheListFiles() {
  const std::regex row(R"(^\s*FAX_(PROPERTY|OBJECT|METHOD|SERVICE_ONLY)\(\s*(\w+)\s*,\s*(\w+))");
  std::set<std::pair<std::string, std::string>> rows;
  const std::filesystem::path dir = std::filesystem::path(ZENTAR_SOURCE_DIR) / "src/service_protocol/fax_members";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".def") continue;
    std::ifstream file(entry.path());
    std::string strLine;
    std::smatch match;
    while (std::getline(file, strLine))
      if (std::regex_search(strLine, match, row)) rows.emplace(match[2].str(), match[3].str());
  }
  return rows;
}

TEST(ListedMembersTest, TheTableHoldsEveryRowOfEveryList) {
  const auto fileRows = RowsOfTheListFiles();
  ASSERT_FALSE(fileRows.empty()) << "no rows read from " << ZENTAR_SOURCE_DIR;
  std::set<std::pair<std::string, std::string>> tableRows;
  for (const CListedMember& member : kListedMembers) tableRows.emplace(member.szInterface, member.szName);
  EXPECT_EQ(fileRows, tableRows);

  std::set<std::string> fileNames;
  for (const auto& row : fileRows) fileNames.insert(row.second);
  EXPECT_EQ(fileNames, std::set<std::string>(ListedMemberNames().begin(), ListedMemberNames().end()));
}

TEST(ListedMembersTest, TheServiceOnlyMembersAreThere) {
  // The members the fax objects' interfaces leave out are the ones a table
  // of the interfaces' members would miss; the batch reads a whole call list.
  // The sender's fields are only written inside a submission's batch.
  for (const char* szName : {"Batch", "Prefetch", "MessageOf", "PrefetchSize", "CreateDocument", "ItemById",
                             "BillingCode", "HomePhone", "OfficeLocation", "StreetAddress", "ZipCode"}) {
    EXPECT_TRUE(std::binary_search(ListedMemberNames().begin(), ListedMemberNames().end(), szName)) << szName;
  }
}

}  // namespace
