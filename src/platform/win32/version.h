// The version query of the running system (GetVersionExW).
//
// This host is not Windows: the basic query answers platform identifier 3
// (outside VER_PLATFORM_WIN32s..VER_PLATFORM_WIN32_NT), version 0.0, build 0
// and an empty szCSDVersion; the extended query fails with ERROR_NOT_SUPPORTED.
//
// A Windows version can be simulated, as a compatibility layer lets one
// choose the version a program is told. The environment variable
// ZENTAR_SIMULATED_WINDOWS, read by this layer on every query, holds
//
//   major.minor.build.platformId.spMajor.spMinor.productType[.wow64]
//
// seven decimal numbers and an optional last field "wow64", for example
// "5.1.2600.2.3.0.1" (Windows XP SP3), "6.1.7601.2.1.0.3.wow64" (Windows
// Server 2008 R2 SP1, this process running as 32-bit on 64-bit Windows) or
// "4.10.2222.1.0.0.1" (Windows 98 SE). productType is VER_NT_WORKSTATION (1),
// VER_NT_DOMAIN_CONTROLLER (2) or VER_NT_SERVER (3); spMajor and spMinor are
// at most 65535, productType at most 255. As on the platform, only the NT
// family (platformId 2) answers the extended query, the Windows 9x family
// (platformId 1) carries major and minor in the high word of dwBuildNumber,
// and szCSDVersion reads "Service Pack N" when spMajor is not 0. kernel32
// exports GetSystemWow64DirectoryW from NT 5.1 on; "wow64" makes it succeed
// (and exports it whatever the version). An empty, unset or malformed value
// leaves the host's answers.
#pragma once

#include "platform/win32/windef.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;

/// OSVERSIONINFOW and more after it, so it is passed to GetVersionExW by a cast.
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;

/// The record kind is told by dwOSVersionInfoSize (sizeof either record;
/// anything else fails with ERROR_INSUFFICIENT_BUFFER).
BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

/// The parsed value of ZENTAR_SIMULATED_WINDOWS (layer use).
struct SimulatedWindowsVersion {
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  BYTE wProductType;
  bool bWow64;
};

/// Parses a value of the format above; false when it is malformed.
bool ParseSimulatedWindowsVersion(const char* szValue, SimulatedWindowsVersion& version);
/// Reads ZENTAR_SIMULATED_WINDOWS now; false when no valid value is set.
bool GetSimulatedWindowsVersion(SimulatedWindowsVersion& version);
