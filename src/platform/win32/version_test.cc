/*
 * Checks the version query and the parser of the dotted version text against fixed values. A
 * CSimulatedWindows object puts a text into effect, GetVersionExW then fills the caller's record
 * from it, and a null text leaves the host's own answer. A record must carry its size before the
 * call, since the size tells the query which of the two layouts it was given.
 */
#include "platform/win32/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/error.h"
#include "platform/fake/fake_environment.h"

namespace {

OSVERSIONINFOEXW ExtendedRecord() {
  OSVERSIONINFOEXW info;
  // The fill makes a field the query leaves unwritten show up as 0xCC bytes instead of a plausible
  // zero. The size must be set after it, or the fill would overwrite it.
  std::memset(&info, 0xCC, sizeof info);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  return info;
}

OSVERSIONINFOW BasicRecord() {
  OSVERSIONINFOW info;
  std::memset(&info, 0xCC, sizeof info);
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  return info;
}

TEST(VersionTest, HostIsNoWindowsAndHasNoExtendedRecord) {
  CSimulatedWindows host(nullptr);
  OSVERSIONINFOEXW extended = ExtendedRecord();
  // Resetting the last error first shows that the code read below was set by this call.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  OSVERSIONINFOW basic = BasicRecord();
  ASSERT_TRUE(GetVersionExW(&basic));
  EXPECT_EQ(basic.dwMajorVersion, 0u);
  EXPECT_EQ(basic.dwMinorVersion, 0u);
  EXPECT_EQ(basic.dwBuildNumber, 0u);
  EXPECT_EQ(basic.dwPlatformId, 3u);
  EXPECT_EQ(std::wstring(basic.szCSDVersion), L"");
}

TEST(VersionTest, RecordSizeMustBeOneOfTheTwoRecords) {
  CSimulatedWindows xp("5.1.2600.2.3.0.1");
  OSVERSIONINFOEXW info = ExtendedRecord();
  // These sizes lie just off the two accepted ones, so a query that merely asked for "large
  // enough" would fail here. The last is one byte more than info has.
  for (DWORD dwSize : {DWORD{0}, static_cast<DWORD>(sizeof(OSVERSIONINFOW) - 1),
                       static_cast<DWORD>(sizeof(OSVERSIONINFOW) + 1),
                       static_cast<DWORD>(sizeof(OSVERSIONINFOEXW) + 1)}) {
    info.dwOSVersionInfoSize = dwSize;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) << dwSize;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << dwSize;
  }
  EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(VersionTest, SimulatedNtVersionFillsBothRecords) {
  // The fields are major 5, minor 1, build 2600, platform 2, service pack 3.0 and product type 1.
  CSimulatedWindows xp("5.1.2600.2.3.0.1");
  OSVERSIONINFOEXW extended = ExtendedRecord();
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  EXPECT_EQ(extended.dwOSVersionInfoSize, static_cast<DWORD>(sizeof(OSVERSIONINFOEXW)));
  EXPECT_EQ(extended.dwMajorVersion, 5u);
  EXPECT_EQ(extended.dwMinorVersion, 1u);
  EXPECT_EQ(extended.dwBuildNumber, 2600u);
  EXPECT_EQ(extended.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::wstring(extended.szCSDVersion), L"Service Pack 3");
  EXPECT_EQ(extended.wServicePackMajor, 3);
  EXPECT_EQ(extended.wServicePackMinor, 0);
  EXPECT_EQ(extended.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(extended.wSuiteMask, 0);

  OSVERSIONINFOW basic = BasicRecord();
  ASSERT_TRUE(GetVersionExW(&basic));
  EXPECT_EQ(basic.dwMajorVersion, 5u);
  EXPECT_EQ(basic.dwBuildNumber, 2600u);
}

TEST(VersionTest, WindowsNineXHasNoExtendedRecordAndVersionInTheBuildNumber) {
  CSimulatedWindows win98("4.10.2222.1.0.0.1");
  OSVERSIONINFOEXW extended = ExtendedRecord();
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&extended)));
  OSVERSIONINFOW basic = BasicRecord();
  ASSERT_TRUE(GetVersionExW(&basic));
  EXPECT_EQ(basic.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  // Major, minor and build are packed together: 4 is 0x04, 10 is 0x0A and 2222 is 0x08AE.
  EXPECT_EQ(basic.dwBuildNumber, 0x040A08AEu);
  EXPECT_EQ(std::wstring(basic.szCSDVersion), L"");
}

TEST(VersionTest, VariableIsReadOnEveryQuery) {
  // One record serves all three queries, so each call must leave the size field usable for the
  // next.
  OSVERSIONINFOW basic = BasicRecord();
  {
    CSimulatedWindows vista("6.0.6002.2.2.0.1");
    ASSERT_TRUE(GetVersionExW(&basic));
    EXPECT_EQ(basic.dwMajorVersion, 6u);
  }
  {
    CSimulatedWindows nt4("4.0.1381.2.6.0.1");
    ASSERT_TRUE(GetVersionExW(&basic));
    EXPECT_EQ(basic.dwMajorVersion, 4u);
    EXPECT_EQ(basic.dwBuildNumber, 1381u);
  }
  CSimulatedWindows host(nullptr);
  ASSERT_TRUE(GetVersionExW(&basic));
  EXPECT_EQ(basic.dwPlatformId, 3u);
}

TEST(VersionTest, ParsesTheSevenFieldsAndWow64) {
  SimulatedWindowsVersion version;
  ASSERT_TRUE(ParseSimulatedWindowsVersion("6.1.7601.2.1.0.3.wow64", version));
  EXPECT_EQ(version.dwMajorVersion, 6u);
  EXPECT_EQ(version.dwMinorVersion, 1u);
  EXPECT_EQ(version.dwBuildNumber, 7601u);
  EXPECT_EQ(version.dwPlatformId, 2u);
  EXPECT_EQ(version.wServicePackMajor, 1);
  EXPECT_EQ(version.wServicePackMinor, 0);
  EXPECT_EQ(version.wProductType, 3);
  EXPECT_TRUE(version.bWow64);
  // These are the largest values 32, 16 and 8 bits hold. Reusing version, whose bWow64 is still
  // true, shows that the parser resets the flag when the eighth field is absent.
  ASSERT_TRUE(ParseSimulatedWindowsVersion("4294967295.0.0.0.65535.65535.255", version));
  EXPECT_EQ(version.dwMajorVersion, 4294967295u);
  EXPECT_FALSE(version.bWow64);
}

TEST(VersionTest, MalformedValuesLeaveTheHost) {
  // The texts have a wrong number of fields, an eighth field other than wow64, a number one past
  // its type's range (256, 65536, 4294967296), or something other than plain decimal digits.
  const char* kMalformed[] = {
      "",
      "5.1",
      "5.1.2600.2.3.0",
      "5.1.2600.2.3.0.1.x64",
      "5.1.2600.2.3.0.1.wow64.1",
      "5.1.2600.2.3.0.1.",
      "5.1.2600.2.3.0.256",
      "5.1.2600.2.65536.0.1",
      "5.1.4294967296.2.3.0.1",
      "-5.1.2600.2.3.0.1",
      "+5.1.2600.2.3.0.1",
      " 5.1.2600.2.3.0.1",
      "5..2600.2.3.0.1",
      "0x5.1.2600.2.3.0.1",
      "Windows XP",
  };
  for (const char* szValue : kMalformed) {
    SimulatedWindowsVersion version;
    EXPECT_FALSE(ParseSimulatedWindowsVersion(szValue, version)) << szValue;
    // A text the parser refuses must act like a null one and give platform 3.
    CSimulatedWindows simulated(szValue);
    OSVERSIONINFOW basic = BasicRecord();
    ASSERT_TRUE(GetVersionExW(&basic));
    EXPECT_EQ(basic.dwPlatformId, 3u) << szValue;
  }
}

}  // namespace
