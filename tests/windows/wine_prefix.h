// Test support: running the Windows builds of zentar under Wine, in a private
// Wine prefix that tells programs they run on Windows XP x64 / Server 2003.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"

/// One Windows build of zentar.exe.
struct WindowsBuild {
  std::string strName;  ///< "win32" or "win64"
  std::string strExe;   ///< its zentar.exe on this machine
};

/// How a test names its build in its messages.
inline void PrintTo(const WindowsBuild& build, std::ostream* pStream) { *pStream << build.strName << " " << build.strExe; }

/// The Windows builds this build was configured with (ZENTAR_WINDOWS_BUILDS).
std::vector<WindowsBuild> ConfiguredWindowsBuilds();

/// Why a build cannot run here ("" when it can): no zentar.exe, no Wine, or
/// no 32-bit Wine for the 32-bit build.
std::string WhyWindowsBuildCannotRun(const WindowsBuild& build);

/// The prefix under this build's directory. The first use in a build makes it
/// (wineboot) and sets the Windows version; later runs find it ready.
class CWinePrefix {
 public:
  /// Makes the prefix when it is not there yet; "" on success, else what failed.
  static std::string Prepare();
  /// Starts the prefix's wine server unless it runs.
  static void StartServer();
  /// Ends the prefix's wine server, and with it anything still running there.
  static void Shutdown();

  /// Runs strExe with the arguments in strWorkDir under Wine, with the
  /// environment entries ("NAME=value") added.
  static ProcessResult Run(const std::string& strExe, const std::vector<std::string>& args,
                           const std::string& strWorkDir, const std::string& strStdin = "",
                           const std::vector<std::string>& environment = {});
  /// Imports a registry file into the 32-bit or the 64-bit view of the
  /// prefix's registry; "" on success, else what failed.
  static std::string ImportRegistry(const std::string& strRegFile, bool b64Bit);
  /// Deletes a registry key with its subkeys from one view; a key that is
  /// not there is no failure.
  static void DeleteRegistryKey(const std::string& strKey, bool b64Bit);
  /// The environment entries of every Wine command.
  static std::vector<std::string> Environment();
};

/// The file of this machine that a Windows path of the prefix names: drive C:
/// is the prefix's drive_c, Z: the root.
std::string UnixPathOf(const std::string& strWindowsPath);

/// The path Windows programs see for a file of this machine (Z:\..., Wine's
/// drive for the root), as in a program's own command line.
std::string WindowsPathOf(const std::string& strPath);
