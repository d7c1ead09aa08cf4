// The fake Outbox: queue, job collection and jobs. Jobs and collections are
// copies of the Outbox as it was when they were obtained.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_folder_item.h"
#include "platform/fake/fake_fax_job_collection.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxOutgoingJob final
    : public CFakeFaxOutgoingItem<CFakeFaxOutgoingJob, IFaxOutgoingJob, CFakeOutgoingJobData> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingJob";
  using CFakeFaxOutgoingItem::CFakeFaxOutgoingItem;

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_outgoing_job.def"
  /// Takes the job out of the Outbox.
  HRESULT raw_Cancel() override;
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
  explicit CFakeFaxOutgoingQueue(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {
    m_settings.Retries = pService->OutboxRetries();
  }

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_outgoing_queue.def"
  HRESULT raw_Refresh() override;
  HRESULT raw_Save() override;
  HRESULT raw_GetJobs(IFaxOutgoingJobs** ppOutgoingJobs) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** ppOutgoingJob) override;

 private:
  /// The settings as the queue object read them; Save makes them the service's.
  struct CSettings {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_outgoing_queue.def"
  };
  CSettings& Fields() { return m_settings; }

  CSettings m_settings;
};
