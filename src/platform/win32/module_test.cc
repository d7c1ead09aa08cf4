/*
 * Checks how modules and exports are found, for the running test binary and for kernel32 under
 * different simulated Windows versions. The expected path is read separately from the process's
 * own link, and a CSimulatedWindows object sets the version a test runs under. Where an error code
 * matters, most tests first reset the last error, so that a value left by an earlier call cannot
 * pass for the expected one.
 */
#include "platform/win32/module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/fake/fake_environment.h"
#include "platform/win32/layer_text.h"

namespace {

// Must match the export's real signature, since the tests call through it after casting the
// FARPROC.
typedef UINT (*GetSystemWow64DirectoryWFunction)(LPWSTR lpBuffer, UINT uSize);

std::wstring ExecutablePath() {
  char szPath[PATH_MAX];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t cb = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  if (cb < 0) return L"";
  szPath[cb] = '\0';
  return layer_text::AnsiToWide(szPath);
}

TEST(ModuleTest, FileNameOfTheExecutableIsTheTestBinary) {
  WCHAR szPath[1024];
  DWORD cch = GetModuleFileNameW(nullptr, szPath, 1024);
  std::wstring strPath(szPath);
  EXPECT_EQ(cch, strPath.size());
  EXPECT_EQ(strPath, ExecutablePath());
  // "/zentar_tests" has 13 characters; a shorter path would make the substr below throw.
  ASSERT_GT(strPath.size(), 13u);
  EXPECT_EQ(strPath.substr(strPath.size() - 13), L"/zentar_tests");
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), szPath, 1024), cch);
}

TEST(ModuleTest, FileNameIsCutToTheBufferAsOnThePlatform) {
  std::wstring strFull = ExecutablePath();
  WCHAR szPath[5];
  SetLastError(ERROR_SUCCESS);
  // Five places hold four characters and the terminator, and a cut path returns the buffer size,
  // not a length.
  EXPECT_EQ(GetModuleFileNameW(nullptr, szPath, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(szPath), strFull.substr(0, 4));
}

TEST(ModuleTest, ShortPathIsThePathOfAnExistingFile) {
  std::wstring strPath = ExecutablePath();
  WCHAR szShort[MAX_PATH];
  EXPECT_EQ(GetShortPathNameW(strPath.c_str(), szShort, MAX_PATH), strPath.size());
  EXPECT_EQ(std::wstring(szShort), strPath);
  // Three places are too few, so the result is the size needed, one more than the length for the
  // terminator.
  EXPECT_EQ(GetShortPathNameW(strPath.c_str(), szShort, 3), strPath.size() + 1);

  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetShortPathNameW(L"/no/such/dir/zentar", szShort, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ModuleTest, Kernel32IsFoundByNameInAnyCase) {
  HMODULE hKernel32 = GetModuleHandleW(L"kernel32");
  ASSERT_NE(hKernel32, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"KERNEL32.DLL"), hKernel32);
  EXPECT_NE(GetModuleHandleW(nullptr), hKernel32);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleHandleW(L"user32"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(ModuleTest, NativeProcessHasNoWow64Directory) {
  // With no Windows simulated the export is hidden from GetProcAddress, but the function can still
  // be called directly and then fails with its own error.
  CSimulatedWindows host(nullptr);
  HMODULE hKernel32 = GetModuleHandleW(L"kernel32");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetProcAddress(hKernel32, "GetSystemWow64DirectoryW"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  WCHAR szDirectory[MAX_PATH];
  EXPECT_EQ(GetSystemWow64DirectoryW(szDirectory, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  // Other exports are there all the same.
  EXPECT_NE(GetProcAddress(hKernel32, "GetModuleFileNameW"), nullptr);
}

TEST(ModuleTest, ThirtyTwoBitWindowsHasTheFunctionButItFails) {
  // Versions 5.1 and 6.1 both reach the XP limit without wow64: the export is found, but calling
  // it fails.
  for (const char* szSimulated : {"5.1.2600.2.3.0.1", "6.1.7601.2.1.0.1"}) {
    CSimulatedWindows simulated(szSimulated);
    FARPROC pfn = GetProcAddress(GetModuleHandleW(L"kernel32"), "GetSystemWow64DirectoryW");
    ASSERT_NE(pfn, nullptr) << szSimulated;
    auto pfnGetDirectory = reinterpret_cast<GetSystemWow64DirectoryWFunction>(reinterpret_cast<void (*)()>(pfn));
    WCHAR szDirectory[MAX_PATH];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(pfnGetDirectory(szDirectory, MAX_PATH), 0u) << szSimulated;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
  }
}

TEST(ModuleTest, WindowsBeforeXpHasNoWow64Function) {
  // 5.0 misses the 5.1 limit by its minor number. 4.10 fails on the major number, so its higher
  // minor number does not help.
  for (const char* szSimulated : {"5.0.2195.2.4.0.1", "4.10.2222.1.0.0.1"}) {
    CSimulatedWindows simulated(szSimulated);
    EXPECT_EQ(GetProcAddress(GetModuleHandleW(L"kernel32"), "GetSystemWow64DirectoryW"), nullptr) << szSimulated;
  }
}

TEST(ModuleTest, Wow64ProcessFindsAndCallsTheFunction) {
  CSimulatedWindows server("6.1.7601.2.1.0.3.wow64");
  FARPROC pfn = GetProcAddress(GetModuleHandleW(L"kernel32"), "GetSystemWow64DirectoryW");
  ASSERT_NE(pfn, nullptr);
  auto pfnGetDirectory = reinterpret_cast<GetSystemWow64DirectoryWFunction>(reinterpret_cast<void (*)()>(pfn));
  WCHAR szDirectory[MAX_PATH];
  // "/usr/lib32" has 10 characters, and success does not count the terminator.
  EXPECT_EQ(pfnGetDirectory(szDirectory, MAX_PATH), 10u);
  EXPECT_EQ(std::wstring(szDirectory), L"/usr/lib32");
  // A buffer of 4 is too small, so the answer is 11, this time with the terminator.
  EXPECT_EQ(pfnGetDirectory(szDirectory, 4), 11u);
}

TEST(ModuleTest, UnknownNamesOrdinalsAndModulesFindNothing) {
  // Under wow64 the export exists, so each failure below comes from the name, the ordinal or the
  // module.
  CSimulatedWindows server("6.1.7601.2.1.0.3.wow64");
  HMODULE hKernel32 = GetModuleHandleW(L"kernel32");
  EXPECT_EQ(GetProcAddress(hKernel32, "GetSystemWow64DirectoryA"), nullptr);
  // 42 lies below 0x10000 and is taken as an ordinal, so it is never read as a string.
  EXPECT_EQ(GetProcAddress(hKernel32, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(42))), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), "GetSystemWow64DirectoryW"), nullptr);
  // Unlike in GetModuleFileNameW, a null module does not mean the executable here; it is an
  // unknown module.
  EXPECT_EQ(GetProcAddress(nullptr, "GetSystemWow64DirectoryW"), nullptr);
}

}  // namespace
