// Client objects of the jobs of the two queues and the messages of the two
// archives. The service answers their property reads from the state the job
// or message had when the object was obtained, so a report reads one
// consistent picture however the job moves on meanwhile.
#pragma once

#include "platform/faxcomex/fax_incoming_archive.h"
#include "platform/faxcomex/fax_incoming_queue.h"
#include "platform/faxcomex/fax_outgoing_archive.h"
#include "platform/faxcomex/fax_outgoing_queue.h"
#include "platform/faxproxy/remote_object.h"

// One job of the outgoing queue. Properties are read through the base's typed helpers, while
// Cancel is sent as a method. The class has no fields of its own; what makes the reads consistent
// is the state kept by the service for this object.
class CFaxOutgoingJobProxy final : public CRemoteObject<CFaxOutgoingJobProxy, IFaxOutgoingJob> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingJob";
  explicit CFaxOutgoingJobProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  // The string is the property's name on the remote side, so it has to change together with the
  // service, not just with the C++ method.
  HRESULT get_Id(BSTR* p) override { return Text("Id", p); }
  // Recipient and sender are objects, not values, and need proxy classes that this header does not
  // include; their bodies are in the source file.
  HRESULT get_Recipient(IFaxRecipient** pp) override;
  HRESULT get_Sender(IFaxSender** pp) override;
  // One helper serves all enumerations here, since the type follows from the pointer passed in.
  HRESULT get_Status(FAX_JOB_STATUS_ENUM* p) override { return Enum("Status", p); }
  HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* p) override {
    return Enum("ExtendedStatusCode", p);
  }
  HRESULT get_ExtendedStatus(BSTR* p) override { return Text("ExtendedStatus", p); }
  HRESULT get_DocumentName(BSTR* p) override { return Text("DocumentName", p); }
  HRESULT get_Pages(LONG* p) override { return Long("Pages", p); }
  HRESULT get_Size(LONG* p) override { return Long("Size", p); }
  HRESULT get_SubmissionId(BSTR* p) override { return Text("SubmissionId", p); }
  HRESULT get_Subject(BSTR* p) override { return Text("Subject", p); }
  // A DATE counts days from 30 December 1899, with the time of day as the fraction: 2.25 is 1
  // January 1900, 06:00.
  HRESULT get_OriginalScheduledTime(DATE* p) override { return Date("OriginalScheduledTime", p); }
  HRESULT get_SubmissionTime(DATE* p) override { return Date("SubmissionTime", p); }
  HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* p) override { return Enum("ReceiptType", p); }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override { return Enum("Priority", p); }
  // Does not advance on this object, because reads come from the state at the time it was
  // obtained. To follow a transmission, get the job from the queue again.
  HRESULT get_CurrentPage(LONG* p) override { return Long("CurrentPage", p); }
  HRESULT get_DeviceId(LONG* p) override { return Long("DeviceId", p); }
  // A set of flags in one value: test single operations with a bitwise and, not with an equality
  // check. It describes the job as it was when obtained, so a later raw_Cancel can still fail.
  HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* p) override {
    return Enum("AvailableOperations", p);
  }
  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  HRESULT get_ScheduledTime(DATE* p) override { return Date("ScheduledTime", p); }
  HRESULT get_TransmissionStart(DATE* p) override { return Date("TransmissionStart", p); }
  HRESULT get_TransmissionEnd(DATE* p) override { return Date("TransmissionEnd", p); }
  HRESULT get_CSID(BSTR* p) override { return Text("CSID", p); }
  HRESULT get_TSID(BSTR* p) override { return Text("TSID", p); }
  // VARIANT_TRUE is -1, not 1, so compare the result with VARIANT_TRUE or VARIANT_FALSE.
  HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* p) override {
    return Bool("GroupBroadcastReceipts", p);
  }
  // Acts on the job, not on the state this object reads from: Status afterwards still gives the
  // earlier value, and a new job object is needed to see the effect.
  HRESULT raw_Cancel() override { return Method("Cancel"); }
};

// One message of the outgoing archive. Compared with the outgoing job it has no status, current
// page or available operations, and it is deleted where a job is cancelled.
class CFaxOutgoingMessageProxy final
    : public CRemoteObject<CFaxOutgoingMessageProxy, IFaxOutgoingMessage> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingMessage";
  explicit CFaxOutgoingMessageProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Id(BSTR* p) override { return Text("Id", p); }
  HRESULT get_SubmissionId(BSTR* p) override { return Text("SubmissionId", p); }
  HRESULT get_Subject(BSTR* p) override { return Text("Subject", p); }
  HRESULT get_DocumentName(BSTR* p) override { return Text("DocumentName", p); }
  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  HRESULT get_Pages(LONG* p) override { return Long("Pages", p); }
  HRESULT get_Size(LONG* p) override { return Long("Size", p); }
  HRESULT get_OriginalScheduledTime(DATE* p) override { return Date("OriginalScheduledTime", p); }
  HRESULT get_SubmissionTime(DATE* p) override { return Date("SubmissionTime", p); }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override { return Enum("Priority", p); }
  // The archive names the device by text, whereas the job classes give a numeric DeviceId.
  HRESULT get_DeviceName(BSTR* p) override { return Text("DeviceName", p); }
  HRESULT get_TransmissionStart(DATE* p) override { return Date("TransmissionStart", p); }
  HRESULT get_TransmissionEnd(DATE* p) override { return Date("TransmissionEnd", p); }
  HRESULT get_CSID(BSTR* p) override { return Text("CSID", p); }
  HRESULT get_TSID(BSTR* p) override { return Text("TSID", p); }
  HRESULT get_Recipient(IFaxRecipient** pp) override;
  HRESULT get_Sender(IFaxSender** pp) override;
  // Removes the message, not this object: the caller still holds its reference and has to release
  // it as usual.
  HRESULT raw_Delete() override { return Method("Delete"); }
};

// One job of the incoming queue. It has no recipient or sender object; where the call came from
// and where it goes are the plain texts CallerId and RoutingInformation. Besides Cancel it can
// copy its TIFF to a file.
class CFaxIncomingJobProxy final : public CRemoteObject<CFaxIncomingJobProxy, IFaxIncomingJob> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingJob";
  explicit CFaxIncomingJobProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Id(BSTR* p) override { return Text("Id", p); }
  // LONG is 32 bits wide, so the interface can express sizes up to 2147483647.
  HRESULT get_Size(LONG* p) override { return Long("Size", p); }
  HRESULT get_CurrentPage(LONG* p) override { return Long("CurrentPage", p); }
  HRESULT get_DeviceId(LONG* p) override { return Long("DeviceId", p); }
  HRESULT get_Status(FAX_JOB_STATUS_ENUM* p) override { return Enum("Status", p); }
  HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* p) override {
    return Enum("ExtendedStatusCode", p);
  }
  // Text that goes with ExtendedStatusCode. The two are separate reads, yet they match, as both
  // are answered from the same kept state.
  HRESULT get_ExtendedStatus(BSTR* p) override { return Text("ExtendedStatus", p); }
  HRESULT get_AvailableOperations(FAX_JOB_OPERATIONS_ENUM* p) override {
    return Enum("AvailableOperations", p);
  }
  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  // There is no TransmissionEnd beside it; that property is found on the archived incoming
  // message.
  HRESULT get_TransmissionStart(DATE* p) override { return Date("TransmissionStart", p); }
  HRESULT get_CSID(BSTR* p) override { return Text("CSID", p); }
  HRESULT get_TSID(BSTR* p) override { return Text("TSID", p); }
  HRESULT get_CallerId(BSTR* p) override { return Text("CallerId", p); }
  HRESULT get_RoutingInformation(BSTR* p) override { return Text("RoutingInformation", p); }
  // The outgoing job class has no such property, so code that handles both kinds of job cannot
  // rely on it.
  HRESULT get_JobType(FAX_JOB_TYPE_ENUM* p) override { return Enum("JobType", p); }
  // As with the outgoing job, the properties read through this object do not change with the
  // cancel.
  HRESULT raw_Cancel() override { return Method("Cancel"); }
  /// The file is opened (created) here and handed to the service open.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;
};

// One message of the incoming archive. It shares the caller and routing texts and the TIFF copy
// with the incoming job, but adds Pages and TransmissionEnd and offers Delete in place of Cancel.
class CFaxIncomingMessageProxy final
    : public CRemoteObject<CFaxIncomingMessageProxy, IFaxIncomingMessage> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingMessage";
  explicit CFaxIncomingMessageProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Id(BSTR* p) override { return Text("Id", p); }
  HRESULT get_Pages(LONG* p) override { return Long("Pages", p); }
  HRESULT get_Size(LONG* p) override { return Long("Size", p); }
  HRESULT get_DeviceName(BSTR* p) override { return Text("DeviceName", p); }
  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  HRESULT get_TransmissionStart(DATE* p) override { return Date("TransmissionStart", p); }
  // Subtracting TransmissionStart gives the duration in days: a difference of 0.5 is twelve hours.
  HRESULT get_TransmissionEnd(DATE* p) override { return Date("TransmissionEnd", p); }
  HRESULT get_CSID(BSTR* p) override { return Text("CSID", p); }
  HRESULT get_TSID(BSTR* p) override { return Text("TSID", p); }
  HRESULT get_CallerId(BSTR* p) override { return Text("CallerId", p); }
  HRESULT get_RoutingInformation(BSTR* p) override { return Text("RoutingInformation", p); }
  // Independent of raw_CopyTiff: deleting does not copy the message first, so a caller who wants
  // to keep the pages has to copy them before.
  HRESULT raw_Delete() override { return Method("Delete"); }
  /// The file is opened (created) here and handed to the service open.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;
};
