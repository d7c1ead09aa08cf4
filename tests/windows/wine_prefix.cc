/*
 * Keeps one Wine prefix in the build directory and runs Windows programs in it. Its state lives
 * outside the process: the prefix on disk, a stamp file that marks it complete, and the prefix's
 * wineserver. Prepare has to succeed before programs are run or the registry is changed;
 * StartServer then keeps a server up between runs, and Shutdown ends it. Program runs and registry
 * edits both go through RunWine, which passes the standard streams through files.
 */
#include "wine_prefix.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <sstream>

namespace {

const char kWine[] = "/usr/bin/wine";
// Debian's wine32 package: the loader of 32-bit programs.
const char kWine32Loader[] = "/usr/lib/wine/wine";

std::string PrefixPath() { return std::string(ZENTAR_BINARY_DIR) + "/wine-prefix"; }
std::string ReadyStamp() { return PrefixPath() + "/zentar-prefix-ready"; }

bool Executable(const std::string& strPath) { return access(strPath.c_str(), X_OK) == 0; }

// An empty string means success, here and in the functions that return this text.
std::string Outcome(const char* szStep, const ProcessResult& result) {
  if (result.nExitCode == 0) return "";
  return std::string(szStep) + " exited with " + std::to_string(result.nExitCode) + ": " + result.strStderr;
}

}  // namespace

std::vector<WindowsBuild> ConfiguredWindowsBuilds() {
  std::vector<WindowsBuild> builds;
  std::istringstream list(ZENTAR_WINDOWS_BUILDS);
  std::string strEntry;
  // "win32=/b/a.exe;win64=/b/c.exe" gives two builds. The split is at the first '=', so a path may
  // hold another; an entry without one is dropped, and an empty list gives no builds.
  while (std::getline(list, strEntry, ';')) {
    size_t nEqual = strEntry.find('=');
    if (nEqual != std::string::npos) builds.push_back({strEntry.substr(0, nEqual), strEntry.substr(nEqual + 1)});
  }
  return builds;
}

std::string WhyWindowsBuildCannotRun(const WindowsBuild& build) {
  if (!std::filesystem::exists(build.strExe))
    return build.strExe + " is not built (make windows builds it; it needs Debian's mingw-w64 compilers)";
  if (!Executable(kWine)) return "Wine is not installed (Debian's wine and wine64)";
  if (build.strName == "win32" && !Executable(kWine32Loader))
    return "32-bit Wine is not installed (Debian's wine32, of the i386 architecture)";
  return "";
}

std::vector<std::string> CWinePrefix::Environment() {
  // No display: zentar is a console program, and wineboot needs none either.
  // Mono and Gecko are never asked for, which would want a download.
  return {"WINEPREFIX=" + PrefixPath(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=",
          "WAYLAND_DISPLAY="};
}

std::string CWinePrefix::Prepare() {
  // A stamped prefix is reused as it is, so a change to the steps below takes effect only once the
  // stamp or the prefix is deleted.
  if (std::filesystem::exists(ReadyStamp())) return "";
  // Without the stamp, whatever is there may be half made, so setup starts from nothing.
  std::filesystem::remove_all(PrefixPath());
  const std::string strDir = ZENTAR_BINARY_DIR;
  std::string strFailure = Outcome("wineboot", RunProcess({"/usr/bin/wineboot", "--init"}, strDir, "", Environment()));
  if (strFailure.empty())
    strFailure = Outcome("winecfg", RunProcess({"/usr/bin/winecfg", "-v", "winxp64"}, strDir, "", Environment()));
  // wineboot leaves its server running to finish writing the registry.
  if (strFailure.empty())
    strFailure = Outcome("wineserver", RunProcess({"/usr/bin/wineserver", "-w"}, strDir, "", Environment()));
  if (!strFailure.empty()) return strFailure;
  // Written last, after the wait for the server, so an interrupted setup leaves no stamp and is
  // redone.
  WriteFileBytes(ReadyStamp(), "");
  return "";
}

// The server outlives the shell that starts it, so its descriptors go to /dev/null rather than
// holding RunProcess's pipes open.
void CWinePrefix::StartServer() {
  // One server for all runs, rather than one started by each run and ended
  // three idle seconds after it; this one waits ten.
  RunProcess({"/bin/sh", "-c", "/usr/bin/wineserver -p10 </dev/null >/dev/null 2>&1"}, ZENTAR_BINARY_DIR, "",
             Environment());
}

void CWinePrefix::Shutdown() { RunProcess({"/usr/bin/wineserver", "-k"}, ZENTAR_BINARY_DIR, "", Environment()); }

namespace {

// The first program of a server starts Wine's own services, which inherit
// its standard descriptors and outlive it: output pipes would stay open
// after the program ends. Files do not hold the reader up.
ProcessResult RunWine(const std::vector<std::string>& args, const std::string& strWorkDir, const std::string& strStdin,
                      const std::vector<std::string>& extraEnvironment) {
  CTempDir io;
  // Written even when empty, since the shell's "<" fails on a missing file.
  WriteFileBytes(io.File("stdin"), strStdin);
  // After -c and the script, the next argument becomes $0, here Wine, and the rest "$@", so an
  // argument such as "my fax.tif" stays whole. With exec, the exit code is that of Wine itself.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "exec \"$0\" \"$@\" <\"$ZENTAR_WINE_IN\" >\"$ZENTAR_WINE_OUT\" 2>\"$ZENTAR_WINE_ERR\"",
                                   kWine};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment = CWinePrefix::Environment();
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  environment.insert(environment.end(), {"ZENTAR_WINE_IN=" + io.File("stdin"), "ZENTAR_WINE_OUT=" + io.File("stdout"),
                                         "ZENTAR_WINE_ERR=" + io.File("stderr")});
  ProcessResult result = RunProcess(argv, strWorkDir, "", environment);
  result.strStdout = ReadFileBytes(io.File("stdout"));
  result.strStderr = ReadFileBytes(io.File("stderr"));
  return result;
}

}  // namespace

ProcessResult CWinePrefix::Run(const std::string& strExe, const std::vector<std::string>& args,
                               const std::string& strWorkDir, const std::string& strStdin,
                               const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {strExe};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunWine(argv, strWorkDir, strStdin, environment);
}

// The flag picks the 64-bit or 32-bit registry view; programs of each width look up their COM
// classes in their own.
std::string CWinePrefix::ImportRegistry(const std::string& strRegFile, bool b64Bit) {
  return Outcome("reg import", RunWine({"reg", "import", WindowsPathOf(strRegFile), b64Bit ? "/reg:64" : "/reg:32"},
                                       ZENTAR_BINARY_DIR, "", {}));
}

// /f answers the confirmation prompt. The outcome is dropped, so a key that does not exist is no
// error.
void CWinePrefix::DeleteRegistryKey(const std::string& strKey, bool b64Bit) {
  RunWine({"reg", "delete", strKey, "/f", b64Bit ? "/reg:64" : "/reg:32"}, ZENTAR_BINARY_DIR, "", {});
}

// Wine maps Z: to the root directory: "/b/../c/a.exe" becomes "Z:\c\a.exe". A relative path is
// taken from the current directory.
std::string WindowsPathOf(const std::string& strPath) {
  std::string strWindows = "Z:" + std::filesystem::absolute(strPath).lexically_normal().string();
  for (char& ch : strWindows)
    if (ch == '/') ch = '\\';
  return strWindows;
}

// Takes only full paths on Z: or C:, in either case: "c:\temp\x" becomes drive_c/temp/x inside the
// prefix. Anything else, such as "C:x" or another drive, gives an empty string.
std::string UnixPathOf(const std::string& strWindowsPath) {
  if (strWindowsPath.size() < 3 || strWindowsPath[1] != ':' || strWindowsPath[2] != '\\') return "";
  std::string strPath = strWindowsPath.substr(2);
  for (char& ch : strPath)
    if (ch == '\\') ch = '/';
  const char chDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(strWindowsPath[0])));
  if (chDrive == 'Z') return strPath;
  if (chDrive == 'C') return PrefixPath() + "/drive_c" + strPath;
  return "";
}
