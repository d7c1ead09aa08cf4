/*
 * Checks the version text in three situations: the running executable, a file without version
 * information, and a path that does not exist. The first test derives its expected date from the
 * file itself, while the other two compare against fixed text. ModificationTimeText formats the
 * date on its own through the C library, so the program's formatting is checked against a second
 * source.
 */
#include "app/version_text.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/ansi_text.h"
#include "platform/fake/fake_environment.h"
#include "platform/win32/module.h"

namespace {

std::wstring ExecutablePath() {
  WCHAR szPath[1024];
  GetModuleFileNameW(nullptr, szPath, 1024);
  return szPath;
}

// The build date as the C library writes the file's modification time.
std::wstring ModificationTimeText(const std::string& strPath) {
  struct stat st;
  // A failed stat gives a text the pattern's date group can't match, so a missing file can't pass
  // as an equal date.
  if (stat(strPath.c_str(), &st) != 0) return L"(no file)";
  tm local;
  localtime_r(&st.st_mtime, &local);
  char szDate[128];
  strftime(szDate, sizeof szDate, "%A, %B %d, %Y %H:%M.%S", &local);
  return AnsiToWide(szDate);
}

TEST(VersionTextTest, RunningExecutable) {
  std::wstring strPath = ExecutablePath();
  std::wstring strText = VersionText();
  std::wsmatch match;
  // Group 1 is the whole date, group 2 only the weekday inside it, and group 3 the path, hence the
  // jump from match[1] to match[3] below.
  ASSERT_TRUE(std::regex_match(strText, match,
                               std::wregex(L"Tarnwick Fax Service Client\\. Version 0, 0, 0, 518\\.\r\n"
                                           L"Release Win32 ((Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|"
                                           L"Sunday), [A-Z][a-z]+ \\d{2}, \\d{4} \\d{2}:\\d{2}\\.\\d{2})\r\n(.*)")))
      << WideToAnsi(strText);
  EXPECT_EQ(match[1].str(), ModificationTimeText(WideToAnsi(strPath)));
  EXPECT_EQ(match[3].str(), strPath);
}

TEST(VersionTextTest, OtherFileHasNoVersionResource) {
  // The expected date is fixed text, so the zone must be set before the version text is built;
  // elsewhere 10:44.40 would shift by the local offset.
  CScopedEnvironment zone("TZ", "UTC0");
  std::string strPath = testing::TempDir() + "zentar_version_text_other";
  FILE* pFile = std::fopen(strPath.c_str(), "w");
  ASSERT_NE(pFile, nullptr);
  std::fclose(pFile);
  // 2026-12-22 10:44:40 UTC
  timespec times[2] = {{1797936280, 0}, {1797936280, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, strPath.c_str(), times, 0), 0);

  std::wstring strWidePath = AnsiToWide(strPath);
  EXPECT_EQ(VersionTextOfModule(strWidePath.c_str()),
            L"Tarnwick Fax Service Client. Version ERROR: Get '" + strWidePath +
                L"' file version failed!.\r\nRelease Win32 Tuesday, December 22, 2026 10:44.40\r\n" + strWidePath);
  std::remove(strPath.c_str());
}

TEST(VersionTextTest, MissingFileHasNeitherVersionNorDate) {
  // Without a file the date is empty, but the space after "Win32" stays.
  EXPECT_EQ(VersionTextOfModule(L"/no/such/dir/zentar"),
            L"Tarnwick Fax Service Client. Version ERROR: Get '/no/such/dir/zentar' file version failed!.\r\n"
            L"Release Win32 \r\n/no/such/dir/zentar");
}

}  // namespace
