#include "faxsvc/store/store_syncer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "faxsvc/store/sync_count.h"

namespace faxsvc {

namespace {

// How often at most the image files are synced.
constexpr std::chrono::milliseconds kImagesInterval(500);

}  // namespace

CStoreSyncer::CStoreSyncer(int fdWal, int fdImages, sqlite3* pCheckpoints, std::chrono::milliseconds idleCheckpoint)
    : m_wal(fcntl(fdWal, F_DUPFD_CLOEXEC, 0)),
      m_images(fcntl(fdImages, F_DUPFD_CLOEXEC, 0)),
      m_pCheckpoints(pCheckpoints),
      m_idleCheckpoint(idleCheckpoint),
      m_ready(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  m_log = std::thread([this] { RunLog(); });
  m_imagesThread = std::thread([this] { RunImages(); });
}

CStoreSyncer::~CStoreSyncer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_one();
  m_wakeImages.notify_one();
  m_log.join();
  m_imagesThread.join();
}

void CStoreSyncer::Request(uint64_t nGroup, bool bImages, bool bSoon) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nRequested <= m_nDurable) m_waitingSince = std::chrono::steady_clock::now();
    if (bSoon && nGroup > m_nSoon) m_nSoon = nGroup;
    if (nGroup > m_nRequested) m_nRequested = nGroup;
    if (bImages && nGroup > m_nImagesRequested) m_nImagesRequested = nGroup;
  }
  m_wake.notify_one();
  if (bImages) m_wakeImages.notify_one();
}

bool CStoreSyncer::SyncHere(uint64_t nGroup) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_strError.empty()) return false;
    if (m_nDurable >= nGroup) return true;
  }
  // The log's thread may sync at the same time for an earlier request; two
  // syncs of one file are harmless, and each covers what was written before it.
  bool bOk = CountedFdatasync(m_wal.Get()) == 0;
  int nErrno = errno;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!bOk) {
    m_strError = std::string("cannot sync the store's log: ") + std::strerror(nErrno);
    return false;
  }
  if (nGroup > m_nDurable) m_nDurable = nGroup;
  if (nGroup > m_nRequested) m_nRequested = nGroup;
  return true;
}

void CStoreSyncer::OnLogWritten(int nPages) {
  bool bWake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A log that was empty turns the thread's wait into one with the idle time.
    bWake = m_nLogPages == 0 || (nPages >= kCheckpointPages && !m_bCheckpoint);
    if (nPages >= kCheckpointPages) m_bCheckpoint = true;
    // A log the passive checkpoints did not start over: the loop commits
    // faster than they catch up, so one checkpoint holds the writes back.
    if (nPages >= 2 * kCheckpointPages) m_bRestart = true;
    m_nLogPages = nPages;
    m_lastCommit = std::chrono::steady_clock::now();
  }
  if (bWake) m_wakeImages.notify_one();
}

uint64_t CStoreSyncer::DurableGroup() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nDurable;
}

uint64_t CStoreSyncer::ImagesDurableGroup() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nImagesDurable;
}

std::string CStoreSyncer::Error() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strError;
}

void CStoreSyncer::WaitWhileRestarting() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_restarted.wait(lock, [this] { return !m_bRestart || m_bCheckpointsEnded; });
}

std::string CStoreSyncer::CheckpointError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strCheckpointError;
}

void CStoreSyncer::Ready() {
  uint64_t nOne = 1;
  ssize_t n = write(m_ready.Get(), &nOne, sizeof nOne);
  (void)n;
}

void CStoreSyncer::RunLog() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || m_nRequested > m_nDurable; });
    // Groups only events tell of wait a moment, so that one sync covers
    // several; a group somebody is served with ends the wait, and so does
    // the end of the store, which syncs what was asked for before it goes.
    if (!m_bStop && m_nSoon <= m_nDurable)
      m_wake.wait_until(lock, m_waitingSince + kSyncDelay, [this] { return m_bStop || m_nSoon > m_nDurable; });
    if (m_nRequested <= m_nDurable) {
      if (m_bStop) return;
      continue;
    }
    // Every group asked for so far is written: one sync covers them all.
    uint64_t nGroup = m_nRequested;
    lock.unlock();
    bool bOk = CountedFdatasync(m_wal.Get()) == 0;
    int nErrno = errno;
    lock.lock();
    if (bOk) {
      // The loop may have synced a later group itself meanwhile.
      if (nGroup > m_nDurable) m_nDurable = nGroup;
    } else {
      m_strError = std::string("cannot sync the store's log: ") + std::strerror(nErrno);
    }
    Ready();
    if (!bOk || m_bStop) return;
  }
}

void CStoreSyncer::Checkpoint(int nMode) {
  int rc = sqlite3_wal_checkpoint_v2(m_pCheckpoints, nullptr, nMode, nullptr, nullptr);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strCheckpointError = rc == SQLITE_OK ? std::string() : std::string("checkpoint: ") + sqlite3_errmsg(m_pCheckpoints);
  if (nMode == SQLITE_CHECKPOINT_TRUNCATE) {
    // A commit during the checkpoint wrote the log again; a failed one is
    // tried after the next idle time, not at once.
    if (rc == SQLITE_OK && m_lastCommit + m_idleCheckpoint <= std::chrono::steady_clock::now()) m_nLogPages = 0;
    else m_lastCommit = std::chrono::steady_clock::now();
  }
}

void CStoreSyncer::RunImages() {
  // The checkpoints' connection is this thread's alone: a passive checkpoint
  // never holds up the loop's writes, and its syncs happen here.
  std::unique_lock<std::mutex> lock(m_mutex);
  auto nextImages = std::chrono::steady_clock::now();
  auto wake = [this] { return m_bStop || m_nImagesRequested > m_nImagesDurable || m_bCheckpoint; };
  for (;;) {
    if (m_nLogPages > 0) m_wakeImages.wait_until(lock, m_lastCommit + m_idleCheckpoint, wake);
    else m_wakeImages.wait(lock, wake);
    if (m_bStop) break;
    auto now = std::chrono::steady_clock::now();
    bool bImages = m_nImagesRequested > m_nImagesDurable && !m_bRestart;
    // The images are safe in the database meanwhile: one sync of their file
    // system now and then covers many of them, and costs the disk little.
    if (bImages && !m_bCheckpoint && now < nextImages &&
        m_wakeImages.wait_until(lock, nextImages, [this] { return m_bStop || m_bCheckpoint; }))
      continue;
    if (bImages && std::chrono::steady_clock::now() >= nextImages) {
      nextImages = std::chrono::steady_clock::now() + kImagesInterval;
      // The groups' files written so far; their bytes may leave the database
      // once the groups themselves are durable.
      uint64_t nGroup = m_nImagesRequested;
      lock.unlock();
      bool bOk = CountedSyncfs(m_images.Get()) == 0;
      int nErrno = errno;
      lock.lock();
      if (!bOk) {
        m_strError = std::string("cannot sync the images: ") + std::strerror(nErrno);
        Ready();
        break;
      }
      m_nImagesDurable = nGroup;
      Ready();
      continue;
    }
    // Idle: the log's pages go into the database and the log to nothing. A
    // truncating checkpoint, as one that starts the log over, takes the write
    // lock for a moment; the loop's connection waits for it.
    int nMode = SQLITE_CHECKPOINT_TRUNCATE;
    if (m_bRestart) nMode = SQLITE_CHECKPOINT_RESTART;
    else if (m_bCheckpoint) nMode = SQLITE_CHECKPOINT_PASSIVE;
    else if (m_nLogPages == 0 || now < m_lastCommit + m_idleCheckpoint) continue;
    m_bCheckpoint = false;
    lock.unlock();
    Checkpoint(nMode);
    lock.lock();
    if (nMode == SQLITE_CHECKPOINT_RESTART) {
      m_bRestart = false;
      m_restarted.notify_all();
    }
  }
  // No checkpoint comes any more, so nobody may wait for one.
  m_bCheckpointsEnded = true;
  m_restarted.notify_all();
  lock.unlock();
  sqlite3_close(m_pCheckpoints);
}

}  // namespace faxsvc
