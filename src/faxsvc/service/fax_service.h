// The fax service's logic, apart from any connection: the four folders, the
// devices and their settings, submissions, receptions, cancellation, the
// queue events, and what the control commands change. Connections (server
// sessions) call in here; the store keeps what must survive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxsvc/faults/fault_injector.h"
#include "service_protocol/fax_codes.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/service/outbox_scheduler.h"
#include "service_protocol/protocol.h"
#include "faxsvc/time/service_timing.h"
#include "faxsvc/line/virtual_line.h"

namespace faxservice {

/// A connection that listens to queue events.
class IServiceEventSink {
 public:
  virtual ~IServiceEventSink() = default;
  virtual void OnServiceEvent(const CEvent& event) = 0;
};

/// Everything a fax document submits.
struct CSubmission {
  /// The Body property as the client set it (a path text the service never opens).
  std::string m_strBody;
  std::string m_strDocumentName;
  std::string m_strSubject;
  std::string m_strNote;
  std::string m_strCoverPage;
  std::string m_strReceiptAddress;
  int32_t m_nCoverPageType = 0;
  int32_t m_nReceiptType = 0;
  int32_t m_nScheduleType = 0;
  /// Automation date of a submission for a specific time.
  double m_dScheduleTime = 0;
  int32_t m_nPriority = 1;
  bool m_bGroupBroadcastReceipts = false;
  bool m_bAttachFaxToReceipt = false;
  std::array<std::string, kSenderFieldCount> m_strSender;
  /// Number and name of each recipient; one job each.
  std::vector<std::pair<std::string, std::string>> m_recipients;
};

/// Limits of what the service accepts.
inline constexpr size_t kMaxRecipients = 1000;
inline constexpr int64_t kMaxImageBytes = 64LL * 1024 * 1024;

class CFaxService : public ILineListener, public IOutboxHost {
 public:
  CFaxService(CFaxStore& store, CClock& clock, const CServiceTiming& timing);
  ~CFaxService() override;
  CFaxService(const CFaxService&) = delete;
  CFaxService& operator=(const CFaxService&) = delete;

  /// Loads the store and recovers from a run that was cut off: a cut-off
  /// transmission is sent again, a cut-off reception ends as failed, a
  /// finished reception is routed. False with strError when the store cannot be read.
  bool Start(std::string& strError);

  // Events.
  /// Sends the sink the events of the classes (kEventClass* flags; 0 stops them).
  void Listen(IServiceEventSink* pSink, int32_t nClasses);
  void Unlisten(IServiceEventSink* pSink) { Listen(pSink, 0); }

  // The queues, in memory.
  /// The Outbox job: a job on the line as it is, a job that waits as stored.
  /// The pointer is good until the next lookup or change of the Outbox.
  const CFaxJob* FindOutgoingJob(uint64_t nId);
  /// The Outbox in ID order.
  std::vector<CFaxJob> OutgoingJobs();
  const CFaxJob* FindIncomingJob(uint64_t nId) const;
  std::vector<CFaxJob> IncomingJobs() const;
  CResult CancelOutgoingJob(uint64_t nId);
  CResult RestartOutgoingJob(uint64_t nId);
  CResult CancelIncomingJob(uint64_t nId);

  // The archives, in the store.
  /// The message; 0x80041B61 when the archive has no such ID.
  CResult LoadMessage(EFolder eFolder, uint64_t nId, CFaxJob& job);
  /// bSummary: only what a listing shows (see CFaxStore::LoadJobsAfter).
  CResult LoadMessagesAfter(EFolder eFolder, uint64_t nAfterId, int nLimit, std::vector<CFaxJob>& jobs,
                            bool bSummary = false);
  CResult DeleteMessage(EFolder eFolder, uint64_t nId);

  /// Writes the image of a job or message into a regular file open for writing.
  CResult CopyImage(const CFaxJob& job, int fdOut);

  /// Validates the body (a regular-file descriptor or bytes; empty: missing)
  /// as a TIFF image and queues one job per recipient, all with one submission ID.
  CResult Submit(const CSubmission& submission, const CValue& body, std::vector<std::string>& ids);

  // Outbox settings.
  int32_t Retries() const { return m_outbox.Retries(); }
  int32_t RetryDelay() const { return m_outbox.RetryDelay(); }
  CResult SaveOutboxSettings(int32_t nRetries, int32_t nRetryDelay);

  // Devices.
  const CDeviceList& Devices() const { return m_devices; }
  /// Applies and stores a device's settings (found by its ID), whatever the
  /// device is doing, as the control commands change devices.
  CResult SaveDevice(const CFaxDevice& settings);
  /// A client's Save: as SaveDevice, but a device that rings, sends or
  /// receives goes on with the settings its call began with, and the saved
  /// ones come into force when the call ends.
  CResult SaveClientDevice(const CFaxDevice& settings);
  CResult AddDevice(const CFaxDevice& device, int32_t& nId);
  CResult RemoveDevice(int32_t nId);
  /// Manual answer of the call ringing on the device.
  CResult AnswerCall(int32_t nDeviceId);

  // Control.
  CVirtualLine& Line() { return m_line; }
  CFaultInjector& Faults() { return m_faults; }
  const CServiceTiming& Timing() const { return m_timing; }
  void SetTiming(const CServiceTiming& timing) { m_timing = timing; }
  /// A virtual remote machine with the TSID calls the local line with the image.
  CResult PlaceIncomingCall(const std::string& strTSID, const std::string& strCallerId, const std::string& strLine,
                            const CValue& image, std::string& strOutcome);
  /// Back to the state of a new service: default devices and settings, empty
  /// folders, no rules, no faults, the timing the service started with. IDs
  /// keep counting up.
  CResult Reset();
  /// A report for people of devices, folders, calls, rules, timing and faults.
  std::string StatusText();
  /// Group commit of the daemon: every change from OpenBatch to CommitBatch
  /// goes into one transaction. False when the commit failed. *pnGroup is
  /// the group whose sync what the turn told must wait for (0: none).
  void OpenBatch() { m_store.OpenBatch(); }
  /// eSync: see CFaxStore::CommitBatch.
  bool CommitBatch(uint64_t* pnGroup = nullptr, ESync eSync = ESync::kAtOnce);
  /// Changes the store could not take wait in memory for a later batch; new work is refused meanwhile.
  bool ChangesWait() const { return m_store.HasUnwritten(); }
  const std::string& StoreError() const { return m_store.UnwrittenError(); }
  int SyncerFd() const { return m_store.SyncerFd(); }
  uint64_t DurableGroup() const { return m_store.DurableGroup(); }
  /// Takes note of the syncs done (inside a batch); false when one failed.
  bool OnSyncs();
  /// Counts the writes that must be durable before anybody hears of them.
  uint64_t DurableWriteCount() const { return m_store.DurableWriteCount(); }
  /// What `faxsvc stop` does (the daemon sets it); false when nothing can stop the service.
  void SetStopHandler(std::function<void()> stop) { m_stop = std::move(stop); }
  bool RequestStop() {
    if (!m_stop) return false;
    m_stop();
    return true;
  }

  // ILineListener
  std::string OnReceptionStarted(const CReception& reception) override;
  void OnReceptionIdentified(uint64_t nCallId, const std::string& strTSID) override;
  void OnReceptionPage(uint64_t nCallId, int nPage, int nPagesDone) override;
  void OnReceptionEnded(uint64_t nCallId, const CReceptionResult& result) override;
  void OnDeviceFree() override {
    m_devices.ApplyDeferred();
    m_outbox.Kick();
  }
  void BeginStep() override;
  void EndStep() override;

  // IOutboxHost
  void OnOutboxJobChanged(const CFaxJob& job) override;
  void OnOutboxJobProgress(const CFaxJob& job) override { Emit(EEventKind::kOutgoingJobChanged, job); }
  void OnOutboxJobSent(const CFaxJob& job) override;
  void OnOutboxJobCancelled(const CFaxJob& job) override;
  std::string ImagePathOf(const CFaxJob& job) override { return m_store.ImagePath(job.m_strImage); }
  bool LoadOutboxJob(uint64_t nId, CFaxJob& job) override;

 private:
  struct CIncoming {
    CFaxJob job;
    uint64_t nCallId = 0;
    std::string strTempImage;
    CClock::TimerId nRouteTimer = 0;
  };
  /// Logs the call remote machines make into local lines.
  class CRemoteCaller;

  uint64_t AllocateId();
  /// The Outbox's retry settings in force, and on the clients' page.
  void ApplyRetryPolicy(int32_t nRetries, int32_t nRetryDelay);
  /// Before a cancel changes anything, its row says so: a store that refuses
  /// leaves the job as it was, and a cancel cut off after this point, or
  /// whose row then cannot be removed, is finished at the next start.
  CResult MarkCanceling(const CFaxJob& job);
  /// At the start: removes a job whose row says it was being cancelled; false
  /// for any other job.
  bool FinishCancel(const CFaxJob& job);
  uint64_t FirstIdOfANewStore();
  /// Saves a job together with the ID counter; bDurable false for a state
  /// that only shows progress, which a crash redoes anyway.
  bool Persist(const CFaxJob& job, bool bDurable = true);
  void Emit(EEventKind eKind, const CFaxJob& job);
  void Route(uint64_t nId);
  void RemoveIncoming(uint64_t nId);
  CIncoming* FindIncomingByCall(uint64_t nCallId);
  CResult StoreFailure(const std::string& strWhat);
  /// The refusal of new work while changes wait for the store; S_OK when none wait.
  CResult RefuseWhileChangesWait() const;
  /// Checks and stores a device's settings, in force now or when its call ends.
  CResult ChangeDevice(const CFaxDevice& settings, bool bWhenIdle);
  CResult ImportBody(const CValue& body, std::string& strTempName, int64_t& nSize, int& nPages);

  CFaxStore& m_store;
  CClock& m_clock;
  CServiceTiming m_timing;
  const CServiceTiming m_initialTiming;
  CDeviceList m_devices;
  CVirtualLine m_line;
  COutboxScheduler m_outbox;
  CFaultInjector m_faults;
  std::unique_ptr<CRemoteCaller> m_pRemoteCaller;
  std::map<uint64_t, CIncoming> m_incoming;
  std::vector<std::pair<IServiceEventSink*, int32_t>> m_sinks;
  uint64_t m_nNextId = 0;
  /// The counter as the store holds it.
  uint64_t m_nSavedNextId = 0;
  std::function<void()> m_stop;
  /// The Outbox job FindOutgoingJob read last.
  CFaxJob m_found;
};

/// A line of the service's log (service_log.h), with a time stamp.
void LogLine(const std::string& strText);

}  // namespace faxservice
