// The Outbox: submissions, the jobs that wait or are on the line, cancel
// and restart, and the retry settings. The scheduler decides what goes out
// when; this class keeps the rows and tells the listeners.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/service/outbox_scheduler.h"
#include "faxsvc/service/service_events.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;

/// Everything a fax document submits.
struct CSubmission {
  /// The Body property as the client set it (a path text the service never opens).
  std::string m_strBody;
  std::string m_strCoverPage;
  int32_t m_nCoverPageType = 0;
  int32_t m_nScheduleType = 0;
  /// Automation date of a submission for a specific time.
  double m_dScheduleTime = 0;
  bool m_bAttachFaxToReceipt = false;
  /// What every job of the submission takes (TakeDocumentFields).
#define FAX_JOB_FIELD(Type, Member, Column, Default, Constraint, Shown, From) FAX_JOB_FROM_##From(Type Member = Default;)
#define FAX_JOB_FROM_document(field) field
#define FAX_JOB_FROM_service(field)
#include "faxsvc/records/fax_job_fields.def"
#undef FAX_JOB_FROM_document
#undef FAX_JOB_FROM_service
  std::array<std::string, kSenderFieldCount> m_strSender;
  /// Number and name of each recipient; one job each.
  std::vector<std::pair<std::string, std::string>> m_recipients;
};

/// The most recipients one submission may have.
inline constexpr size_t kMaxRecipients = 1000;

class COutbox : public IOutboxHost {
 public:
  COutbox(CFaxStore& store, CClock& clock, CVirtualLine& line, CDeviceList& devices, const CServiceTiming& timing,
          CJobRecords& records, CServiceEvents& events);
  COutbox(const COutbox&) = delete;
  COutbox& operator=(const COutbox&) = delete;

  /// Reads the Outbox at the start; a job a cut-off run left is finished:
  /// a cancel is done, a sent job moves to Sent Items, a transmission is sent again.
  bool Recover(const CStoreSettings& settings, std::string& strError);

  /// The job: on the line as it is, waiting as stored. The pointer is good
  /// until the next lookup or change of the Outbox.
  const CFaxJob* Find(uint64_t nId);
  /// Whether the Outbox holds the job, without reading it.
  bool Holds(uint64_t nId) const { return m_scheduler.Holds(nId); }
  /// The Outbox in ID order.
  std::vector<CFaxJob> Jobs();
  /// The ID and status of each job in ID order, without reading the jobs.
  void VisitKeys(const std::function<void(uint64_t nId, int32_t nStatus)>& visit) const {
    m_scheduler.VisitKeys(visit);
  }
  size_t Size() const { return m_scheduler.Size(); }

  /// Validates the body as a TIFF image and queues one job per recipient,
  /// all with one submission ID.
  CResult Submit(const CSubmission& submission, const CValue& body, std::vector<std::string>& ids);
  CResult Cancel(uint64_t nId);
  CResult Restart(uint64_t nId);

  int32_t Retries() const { return m_scheduler.Retries(); }
  int32_t RetryDelay() const { return m_scheduler.RetryDelay(); }
  /// Checks and stores the retry count and delay (minutes).
  CResult SaveSettings(int32_t nRetries, int32_t nRetryDelay);
  void SetRetryPolicy(int32_t nRetries, int32_t nRetryDelay);
  /// Called with the retry settings whenever they come into force.
  void OnRetryPolicy(std::function<void(int32_t nRetries, int32_t nRetryDelay)> onPolicy) {
    m_onRetryPolicy = std::move(onPolicy);
  }
  /// Looks for work soon (a device became free, settings changed).
  void Kick() { m_scheduler.Kick(); }
  /// Forgets every job without telling anybody (the service ends or is reset).
  void Clear() { m_scheduler.Clear(); }

  // IOutboxHost
  void OnOutboxJobChanged(const CFaxJob& job) override;
  void OnOutboxJobProgress(const CFaxJob& job) override { m_events.Emit(EEventKind::kOutgoingJobChanged, job); }
  void OnOutboxJobSent(const CFaxJob& job) override;
  void OnOutboxJobCancelled(const CFaxJob& job) override;
  std::string ImagePathOf(const CFaxJob& job) override { return m_store.Images().Path(job.m_strImage); }
  bool LoadOutboxJob(uint64_t nId, CFaxJob& job) override;

 private:
  CFaxStore& m_store;
  CClock& m_clock;
  CJobRecords& m_records;
  CServiceEvents& m_events;
  COutboxScheduler m_scheduler;
  std::function<void(int32_t, int32_t)> m_onRetryPolicy;
  /// The job Find read last.
  CFaxJob m_found;
};

}  // namespace faxsvc
