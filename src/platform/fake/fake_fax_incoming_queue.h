// The fake Incoming queue: queue, job collection and jobs. Jobs and
// collections are copies of the queue as it was when they were obtained.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_job_collection.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxIncomingJob final : public CFakeFaxObject<CFakeFaxIncomingJob, IFaxIncomingJob> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingJob";
  using Data = CFakeIncomingJobData;
  CFakeFaxIncomingJob(CFakeFaxService* pService, const Data& data)
      : CFakeFaxObject(pService, data.Id), m_data(data) {}

  HRESULT get_Id(BSTR* p) override { return GetText("get_Id", p, m_data.Id); }
  HRESULT get_Size(LONG* p) override { return GetValue("get_Size", p, m_data.Size); }
  HRESULT get_CurrentPage(LONG* p) override {
    return GetValue("get_CurrentPage", p, m_data.CurrentPage);
  }
  HRESULT get_DeviceId(LONG* p) override { return GetValue("get_DeviceId", p, m_data.DeviceId); }
  HRESULT get_Status(FAX_JOB_STATUS_ENUM* p) override {
    return GetEnum("get_Status", p, m_data.Status);
  }
  HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* p) override {
    return GetEnum("get_ExtendedStatusCode", p, m_data.ExtendedStatusCode);
  }
  HRESULT get_ExtendedStatus(BSTR* p) override {
    return GetText("get_ExtendedStatus", p, m_data.ExtendedStatus);
  }
  HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* p) override {
    return GetEnum("get_AvailableOperations", p, m_data.AvailableOperations);
  }
  HRESULT get_Retries(LONG* p) override { return GetValue("get_Retries", p, m_data.Retries); }
  HRESULT get_TransmissionStart(DATE* p) override {
    return GetValue("get_TransmissionStart", p, m_data.TransmissionStart);
  }
  HRESULT get_CSID(BSTR* p) override { return GetText("get_CSID", p, m_data.CSID); }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, m_data.TSID); }
  HRESULT get_CallerId(BSTR* p) override { return GetText("get_CallerId", p, m_data.CallerId); }
  HRESULT get_RoutingInformation(BSTR* p) override {
    return GetText("get_RoutingInformation", p, m_data.RoutingInformation);
  }
  HRESULT get_JobType(FAX_JOB_TYPE_ENUM* p) override {
    return GetEnum("get_JobType", p, m_data.JobType);
  }
  /// Takes the job out of the Incoming queue.
  HRESULT raw_Cancel() override;
  /// Writes the job's TiffImage to the file.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;

 private:
  Data m_data;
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
