// The executable's resources, compiled into it: the string table and the
// version resource.
#pragma once

#include "platform/win32/windef.h"

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_APP 0x00000001u

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

/// The string table holds 101, the display name "Tarnwick Fax Service
/// Client". hInstance is nullptr or the executable's module. Copies at most
/// cchBufferMax - 1 characters and returns their number; with cchBufferMax 0,
/// lpBuffer is really an LPWSTR* that receives a read-only pointer to the
/// string (not terminated on the platform; terminated here) and the result is
/// its length. A missing string gives 0 and ERROR_RESOURCE_NAME_NOT_FOUND.
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

/// Only the running executable has a version resource here (file and product
/// version 0.0.0.<build>): any other file gives 0, ERROR_RESOURCE_TYPE_NOT_FOUND
/// when it exists, else ERROR_FILE_NOT_FOUND. *lpdwHandle is set to 0.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
/// Copies the version block into lpData (dwLen bytes, at least the size
/// GetFileVersionInfoSizeW gave).
BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
/// Only the root block "\\" is served: *lplpBuffer points to the block's
/// VS_FIXEDFILEINFO inside pBlock and *puLen is its size.
BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
