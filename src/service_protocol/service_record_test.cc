/*
 * Checks the service record as bytes in memory, then as a file beside a socket path. Refused input
 * is compared with its exact error text. The file test is one chain in a temporary directory,
 * where each step starts from what the one before left.
 */
#include "service_protocol/service_record.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace service_protocol {
namespace {

// The line feed inside the path must survive: a NUL ends a field, while a line feed ends just the
// header.
TEST(ServiceRecordTest, OptionsComeBackAsTheyWereRecorded) {
  std::vector<std::string> options = {"--state", "/home/fax/a state\nwith a line feed", "--page", "20"};
  std::vector<std::string> back;
  std::string strError;
  ASSERT_TRUE(DecodeServiceRecord(EncodeServiceRecord(options), back, strError)) << strError;
  EXPECT_EQ(options, back);
  // back still holds four strings here, so an empty result shows that decoding replaces the old
  // content.
  ASSERT_TRUE(DecodeServiceRecord(EncodeServiceRecord({}), back, strError)) << strError;
  EXPECT_TRUE(back.empty());
}

TEST(ServiceRecordTest, WhatIsNoRecordIsRefused) {
  const std::string strHeader = "zentar faxsvc run 1\n";
  // The explicit lengths keep the embedded NULs, at which a plain literal would end. In "cut off",
  // 10 is 7 + 1 + 2, so the value lacks its closing NUL.
  const struct {
    const char* szName;
    std::string strBytes;
    const char* szError;
  } kCases[] = {
      {"empty", "", "it does not start as a record of faxsvc run"},
      {"another header", "zentar faxsvc run 2\n", "it does not start as a record of faxsvc run"},
      {"cut off", strHeader + std::string("--state\0/x", 10), "its last option is cut off"},
      {"a name without value", strHeader + std::string("--page\0", 7), "option --page has no value"},
      {"an empty value", strHeader + std::string("--page\0\0", 8), "option --page has an empty value"},
      {"a socket of its own", strHeader + std::string("--socket\0/x\0", 12), "\"--socket\" is no option it may hold"},
      {"a descriptor", strHeader + std::string("--ready-fd\0" "3\0", 13), "\"--ready-fd\" is no option it may hold"},
      {"no option", strHeader + std::string("run\0x\0", 6), "\"run\" is no option it may hold"},
      {"too long", strHeader + std::string(9000, 'a'), "it has more than 8192 bytes"},
  };
  for (const auto& test : kCases) {
    // Starts filled, so the check for empty below proves that a refusal clears it.
    std::vector<std::string> options = {"left over"};
    std::string strError;
    EXPECT_FALSE(DecodeServiceRecord(test.strBytes, options, strError)) << test.szName;
    EXPECT_EQ(test.szError, strError) << test.szName;
    EXPECT_TRUE(options.empty()) << test.szName;
  }
  std::string strMany = strHeader;
  // 40 pairs of 9 bytes make 80 fields but, with the header, just 380 bytes, so the field limit is
  // met and not the size limit. The literal is split because "\01" would read as one octal escape.
  for (int i = 0; i < 40; ++i) strMany += std::string("--page\0" "1\0", 9);
  std::vector<std::string> options;
  std::string strError;
  EXPECT_FALSE(DecodeServiceRecord(strMany, options, strError));
  EXPECT_EQ("it has more than 64 fields", strError);
}

TEST(ServiceRecordTest, TheRecordBesideASocketIsReplacedWholeAndReadBack) {
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char szTemplate[] = "/tmp/service-record-test-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(szTemplate));
  std::string strSocket = std::string(szTemplate) + "/faxsvc.sock";
  std::vector<std::string> options;
  // Starts true: a missing record counts as success and must set it to false.
  bool bFound = true;
  std::string strError;
  ASSERT_TRUE(ReadServiceRecord(strSocket, options, bFound, strError)) << strError;
  EXPECT_FALSE(bFound);
  ASSERT_TRUE(WriteServiceRecord(strSocket, {"--state", "/one"}, strError)) << strError;
  ASSERT_TRUE(WriteServiceRecord(strSocket, {"--state", "/two", "--dial", "5"}, strError)) << strError;
  ASSERT_TRUE(ReadServiceRecord(strSocket, options, bFound, strError)) << strError;
  EXPECT_TRUE(bFound);
  EXPECT_EQ((std::vector<std::string>{"--state", "/two", "--dial", "5"}), options);
  // The one entry is the record; the socket itself is never created.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(szTemplate), {})) << "no temporary file is left";
  std::ofstream(ServiceRecordPath(strSocket), std::ios::trunc) << "garbage";
  EXPECT_FALSE(ReadServiceRecord(strSocket, options, bFound, strError));
  EXPECT_EQ(ServiceRecordPath(strSocket) +
                " is damaged (it does not start as a record of faxsvc run); remove it to start the service afresh",
            strError);
  // A link in its place is not followed.
  std::filesystem::remove(ServiceRecordPath(strSocket));
  // The target holds a good record, so the refusal must come from the link itself.
  std::ofstream(std::string(szTemplate) + "/elsewhere") << EncodeServiceRecord({"--state", "/theirs"});
  ASSERT_EQ(0, symlink((std::string(szTemplate) + "/elsewhere").c_str(), ServiceRecordPath(strSocket).c_str()));
  EXPECT_FALSE(ReadServiceRecord(strSocket, options, bFound, strError));
  EXPECT_EQ("cannot read " + ServiceRecordPath(strSocket) + ": Too many levels of symbolic links", strError);
  std::filesystem::remove_all(szTemplate);
}

}  // namespace
}  // namespace service_protocol
