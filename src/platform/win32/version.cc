/*
 * Answers the version query either with fixed values for a host that is not Windows or with a
 * version taken from an environment variable. GetVersionExW checks the record size, then has
 * GetSimulatedWindowsVersion read and parse the variable, and fills the caller's record from the
 * result. Nothing is cached, so a change of the variable shows at the next query.
 */
#include "platform/win32/version.h"

#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/error.h"

namespace {

const char kSimulatedWindowsVariable[] = "ZENTAR_SIMULATED_WINDOWS";

// A host that is not Windows: no platform identifier of the Windows families.
const DWORD kHostPlatformId = 3;

// Plain decimal digits only: no sign, no blanks, no base prefix.
bool ParseField(const std::string& strField, unsigned long ulMax, unsigned long& ulValue) {
  // Ten digits are enough for 4294967295, the largest value a field may have. The length limit
  // also keeps a long run of digits from overflowing the sum before it is compared with ulMax.
  if (strField.empty() || strField.size() > 10) return false;
  ulValue = 0;
  for (char ch : strField) {
    if (ch < '0' || ch > '9') return false;
    ulValue = ulValue * 10 + static_cast<unsigned long>(ch - '0');
  }
  return ulValue <= ulMax;
}

}  // namespace

// Splits the text at the dots, checks the number of fields, then converts the first seven. version
// is written only after every field has passed, so a malformed value leaves it unchanged.
bool ParseSimulatedWindowsVersion(const char* szValue, SimulatedWindowsVersion& version) {
  if (szValue == nullptr) return false;
  std::string strValue = szValue;
  std::string fields[9];
  size_t nFields = 0;
  size_t nStart = 0;
  for (;;) {
    size_t nDot = strValue.find('.', nStart);
    // Stops a tenth field from being stored past the end of the array.
    if (nFields == 9) return false;
    fields[nFields++] = strValue.substr(nStart, nDot == std::string::npos ? std::string::npos : nDot - nStart);
    // The text after the last dot is a field too, so "5.1." ends in an empty field, and an empty
    // value is one empty field.
    if (nDot == std::string::npos) break;
    nStart = nDot + 1;
  }
  // An eighth field must be exactly "wow64" in lower case; nine fields are refused here.
  if (nFields != 7 && !(nFields == 8 && fields[7] == "wow64")) return false;
  unsigned long values[7];
  const unsigned long kMax[7] = {0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFF, 0xFFFF, 0xFF};
  for (size_t i = 0; i < 7; ++i)
    if (!ParseField(fields[i], kMax[i], values[i])) return false;
  version.dwMajorVersion = static_cast<DWORD>(values[0]);
  version.dwMinorVersion = static_cast<DWORD>(values[1]);
  version.dwBuildNumber = static_cast<DWORD>(values[2]);
  version.dwPlatformId = static_cast<DWORD>(values[3]);
  version.wServicePackMajor = static_cast<WORD>(values[4]);
  version.wServicePackMinor = static_cast<WORD>(values[5]);
  version.wProductType = static_cast<BYTE>(values[6]);
  // Eight fields got this far only because the last one was "wow64".
  version.bWow64 = nFields == 8;
  return true;
}

bool GetSimulatedWindowsVersion(SimulatedWindowsVersion& version) {
  return ParseSimulatedWindowsVersion(std::getenv(kSimulatedWindowsVariable), version);
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (lpVersionInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD dwSize = lpVersionInformation->dwOSVersionInfoSize;
  // The size the caller stored tells how much memory may be written, so it must match one of the
  // two records before anything is filled in.
  if (dwSize != sizeof(OSVERSIONINFOW) && dwSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  bool bExtended = dwSize == sizeof(OSVERSIONINFOEXW);

  SimulatedWindowsVersion simulated;
  if (!GetSimulatedWindowsVersion(simulated)) {
    // The extended record is refused before any field is changed.
    if (bExtended) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    OSVERSIONINFOW& info = *lpVersionInformation;
    info.dwMajorVersion = 0;
    info.dwMinorVersion = 0;
    info.dwBuildNumber = 0;
    info.dwPlatformId = kHostPlatformId;
    std::wmemset(info.szCSDVersion, L'\0', 128);
    return TRUE;
  }

  // Before the NT family had it, the extended record was unknown.
  if (bExtended && simulated.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OSVERSIONINFOW& info = *lpVersionInformation;
  info.dwMajorVersion = simulated.dwMajorVersion;
  info.dwMinorVersion = simulated.dwMinorVersion;
  info.dwBuildNumber = simulated.dwBuildNumber;
  // "4.10.2222.1.0.0.1" gives 4 << 24, 10 << 16 and 2222, together 0x040A08AE. The masks keep each
  // part within its own bits.
  if (simulated.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    info.dwBuildNumber = (simulated.dwMajorVersion & 0xFF) << 24 | (simulated.dwMinorVersion & 0xFF) << 16 |
                         (simulated.dwBuildNumber & 0xFFFF);
  info.dwPlatformId = simulated.dwPlatformId;
  std::wmemset(info.szCSDVersion, L'\0', 128);
  // Service pack 3 gives "Service Pack 3"; 0 leaves the string empty.
  if (simulated.wServicePackMajor != 0)
    std::swprintf(info.szCSDVersion, 128, L"Service Pack %u", static_cast<unsigned>(simulated.wServicePackMajor));
  if (bExtended) {
    // The cast holds because dwOSVersionInfoSize declared the larger record, whose first fields
    // match the basic one.
    auto& infoEx = *reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation);
    infoEx.wServicePackMajor = simulated.wServicePackMajor;
    infoEx.wServicePackMinor = simulated.wServicePackMinor;
    infoEx.wSuiteMask = 0;
    infoEx.wProductType = simulated.wProductType;
    infoEx.wReserved = 0;
  }
  return TRUE;
}
