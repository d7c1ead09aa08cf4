#include "faxsvc/store_syncer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace faxservice {

namespace {

// How often at most the image files are synced.
constexpr std::chrono::milliseconds kImagesInterval(500);

}  // namespace

CStoreSyncer::CStoreSyncer(int fdWal, int fdImages, sqlite3* pCheckpoints)
    : m_wal(fcntl(fdWal, F_DUPFD_CLOEXEC, 0)),
      m_images(fcntl(fdImages, F_DUPFD_CLOEXEC, 0)),
      m_pCheckpoints(pCheckpoints),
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

void CStoreSyncer::Request(uint64_t nGroup, bool bImages) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nGroup > m_nRequested) m_nRequested = nGroup;
    if (bImages && nGroup > m_nImagesRequested) m_nImagesRequested = nGroup;
  }
  m_wake.notify_one();
  if (bImages) m_wakeImages.notify_one();
}

void CStoreSyncer::RequestCheckpoint() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCheckpoint = true;
  }
  m_wakeImages.notify_one();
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

void CStoreSyncer::Ready() {
  uint64_t nOne = 1;
  ssize_t n = write(m_ready.Get(), &nOne, sizeof nOne);
  (void)n;
}

void CStoreSyncer::RunLog() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_bStop || m_nRequested > m_nDurable; });
    if (m_bStop) return;
    // Every group asked for so far is written: one sync covers them all.
    uint64_t nGroup = m_nRequested;
    lock.unlock();
    bool bOk = fdatasync(m_wal.Get()) == 0;
    int nErrno = errno;
    lock.lock();
    if (bOk) {
      m_nDurable = nGroup;
    } else {
      m_strError = std::string("cannot sync the store's log: ") + std::strerror(nErrno);
    }
    Ready();
    if (!bOk) return;
  }
}

void CStoreSyncer::RunImages() {
  // The checkpoints' connection is this thread's alone: a passive checkpoint
  // never holds up the loop's writes, and its syncs happen here.
  std::unique_lock<std::mutex> lock(m_mutex);
  auto nextImages = std::chrono::steady_clock::now();
  for (;;) {
    m_wakeImages.wait(lock, [this] { return m_bStop || m_nImagesRequested > m_nImagesDurable || m_bCheckpoint; });
    if (m_bStop) break;
    // The images are safe in the database meanwhile: one sync of their file
    // system now and then covers many of them, and costs the disk little.
    if (m_nImagesRequested > m_nImagesDurable && !m_bCheckpoint &&
        m_wakeImages.wait_until(lock, nextImages, [this] { return m_bStop || m_bCheckpoint; }))
      continue;
    if (m_nImagesRequested > m_nImagesDurable && std::chrono::steady_clock::now() >= nextImages) {
      nextImages = std::chrono::steady_clock::now() + kImagesInterval;
      // The groups' files written so far; their bytes may leave the database
      // once the groups themselves are durable.
      uint64_t nGroup = m_nImagesRequested;
      lock.unlock();
      bool bOk = syncfs(m_images.Get()) == 0;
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
    m_bCheckpoint = false;
    lock.unlock();
    sqlite3_wal_checkpoint_v2(m_pCheckpoints, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    lock.lock();
  }
  lock.unlock();
  sqlite3_close(m_pCheckpoints);
}

}  // namespace faxservice
