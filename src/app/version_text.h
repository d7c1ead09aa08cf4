// The program's version text: display name and file version, build date,
// full path of the executable, joined by "\r\n".
#pragma once

#include <string>

/// The program's display name (string resource 101), empty when missing.
std::wstring DisplayName();

/// The version text of the running executable.
std::wstring VersionText();

/// The version text as read through the executable at szFullPath. Only the
/// running executable carries the version resource, so for another file the
/// version reads "ERROR: Get '<short path>' file version failed!".
std::wstring VersionTextOfModule(const wchar_t* szFullPath);
