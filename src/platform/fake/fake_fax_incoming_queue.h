// The fake Incoming queue: queue, job collection and jobs. Jobs and
// collections are copies of the queue as it was when they were obtained.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_folder_item.h"
#include "platform/fake/fake_fax_job_collection.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxIncomingJob final
    : public CFakeFaxFolderItem<CFakeFaxIncomingJob, IFaxIncomingJob, CFakeIncomingJobData> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingJob";
  using CFakeFaxFolderItem::CFakeFaxFolderItem;

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_incoming_job.def"
  /// Takes the job out of the Incoming queue.
  HRESULT raw_Cancel() override;
  /// Writes the job's TiffImage to the file.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;
};

class CFakeFaxIncomingJobs final
    : public CFakeFaxJobCollection<CFakeFaxIncomingJobs, IFaxIncomingJobs, IFaxIncomingJob,
                                   CFakeFaxIncomingJob> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingJobs";
  using CFakeFaxJobCollection::CFakeFaxJobCollection;
};

class CFakeFaxIncomingQueue final
    : public CFakeFaxObject<CFakeFaxIncomingQueue, IFaxIncomingQueue> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingQueue";
  explicit CFakeFaxIncomingQueue(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {}

  HRESULT raw_Refresh() override;
  HRESULT raw_GetJobs(IFaxIncomingJobs** ppIncomingJobs) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** ppIncomingJob) override;
};
