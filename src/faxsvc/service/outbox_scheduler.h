// The Outbox and its scheduler: which queued job goes out next (priority,
// then submission time), on which device, and what happens after a failed
// try (retry after the retry delay, or retries exceeded). The order lives in
// ordered sets that change only for the job whose state changed, so a turn
// costs the jobs it starts, not the size of the Outbox.
//
// A job waiting in the Outbox is held as its scheduling key only (what the
// order and the choice of a device read); the whole job is its row in the
// store, which the host reads when the job starts or changes. Only the jobs
// on the line are held whole, since their state is not stored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/service/outbox_entries.h"

namespace faxsvc {

/// What the scheduler tells the service about its jobs.
class IOutboxHost {
 public:
  virtual ~IOutboxHost() = default;
  /// A job's state changed (persist it, tell the listeners).
  virtual void OnOutboxJobChanged(const CFaxJob& job) = 0;
  /// A job on the line moved on (tell the listeners). Nothing of it needs to
  /// be stored: a transmission cut off by a crash starts again from the start.
  virtual void OnOutboxJobProgress(const CFaxJob& job) = 0;
  /// The job went out and leaves the Outbox for Sent Items.
  virtual void OnOutboxJobSent(const CFaxJob& job) = 0;
  /// The job was cancelled and leaves the Outbox for good.
  virtual void OnOutboxJobCancelled(const CFaxJob& job) = 0;
  /// The path of a job's image.
  virtual std::string ImagePathOf(const CFaxJob& job) = 0;
  /// The Outbox job as stored; false when it cannot be read.
  virtual bool LoadOutboxJob(uint64_t nId, CFaxJob& job) = 0;
};

/// A transmission that was cut off (by a crash, or by its device's removal)
/// goes out again from the start; the cut does not count as a try.
void RequeueCutOffJob(CFaxJob& job);

class COutboxScheduler : public ICallObserver {
 public:
  COutboxScheduler(CClock& clock, CVirtualLine& line, CDeviceList& devices, const CServiceTiming& timing,
                   IOutboxHost& host);
  ~COutboxScheduler() override;
  COutboxScheduler(const COutboxScheduler&) = delete;
  COutboxScheduler& operator=(const COutboxScheduler&) = delete;

  /// Retries after the first try, and minutes between tries.
  void SetRetryPolicy(int32_t nRetries, int32_t nRetryDelayMinutes);
  int32_t Retries() const { return m_nRetries; }
  int32_t RetryDelay() const { return m_nRetryDelay; }

  /// Takes a job into the Outbox (stored already); it goes out when due and a device is free.
  void Add(const CFaxJob& job);
  bool Holds(uint64_t nId) const { return m_entries.Find(nId) != nullptr; }
  /// The job: as it is on the line, else as stored. False when the Outbox
  /// has no such job or its row cannot be read.
  bool Find(uint64_t nId, CFaxJob& job) const;
  /// The job on the line with the ID; null for a job that waits.
  const CFaxJob* Active(uint64_t nId) const;
  /// The ID and status of each job of the Outbox in ID order.
  void VisitKeys(const std::function<void(uint64_t nId, int32_t nStatus)>& visit) const {
    m_entries.VisitAll([&](uint64_t nId, const CEntry& entry) { visit(nId, entry.nStatus); });
  }
  size_t Size() const { return m_entries.Size(); }

  /// Cancels a job; a job on the line is hung up first. False when the Outbox has no such job.
  bool Cancel(uint64_t nId);
  /// Sends a job that used up its retries once more, from a fresh count.
  /// False when the Outbox has no such job or it is not in that state.
  bool Restart(uint64_t nId);
  /// Looks for work soon (a device became free, settings changed).
  void Kick();
  /// Forgets every job without telling anybody (the service is being reset).
  void Clear();

  // ICallObserver
  void OnCallIdentified(uint64_t nCallId, const std::string& strCSID) override;
  void OnCallPage(uint64_t nCallId, int nPage) override;
  void OnCallEnded(uint64_t nCallId, const CCallResult& result) override;

 private:
  using CEntry = COutboxEntry;
  /// A job on the line, whole.
  struct CActive {
    CFaxJob job;
    uint64_t nCallId = 0;
  };
  /// The sending order: priority (high first), submission time, ID.
  struct CKey {
    int32_t nPriority;
    int64_t nSubmissionTimeMs;
    uint64_t nId;
    bool operator<(const CKey& other) const {
      if (nPriority != other.nPriority) return nPriority > other.nPriority;
      if (nSubmissionTimeMs != other.nSubmissionTimeMs) return nSubmissionTimeMs < other.nSubmissionTimeMs;
      return nId < other.nId;
    }
  };
  static CKey KeyOf(uint64_t nId, const CEntry& entry) { return CKey{entry.nPriority, entry.nSubmissionTimeMs, nId}; }

  void RunQueue();
  void Start(uint64_t nId, CEntry& entry, CFaxDevice& device);
  /// Puts a job that waits to be sent where it belongs: due now, or later.
  void Place(uint64_t nId, const CEntry& entry);
  /// Takes a job out of the waiting sets.
  void Unplace(uint64_t nId, const CEntry& entry);
  /// The key's fields of the job, which changed.
  void Update(CEntry& entry, const CFaxJob& job);
  CActive* FindByCall(uint64_t nCallId);
  void Changed(const CFaxJob& job) { m_host.OnOutboxJobChanged(job); }

  CClock& m_clock;
  CVirtualLine& m_line;
  CDeviceList& m_devices;
  const CServiceTiming& m_timing;
  IOutboxHost& m_host;
  COutboxEntries m_entries;
  std::map<uint64_t, CActive> m_active;
  /// The numbers the jobs dial, each held once however many jobs dial it.
  CNumberPool m_numbers;
  /// Jobs due now, in sending order.
  std::set<CKey> m_ready;
  /// Jobs of m_ready not yet tried since they became due (for a free device,
  /// and for one that could ever send them).
  std::set<CKey> m_unchecked;
  /// Jobs scheduled for later, or waiting out their retry delay, by their time.
  std::set<std::pair<int64_t, uint64_t>> m_waiting;
  std::unordered_map<uint64_t, uint64_t> m_calls;
  /// The lines of the devices enabled for sending when the jobs were last checked.
  std::vector<std::string> m_senderLines;
  /// The lines of the idle devices enabled for sending after the last run:
  /// while they stay, a job tried once cannot start, and only new ones are tried.
  std::vector<std::string> m_freeLines;
  int32_t m_nRetries = 3;
  int32_t m_nRetryDelay = 10;
  CClock::TimerId m_nKickTimer = 0;
  CClock::TimerId m_nWakeTimer = 0;
};

}  // namespace faxsvc
