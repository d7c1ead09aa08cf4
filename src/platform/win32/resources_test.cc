/*
 * Checks the string table and the version calls against the test program itself, which is the
 * running executable here and so the one file with a version resource. ReadFileVersion chains the
 * three version calls as a program would; the tests give it the plain path and a symbolic link.
 * Failure cases check the result and often the last error, which is first reset so that an old
 * code cannot pass for a new one.
 */
#include "platform/win32/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/module.h"
#include "platform/win32/layer_text.h"

namespace {

std::wstring ExecutablePath() {
  WCHAR szPath[1024];
  GetModuleFileNameW(nullptr, szPath, 1024);
  return szPath;
}

// The file version read the way a program reads it, or false.
bool ReadFileVersion(const std::wstring& strPath, DWORD& dwMS, DWORD& dwLS) {
  // Starts at 1 so that the check for 0 proves the call wrote it.
  DWORD dwHandle = 1;
  DWORD dwSize = GetFileVersionInfoSizeW(strPath.c_str(), &dwHandle);
  EXPECT_EQ(dwHandle, 0u);
  if (dwSize == 0) return false;
  std::vector<BYTE> block(dwSize);
  if (!GetFileVersionInfoW(strPath.c_str(), dwHandle, dwSize, block.data())) return false;
  VS_FIXEDFILEINFO* pInfo = nullptr;
  UINT uLength = 0;
  // pInfo points into block, so the numbers are copied out before the vector goes away.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&pInfo), &uLength)) return false;
  EXPECT_EQ(uLength, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(pInfo->dwSignature, VS_FFI_SIGNATURE);
  dwMS = pInfo->dwFileVersionMS;
  dwLS = pInfo->dwFileVersionLS;
  return true;
}

TEST(ResourcesTest, StringResource101IsTheDisplayName) {
  WCHAR szName[260];
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 101, szName, 260), 27);
  EXPECT_EQ(std::wstring(szName), L"Tarnwick Fax Service Client");
  // Room for 9 leaves 8 characters and the terminator, which ends the copy just before the first
  // space.
  EXPECT_EQ(LoadStringW(nullptr, 101, szName, 9), 8);
  EXPECT_EQ(std::wstring(szName), L"Tarnwick");

  const wchar_t* pszResource = nullptr;
  // With length 0 the buffer argument is the address of a pointer, hence the cast.
  EXPECT_EQ(LoadStringW(nullptr, 101, reinterpret_cast<LPWSTR>(&pszResource), 0), 27);
  ASSERT_NE(pszResource, nullptr);
  EXPECT_EQ(std::wstring(pszResource, 27), L"Tarnwick Fax Service Client");
}

TEST(ResourcesTest, OtherStringsAndModulesHaveNone) {
  // The old text shows that a failed call empties the buffer instead of leaving it alone.
  WCHAR szName[260] = L"old";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(LoadStringW(nullptr, 102, szName, 260), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(std::wstring(szName), L"");
  // String 101 exists, so the module alone makes this call fail.
  EXPECT_EQ(LoadStringW(GetModuleHandleW(L"kernel32"), 101, szName, 260), 0);
}

TEST(ResourcesTest, RunningExecutableHasFileVersion0_0_0_518) {
  DWORD dwMS = 1, dwLS = 1;
  ASSERT_TRUE(ReadFileVersion(ExecutablePath(), dwMS, dwLS));
  EXPECT_EQ(dwMS, 0u);
  // The build number this test program must be compiled with, as ZENTAR_VERSION_BUILD; a new
  // number needs a change here and in the link test.
  EXPECT_EQ(dwLS, 518u);
  EXPECT_EQ(HIWORD(dwLS), 0);
  EXPECT_EQ(LOWORD(dwLS), 518);
}

TEST(ResourcesTest, ExecutableReachedThroughALinkHasItsVersion) {
  std::string strLink = testing::TempDir() + "zentar_resources_link";
  // symlink fails when the name exists, so a link left by an earlier run is removed first.
  std::remove(strLink.c_str());
  ASSERT_EQ(symlink(layer_text::WideToAnsi(ExecutablePath()).c_str(), strLink.c_str()), 0);
  DWORD dwMS = 1, dwLS = 1;
  EXPECT_TRUE(ReadFileVersion(layer_text::AnsiToWide(strLink), dwMS, dwLS));
  EXPECT_EQ(dwLS, 518u);
  std::remove(strLink.c_str());
}

TEST(ResourcesTest, OtherFilesHaveNoVersionResource) {
  std::string strOther = testing::TempDir() + "zentar_resources_other";
  FILE* pFile = std::fopen(strOther.c_str(), "w");
  ASSERT_NE(pFile, nullptr);
  std::fclose(pFile);
  DWORD dwHandle = 0;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetFileVersionInfoSizeW(layer_text::AnsiToWide(strOther).c_str(), &dwHandle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // Larger than the version block, so the refusal comes from the file and not from the buffer
  // size.
  BYTE block[512];
  EXPECT_FALSE(GetFileVersionInfoW(layer_text::AnsiToWide(strOther).c_str(), 0, sizeof block, block));
  std::remove(strOther.c_str());

  EXPECT_EQ(GetFileVersionInfoSizeW(L"/no/such/dir/zentar", &dwHandle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ResourcesTest, VersionBlockAnswersOnlyTheRootBlock) {
  std::wstring strPath = ExecutablePath();
  DWORD dwSize = GetFileVersionInfoSizeW(strPath.c_str(), nullptr);
  ASSERT_GT(dwSize, 0u);
  std::vector<BYTE> block(dwSize);
  // One byte short is refused as a whole; no partial block is copied.
  EXPECT_FALSE(GetFileVersionInfoW(strPath.c_str(), 0, dwSize - 1, block.data()));
  ASSERT_TRUE(GetFileVersionInfoW(strPath.c_str(), 0, dwSize, block.data()));
  LPVOID pValue = nullptr;
  UINT uLength = 0;
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &pValue, &uLength));
  // As long as a real block, since VerQueryValueW reads the header fields before it can reject
  // them. Here wLength reads 0xABAB.
  std::vector<BYTE> garbage(dwSize, 0xAB);
  EXPECT_FALSE(VerQueryValueW(garbage.data(), L"\\", &pValue, &uLength));
}

}  // namespace
