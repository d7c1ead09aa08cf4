/*
 * Checks version detection and its text against simulated Windows versions. A CSimulatedWindows
 * object sets what the version query and the WOW64 lookup report, so it must exist before DetectOs
 * or OsText is called. The tests cover the mapping from version to kind, the split between stored
 * and freshly queried data, and the printed name of each kind value.
 */
#include "app/os_info.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_environment.h"

namespace {

struct DetectionCase {
  // The numbers give major, minor, build, platform, service pack major and minor, and end with the
  // product type; "wow64" may follow. So "6.1.7601.2.1.0.3.wow64" is version 6.1, build 7601, NT
  // platform, service pack 1.0, a server, seen from a 32-bit process on 64-bit Windows.
  const char* szSimulated;  // nullptr: the host as it is
  // Checked apart from the text, because Windows 7 and an unknown system both print "Unknown OS".
  OsKind eKind;
  bool bExtendedOk;
  const wchar_t* szText;
};

TEST(OsInfoTest, DetectionAndTextOfSimulatedVersions) {
  // Some entries differ in one property to show what decides the kind. 6.1.7601 with product type
  // 1 is Windows 7 and with 3 is Server 2008 R2; 6.0.6001 gives Server 2008 for both 2 and 3.
  // Version 4.0 is NT on platform 2 and Windows 95 on platform 1.
  const DetectionCase kCases[] = {
      {"5.1.2600.2.3.0.1", OsWindowsXP, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows XP\r\nversion 5.1 (Build 2600) Win32\r\nService Pack 3.0"},
      {"6.1.7601.2.1.0.3.wow64", OsWindowsServer2008R2, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Server 2008 R2\r\nversion 6.1 (Build 7601) x64\r\n"
       L"Service Pack 1.0"},
      {"6.1.7601.2.1.0.1", OsWindows7, true,
       L"\r\n\r\nMicrosoft Windows NT family: Unknown OS\r\nversion 6.1 (Build 7601) Win32\r\nService Pack 1.0"},
      {"6.0.6002.2.2.0.1", OsWindowsVista, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Vista\r\nversion 6.0 (Build 6002) Win32\r\nService Pack 2.0"},
      {"6.0.6001.2.1.0.3", OsWindowsServer2008, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Server 2008\r\nversion 6.0 (Build 6001) Win32\r\n"
       L"Service Pack 1.0"},
      {"6.0.6001.2.1.0.2", OsWindowsServer2008, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Server 2008\r\nversion 6.0 (Build 6001) Win32\r\n"
       L"Service Pack 1.0"},
      {"5.2.3790.2.2.1.3.wow64", OsWindowsServer2003, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Server 2003\r\nversion 5.2 (Build 3790) x64\r\n"
       L"Service Pack 2.1"},
      {"5.0.2195.2.4.0.1", OsWindows2000, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows 2000\r\nversion 5.0 (Build 2195) Win32\r\nService Pack 4.0"},
      {"4.0.1381.2.6.0.1", OsWindowsNT, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows NT\r\nversion 4.0 (Build 1381) Win32\r\nService Pack 6.0"},
      // The 9x family has no extended record, so no service-pack line.
      {"4.90.3000.1.0.0.1", OsWindowsMe, false,
       L"\r\n\r\nMicrosoft Windows 98 family: Windows Me\r\nversion 4.90 (Build 3000) Win32"},
      {"4.10.2222.1.0.0.1", OsWindows98, false,
       L"\r\n\r\nMicrosoft Windows 98 family: Windows 98\r\nversion 4.10 (Build 2222) Win32"},
      {"4.0.950.1.0.0.1", OsWindows95, false,
       L"\r\n\r\nMicrosoft Windows 95 family: Windows 95\r\nversion 4.0 (Build 950) Win32"},
      {"3.10.0.0.0.0.1", OsUnknown, false, L"\r\n\r\nMicrosoft Win32s: Unknown OS\r\nversion 3.10 (Build 0) Win32"},
      {"10.0.19045.2.0.0.1", OsUnknown, true,
       L"\r\n\r\nMicrosoft Windows NT family: Unknown OS\r\nversion 10.0 (Build 19045) Win32\r\nService Pack 0.0"},
      // Only the low 16 bits of the build number are shown (131073 is 0x20001).
      {"6.1.131073.2.0.0.3", OsWindowsServer2008R2, true,
       L"\r\n\r\nMicrosoft Windows NT family: Windows Server 2008 R2\r\nversion 6.1 (Build 1) Win32\r\n"
       L"Service Pack 0.0"},
      // This host: no Windows family, no service pack.
      {nullptr, OsUnknown, false, L"\r\n: Unknown OS\r\nversion 0.0 (Build 0) Win32"},
  };
  for (const DetectionCase& testCase : kCases) {
    // Made anew in each round and kept until the round ends, since OsText queries the system as
    // well.
    CSimulatedWindows simulated(testCase.szSimulated);
    OsInfo info = DetectOs();
    // A null pointer must not be streamed into the failure message, so the host case gets a name.
    const char* szName = testCase.szSimulated ? testCase.szSimulated : "host";
    EXPECT_EQ(info.kind, testCase.eKind) << szName;
    EXPECT_EQ(info.extendedOk, testCase.bExtendedOk) << szName;
    EXPECT_EQ(OsText(info), testCase.szText) << szName;
  }
}

TEST(OsInfoTest, TextFollowsTheRecordNotTheQuery) {
  // A 32-bit process on 64-bit Windows is only known from kernel32 now.
  OsInfo info;
  {
    // The block ends the first simulation before the second begins; the record in info outlives
    // it.
    CSimulatedWindows xp("5.1.2600.2.3.0.1");
    info = DetectOs();
  }
  // The version numbers are the same as before and only the WOW64 part differs, so "x64" in the
  // text can come only from the query made inside OsText.
  CSimulatedWindows xp64("5.1.2600.2.3.0.1.wow64");
  EXPECT_EQ(OsText(info),
            L"\r\n\r\nMicrosoft Windows NT family: Windows XP\r\nversion 5.1 (Build 2600) x64\r\nService Pack 3.0");
}

// The array index is the kind's numeric value, so the test also fixes the order of the values, on
// which the range check for refused systems depends.
TEST(OsInfoTest, PrintedNamesOfTheKinds) {
  const wchar_t* kNames[] = {L"Unknown OS",
                             L"Windows Vista",
                             L"Windows Server 2008",
                             L"Windows Server 2008 R2",
                             L"Windows Server 2003",
                             L"Windows XP",
                             L"Windows 2000",
                             L"Windows Me",
                             L"Windows 98",
                             L"Windows NT",
                             L"Windows 95",
                             L"Unknown OS"};
  for (int nKind = 0; nKind <= 11; ++nKind) EXPECT_EQ(OsKindName(nKind), kNames[nKind]) << nKind;
  // The parameter is a plain int, so values outside the enumeration are possible and must reach
  // the default name.
  EXPECT_EQ(OsKindName(-1), L"Unknown OS");
  EXPECT_EQ(OsKindName(12), L"Unknown OS");
}

}  // namespace
