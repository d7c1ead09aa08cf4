// Detection of the running Windows version and its description.
#pragma once

#include <string>

#include "platform/win32/windows.h"
#include "support/os_kind.h"

/// The result of one detection.
struct OsInfo {
  /// As the version query returned it (only the basic part when extendedOk is false).
  OSVERSIONINFOEXW version;
  /// Whether the extended query succeeded; it decides the service-pack line.
  bool extendedOk;
  OsKind kind;
};

/// Queries the running system (extended record first, then the basic one)
/// and maps its version to a kind; OsUnknown when both queries fail or the
/// version is none of the known ones.
OsInfo DetectOs();

/// Maps version data to a kind (the product type counts for 6.0 and 6.1,
/// the platform identifier for 4.0).
OsKind OsKindOfVersion(const OSVERSIONINFOEXW& version);

/// The name printed for a kind; 0 (Windows 7), 11 and any other value read "Unknown OS".
std::wstring OsKindName(int nKind);

/// Two line breaks, the family line with the kind's name, the version line
/// and, when the extended query succeeded, the service-pack line.
std::wstring OsText(const OsInfo& info);
