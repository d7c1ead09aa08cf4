// A tmpfs of a few MiB on a private directory, for a store on a disk that
// fills up. Mounting needs root, which the tests (and CI) run as; a test that
// cannot mount it fails with the reason, it does not skip.
#pragma once

#include <cstdint>
#include <string>

#include "process_runner.h"

class CSmallFileSystem {
 public:
  explicit CSmallFileSystem(int64_t nBytes);
  /// Unmounts it, whatever still has files open there.
  ~CSmallFileSystem();
  CSmallFileSystem(const CSmallFileSystem&) = delete;
  CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;

  bool IsMounted() const { return m_bMounted; }
  /// Why it is not mounted.
  const std::string& Error() const { return m_strError; }
  const std::string& Path() const { return m_dir.Path(); }
  /// Takes every byte left with a ballast file; false when the file system
  /// still had room after it.
  bool Fill();
  /// Removes the ballast.
  void Free();
  /// Makes a directory of it immutable, or not: nothing, root included, may
  /// then make a file there. False when that failed.
  bool SetImmutable(const std::string& strPath, bool bImmutable);
  int64_t FreeBytes() const;

 private:
  CTempDir m_dir;
  bool m_bMounted = false;
  std::string m_strError;
};
