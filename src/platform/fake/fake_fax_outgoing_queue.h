// The fake Outbox: queue, job collection and jobs. Jobs and collections are
// copies of the Outbox as it was when they were obtained.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_job_collection.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxOutgoingJob final : public CFakeFaxObject<CFakeFaxOutgoingJob, IFaxOutgoingJob> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingJob";
  using Data = CFakeOutgoingJobData;
  CFakeFaxOutgoingJob(CFakeFaxService* pService, const Data& data)
      : CFakeFaxObject(pService, data.Id), m_data(data) {}

#include "platform/fake/fake_fax_properties.inc"
#include "faxproto/fax_members/fax_outgoing_job.def"
  HRESULT get_Recipient(IFaxRecipient** ppRecipient) override;
  HRESULT get_Sender(IFaxSender** ppSender) override;
  /// Takes the job out of the Outbox.
  HRESULT raw_Cancel() override;

 private:
  Data& Fields() { return m_data; }

  Data m_data;
};

class CFakeFaxOutgoingJobs final
    : public CFakeFaxJobCollection<CFakeFaxOutgoingJobs, IFaxOutgoingJobs, IFaxOutgoingJob,
                                   CFakeFaxOutgoingJob> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingJobs";
  using CFakeFaxJobCollection::CFakeFaxJobCollection;
};

class CFakeFaxOutgoingQueue final
    : public CFakeFaxObject<CFakeFaxOutgoingQueue, IFaxOutgoingQueue> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingQueue";
  explicit CFakeFaxOutgoingQueue(CFakeFaxService* pService)
      : CFakeFaxObject(pService, {}), m_lRetries(pService->OutboxRetries()) {}

  HRESULT get_Retries(LONG* p) override { return GetValue("get_Retries", p, m_lRetries); }
  HRESULT put_Retries(LONG value) override { return PutValue("put_Retries", value, m_lRetries); }
  HRESULT raw_Refresh() override;
  HRESULT raw_Save() override;
  HRESULT raw_GetJobs(IFaxOutgoingJobs** ppOutgoingJobs) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** ppOutgoingJob) override;

 private:
  LONG m_lRetries;
};
