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

  HRESULT get_Id(BSTR* p) override { return GetText("get_Id", p, m_data.Id); }
  HRESULT get_Status(FAX_JOB_STATUS_ENUM* p) override {
    return GetEnum("get_Status", p, m_data.Status);
  }
  HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* p) override {
    return GetEnum("get_ExtendedStatusCode", p, m_data.ExtendedStatusCode);
  }
  HRESULT get_ExtendedStatus(BSTR* p) override {
    return GetText("get_ExtendedStatus", p, m_data.ExtendedStatus);
  }
  HRESULT get_DocumentName(BSTR* p) override {
    return GetText("get_DocumentName", p, m_data.DocumentName);
  }
  HRESULT get_Pages(LONG* p) override { return GetValue("get_Pages", p, m_data.Pages); }
  HRESULT get_Size(LONG* p) override { return GetValue("get_Size", p, m_data.Size); }
  HRESULT get_SubmissionId(BSTR* p) override {
    return GetText("get_SubmissionId", p, m_data.SubmissionId);
  }
  HRESULT get_Subject(BSTR* p) override { return GetText("get_Subject", p, m_data.Subject); }
  HRESULT get_OriginalScheduledTime(DATE* p) override {
    return GetValue("get_OriginalScheduledTime", p, m_data.OriginalScheduledTime);
  }
  HRESULT get_SubmissionTime(DATE* p) override {
    return GetValue("get_SubmissionTime", p, m_data.SubmissionTime);
  }
  HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* p) override {
    return GetEnum("get_ReceiptType", p, m_data.ReceiptType);
  }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override {
    return GetEnum("get_Priority", p, m_data.Priority);
  }
  HRESULT get_CurrentPage(LONG* p) override {
    return GetValue("get_CurrentPage", p, m_data.CurrentPage);
  }
  HRESULT get_DeviceId(LONG* p) override { return GetValue("get_DeviceId", p, m_data.DeviceId); }
  HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* p) override {
    return GetEnum("get_AvailableOperations", p, m_data.AvailableOperations);
  }
  HRESULT get_Retries(LONG* p) override { return GetValue("get_Retries", p, m_data.Retries); }
  HRESULT get_ScheduledTime(DATE* p) override {
    return GetValue("get_ScheduledTime", p, m_data.ScheduledTime);
  }
  HRESULT get_TransmissionStart(DATE* p) override {
    return GetValue("get_TransmissionStart", p, m_data.TransmissionStart);
  }
  HRESULT get_TransmissionEnd(DATE* p) override {
    return GetValue("get_TransmissionEnd", p, m_data.TransmissionEnd);
  }
  HRESULT get_CSID(BSTR* p) override { return GetText("get_CSID", p, m_data.CSID); }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, m_data.TSID); }
  HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* p) override {
    return GetValue("get_GroupBroadcastReceipts", p, m_data.GroupBroadcastReceipts);
  }
  HRESULT get_Recipient(IFaxRecipient** ppRecipient) override;
  HRESULT get_Sender(IFaxSender** ppSender) override;
  /// Takes the job out of the Outbox.
  HRESULT raw_Cancel() override;

 private:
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
