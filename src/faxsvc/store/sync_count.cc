/*
 * Keeps one process-wide tally of syncs, fed from two sides. The store's own calls go through thin
 * wrappers around the system calls, and SQLite's go through a VFS that wraps each file it opens
 * and forwards to the default VFS's file. CountingVfs has to run before a database is opened under
 * the name it returns, since its first call does the registering.
 */
#include "faxsvc/store/sync_count.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace faxsvc {

namespace {

// Relaxed order is enough: the number publishes no other data to its readers.
std::atomic<uint64_t> g_nSyncs{0};

// The sync is the argument, so it has already run on entry: a failed one counts too, and its
// result passes through unchanged.
int Counted(int nResult) {
  g_nSyncs.fetch_add(1, std::memory_order_relaxed);
  return nResult;
}

// A file of the counting VFS: the default VFS's file follows it in the same
// allocation, and every method but the sync goes straight to that one.
struct CCountedFile {
  // Must stay the first member: SQLite hands back a sqlite3_file*, which Real casts to the whole
  // struct.
  sqlite3_file base;
  sqlite3_file* pReal;
};

sqlite3_file* Real(sqlite3_file* pFile) { return reinterpret_cast<CCountedFile*>(pFile)->pReal; }

int Close(sqlite3_file* p) {
  int rc = Real(p)->pMethods->xClose(Real(p));
  // SQLite takes a null pMethods as a file that is not open.
  p->pMethods = nullptr;
  return rc;
}
int Read(sqlite3_file* p, void* pBuf, int n, sqlite3_int64 nAt) { return Real(p)->pMethods->xRead(Real(p), pBuf, n, nAt); }
int Write(sqlite3_file* p, const void* pBuf, int n, sqlite3_int64 nAt) {
  return Real(p)->pMethods->xWrite(Real(p), pBuf, n, nAt);
}
int Truncate(sqlite3_file* p, sqlite3_int64 n) { return Real(p)->pMethods->xTruncate(Real(p), n); }
int Sync(sqlite3_file* p, int nFlags) { return Counted(Real(p)->pMethods->xSync(Real(p), nFlags)); }
int FileSize(sqlite3_file* p, sqlite3_int64* pn) { return Real(p)->pMethods->xFileSize(Real(p), pn); }
int Lock(sqlite3_file* p, int n) { return Real(p)->pMethods->xLock(Real(p), n); }
int Unlock(sqlite3_file* p, int n) { return Real(p)->pMethods->xUnlock(Real(p), n); }
int CheckReservedLock(sqlite3_file* p, int* pn) { return Real(p)->pMethods->xCheckReservedLock(Real(p), pn); }
int FileControl(sqlite3_file* p, int nOp, void* pArg) { return Real(p)->pMethods->xFileControl(Real(p), nOp, pArg); }
int SectorSize(sqlite3_file* p) { return Real(p)->pMethods->xSectorSize(Real(p)); }
int DeviceCharacteristics(sqlite3_file* p) { return Real(p)->pMethods->xDeviceCharacteristics(Real(p)); }
int ShmMap(sqlite3_file* p, int n, int nSize, int bExtend, void volatile** pp) {
  return Real(p)->pMethods->xShmMap(Real(p), n, nSize, bExtend, pp);
}
int ShmLock(sqlite3_file* p, int nOffset, int n, int nFlags) {
  return Real(p)->pMethods->xShmLock(Real(p), nOffset, n, nFlags);
}
void ShmBarrier(sqlite3_file* p) { Real(p)->pMethods->xShmBarrier(Real(p)); }
int ShmUnmap(sqlite3_file* p, int bDelete) { return Real(p)->pMethods->xShmUnmap(Real(p), bDelete); }
int Fetch(sqlite3_file* p, sqlite3_int64 nAt, int n, void** pp) { return Real(p)->pMethods->xFetch(Real(p), nAt, n, pp); }
int Unfetch(sqlite3_file* p, sqlite3_int64 nAt, void* pData) { return Real(p)->pMethods->xUnfetch(Real(p), nAt, pData); }

// Methods of the versions the real file has: a method it lacks stays
// missing, as SQLite checks the version before it calls one.
const sqlite3_io_methods kMethods[3] = {
    {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
    {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
};

// Static storage, because SQLite keeps the pointer once it is registered.
sqlite3_vfs g_vfs;

int Open(sqlite3_vfs* pVfs, const char* szName, sqlite3_file* pFile, int nFlags, int* pnOutFlags) {
  sqlite3_vfs* pReal = static_cast<sqlite3_vfs*>(pVfs->pAppData);
  CCountedFile* pCounted = reinterpret_cast<CCountedFile*>(pFile);
  pCounted->pReal = reinterpret_cast<sqlite3_file*>(pCounted + 1);
  // The real VFS gets itself as its argument, not the copy, whose pAppData has been replaced.
  int rc = pReal->xOpen(pReal, szName, pCounted->pReal, nFlags, pnOutFlags);
  const sqlite3_io_methods* pRealMethods = pCounted->pReal->pMethods;
  // SQLite calls xClose even after a failed open if pMethods is set, so the wrapper mirrors the
  // real file: null stays null, and otherwise Close reaches it.
  if (pRealMethods == nullptr) {
    pFile->pMethods = nullptr;
    return rc;
  }
  // Clamped to the three tables: version 0 takes index 0, version 2 index 1, version 4 index 2.
  int nVersion = pRealMethods->iVersion < 1 ? 1 : pRealMethods->iVersion > 3 ? 3 : pRealMethods->iVersion;
  pFile->pMethods = &kMethods[nVersion - 1];
  return rc;
}

}  // namespace

uint64_t SyncCount() { return g_nSyncs.load(std::memory_order_relaxed); }

int CountedFdatasync(int fd) { return Counted(fdatasync(fd)); }
int CountedFsync(int fd) { return Counted(fsync(fd)); }
// Adds one, however many files the file system has to flush.
int CountedSyncfs(int fd) { return Counted(syncfs(fd)); }

const char* CountingVfs() {
  static std::once_flag once;
  // Threads racing on the first call wait here until the VFS is registered.
  std::call_once(once, [] {
    sqlite3_vfs* pReal = sqlite3_vfs_find(nullptr);
    // Everything but the opening is the default VFS's own.
    g_vfs = *pReal;
    g_vfs.zName = "faxsvc-counted";
    g_vfs.pAppData = pReal;
    g_vfs.pNext = nullptr;
    // SQLite allocates this many bytes per file: with 8-byte pointers, 16 for the wrapper plus the
    // real file's size, which Open places right behind it.
    g_vfs.szOsFile = static_cast<int>(sizeof(CCountedFile)) + pReal->szOsFile;
    g_vfs.xOpen = Open;
    sqlite3_vfs_register(&g_vfs, 0);
  });
  return g_vfs.zName;
}

}  // namespace faxsvc
