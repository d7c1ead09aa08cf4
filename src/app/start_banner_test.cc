/*
 * Captures the banner in a string stream and compares it with the expected text. The date changes
 * from run to run, so its line is matched by pattern or skipped, and the rest is compared exactly.
 */
#include "app/start_banner.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "platform/fake/fake_environment.h"
#include "support/my_file.h"

namespace {

TEST(StartBannerTest, TestDateVersionTextAndOsText) {
  OsInfo info;
  {
    CSimulatedWindows xp("5.1.2600.2.3.0.1");
    info = DetectOs();
  }
  // The banner is printed while the host is simulated, so the Windows XP text can come only from
  // the record passed in, not from a new detection.
  CSimulatedWindows host(nullptr);
  // Where de_DE is installed the user's locale writes a comma; the test date
  // keeps its full stop all the same.
  CScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  PrintStartBanner("Tarnwick Fax Service Client. Version 0, 0, 0, 518.\r\nRelease Win32 date\r\n/bin/zentar", info);

  std::string strOutput = console.str();
  std::smatch match;
  // The group uses [\s\S] because a dot does not match line breaks, and the remaining text spans
  // several lines.
  ASSERT_TRUE(std::regex_match(
      strOutput, match,
      std::regex(" Test date: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n([\\s\\S]*)")))
      << strOutput;
  EXPECT_EQ(match[1].str(),
            " Tarnwick Fax Service Client. Version 0, 0, 0, 518.\r\nRelease Win32 date\r\n/bin/zentar\n"
            "\r\n\r\nMicrosoft Windows NT family: Windows XP\r\nversion 5.1 (Build 2600) Win32\r\nService Pack 3.0"
            "\n\n");
}

TEST(StartBannerTest, HostBannerNamesUnknownOs) {
  CSimulatedWindows host(nullptr);
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  PrintStartBanner("version", DetectOs());
  std::string strOutput = console.str();
  size_t nFirstLine = strOutput.find('\n');
  ASSERT_NE(nFirstLine, std::string::npos);
  EXPECT_EQ(strOutput.substr(nFirstLine + 1), " version\n\r\n: Unknown OS\r\nversion 0.0 (Build 0) Win32\n\n");
}

}  // namespace
