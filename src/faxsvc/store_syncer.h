// The store's syncs on threads of their own, so that the service's loop
// goes on serving while a group of changes becomes durable. The loop commits
// a group to the log and asks for its sync; what the group's callers are told
// waits until the syncer reports the group durable. The image files and the
// checkpoints, which nobody waits for, have a second thread, so that they
// never hold up the log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "faxproto/unique_fd.h"

struct sqlite3;

namespace faxservice {

class CStoreSyncer {
 public:
  /// wal: the store's log; images: the image directory (for its file
  /// system); a connection of the checkpoints' own to the database, which
  /// the syncer takes over and closes.
  CStoreSyncer(int fdWal, int fdImages, sqlite3* pCheckpoints);
  ~CStoreSyncer();
  CStoreSyncer(const CStoreSyncer&) = delete;
  CStoreSyncer& operator=(const CStoreSyncer&) = delete;

  /// Asks for the log to be synced once group nGroup has been written to it,
  /// and, with bImages, the image files written so far.
  void Request(uint64_t nGroup, bool bImages);
  /// The last group whose log sync is done, and the last for which the images were synced too.
  uint64_t DurableGroup() const;
  uint64_t ImagesDurableGroup() const;
  /// Readable when DurableGroup has moved on (read it to clear).
  int ReadyFd() const { return m_ready.Get(); }
  /// Asks for a checkpoint: the log's pages go into the database, on this
  /// thread, when no sync is asked for.
  void RequestCheckpoint();
  /// Why a sync failed; empty while none did.
  std::string Error() const;

 private:
  void RunLog();
  void RunImages();
  void Ready();

  CUniqueFd m_wal;
  CUniqueFd m_images;
  sqlite3* m_pCheckpoints;
  bool m_bCheckpoint = false;
  CUniqueFd m_ready;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_wakeImages;
  uint64_t m_nRequested = 0;
  uint64_t m_nImagesRequested = 0;
  uint64_t m_nDurable = 0;
  uint64_t m_nImagesDurable = 0;
  std::string m_strError;
  bool m_bStop = false;
  std::thread m_log;
  std::thread m_imagesThread;
};

}  // namespace faxservice
