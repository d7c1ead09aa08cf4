// The store's syncs on threads of their own, so that the service's loop
// goes on serving while a group of changes becomes durable. The loop commits
// a group to the log and asks for its sync; what the group's callers are told
// waits until the syncer reports the group durable. The image files and the
// checkpoints, which nobody waits for, have a second thread, so that they
// never hold up the log.
//
// Checkpoints: once the log holds kCheckpointPages pages a passive one copies
// them into the database, so that the next write starts the log over from its
// beginning. A loop that commits back to back leaves such a checkpoint
// behind (the log starts over only when everything in it was copied when a
// write begins), so at twice the bound the loop waits after its commit until
// one checkpoint has copied everything and the log can start over. Once no commit came for an idle time a
// truncating one gives the log's disk space back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "service_protocol/unique_fd.h"

struct sqlite3;

namespace faxsvc {

using namespace service_protocol;

/// The log's size in pages at which its pages go into the database: four
/// times SQLite's default, as every checkpoint costs two syncs (the log's and
/// the database's) and the images of groups not yet synced travel in the log.
inline constexpr int kCheckpointPages = 4000;
/// How long the sync of a group that only events tell of may wait for others.
inline constexpr std::chrono::milliseconds kSyncDelay(100);
/// How long the store is left without a commit before its log is truncated.
inline constexpr std::chrono::milliseconds kDefaultIdleCheckpoint(1000);

class CStoreSyncer {
 public:
  /// wal: the store's log; images: the image directory (for its file
  /// system); a connection of the checkpoints' own to the database, which
  /// the syncer takes over and closes.
  CStoreSyncer(int fdWal, int fdImages, sqlite3* pCheckpoints,
               std::chrono::milliseconds idleCheckpoint = kDefaultIdleCheckpoint);
  ~CStoreSyncer();
  CStoreSyncer(const CStoreSyncer&) = delete;
  CStoreSyncer& operator=(const CStoreSyncer&) = delete;

  /// Asks for the log to be synced once group nGroup has been written to it,
  /// and, with bImages, the image files written so far. bSoon false: nobody
  /// is served while the group waits (only events tell of it), so its sync
  /// may wait up to kSyncDelay for later groups to share it.
  void Request(uint64_t nGroup, bool bImages, bool bSoon = true);
  /// Syncs the log on the calling thread (the loop's, when it has nothing
  /// else to serve): group nGroup is durable when it returns true, without
  /// the two hand-offs to the log's thread and back. False once a sync failed.
  bool SyncHere(uint64_t nGroup);
  /// The last group whose log sync is done, and the last for which the images were synced too.
  uint64_t DurableGroup() const;
  uint64_t ImagesDurableGroup() const;
  /// Readable when DurableGroup has moved on (read it to clear).
  int ReadyFd() const { return m_ready.Get(); }
  /// A commit left nPages pages in the log (SQLite's log hook, on the loop's
  /// thread): past the bound the pages go into the database, on the images'
  /// thread, when no sync of images is due.
  void OnLogWritten(int nPages);
  /// After a commit, on the loop's thread: while the log is to start over,
  /// waits for that checkpoint, so that no write of the loop comes between.
  void WaitWhileRestarting();
  /// Why a sync failed; empty while none did.
  std::string Error() const;
  /// Why the last checkpoint failed (the store goes on; the log grows meanwhile); empty when it did not.
  std::string CheckpointError() const;

 private:
  /// One checkpoint on the images' thread, the mutex not held.
  void Checkpoint(int nMode);
  void RunLog();
  void RunImages();
  void Ready();

  CUniqueFd m_wal;
  CUniqueFd m_images;
  sqlite3* m_pCheckpoints;
  const std::chrono::milliseconds m_idleCheckpoint;
  bool m_bCheckpoint = false;
  bool m_bRestart = false;
  /// The images' thread is gone (stopped, or a sync of the images failed).
  bool m_bCheckpointsEnded = false;
  /// Pages in the log at the last commit, and when it came; 0 once the log is truncated.
  int m_nLogPages = 0;
  std::chrono::steady_clock::time_point m_lastCommit;
  std::string m_strCheckpointError;
  CUniqueFd m_ready;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_wakeImages;
  std::condition_variable m_restarted;
  uint64_t m_nRequested = 0;
  /// The last group asked for without delay, and since when a later one waits.
  uint64_t m_nSoon = 0;
  std::chrono::steady_clock::time_point m_waitingSince;
  uint64_t m_nImagesRequested = 0;
  uint64_t m_nDurable = 0;
  uint64_t m_nImagesDurable = 0;
  std::string m_strError;
  bool m_bStop = false;
  std::thread m_log;
  std::thread m_imagesThread;
};

}  // namespace faxsvc
