// The state of the fake fax service: what its folders, devices and documents
// hold. Fields carry the names of the properties that read them; tests fill
// them in and read them back.
#pragma once

#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/win32/windef.h"

struct CFakeFaxSenderData {
  std::wstring BillingCode;
  std::wstring City;
  std::wstring Company;
  std::wstring Country;
  std::wstring Department;
  std::wstring Email;
  std::wstring FaxNumber;
  std::wstring HomePhone;
  std::wstring Name;
  std::wstring TSID;
  std::wstring OfficePhone;
  std::wstring OfficeLocation;
  std::wstring State;
  std::wstring StreetAddress;
  std::wstring Title;
  std::wstring ZipCode;

  bool operator==(const CFakeFaxSenderData&) const = default;
  /// True when all sixteen fields are empty.
  bool IsEmpty() const { return *this == CFakeFaxSenderData{}; }
};

struct CFakeFaxRecipientData {
  std::wstring FaxNumber;
  std::wstring Name;
  bool operator==(const CFakeFaxRecipientData&) const = default;
};

/// A job of the Outbox.
struct CFakeOutgoingJobData {
  std::wstring Id;
  CFakeFaxRecipientData Recipient;
  CFakeFaxSenderData Sender;
  LONG Status = fjsPENDING;
  LONG ExtendedStatusCode = fjesNONE;
  std::wstring ExtendedStatus;
  std::wstring DocumentName;
  LONG Pages = 1;
  LONG Size = 0;
  std::wstring SubmissionId;
  std::wstring Subject;
  DATE OriginalScheduledTime = 0;
  DATE SubmissionTime = 0;
  LONG ReceiptType = frtNONE;
  LONG Priority = fptNORMAL;
  LONG CurrentPage = 0;
  LONG DeviceId = 0;
  LONG AvailableOperations = fjoVIEW | fjoPAUSE | fjoDELETE | fjoRECIPIENT_INFO | fjoSENDER_INFO;
  LONG Retries = 0;
  DATE ScheduledTime = 0;
  DATE TransmissionStart = 0;
  DATE TransmissionEnd = 0;
  std::wstring CSID;
  std::wstring TSID;
  VARIANT_BOOL GroupBroadcastReceipts = VARIANT_FALSE;
};

/// A fax of Sent Items.
struct CFakeOutgoingMessageData {
  std::wstring Id;
  std::wstring SubmissionId;
  std::wstring Subject;
  std::wstring DocumentName;
  LONG Retries = 0;
  LONG Pages = 1;
  LONG Size = 0;
  DATE OriginalScheduledTime = 0;
  DATE SubmissionTime = 0;
  LONG Priority = fptNORMAL;
  std::wstring DeviceName;
  DATE TransmissionStart = 0;
  DATE TransmissionEnd = 0;
  std::wstring CSID;
  std::wstring TSID;
  CFakeFaxRecipientData Recipient;
  CFakeFaxSenderData Sender;
};

/// A job of the Incoming queue.
struct CFakeIncomingJobData {
  std::wstring Id;
  LONG Size = 0;
  LONG CurrentPage = 0;
  LONG DeviceId = 0;
  LONG Status = fjsINPROGRESS;
  LONG ExtendedStatusCode = fjesRECEIVING;
  std::wstring ExtendedStatus;
  LONG AvailableOperations = fjoVIEW | fjoDELETE;
  LONG Retries = 0;
  DATE TransmissionStart = 0;
  std::wstring CSID;
  std::wstring TSID;
  std::wstring CallerId;
  std::wstring RoutingInformation;
  LONG JobType = fjtRECEIVE;
  /// The bytes CopyTiff writes.
  std::string TiffImage;
};

/// A fax of the Inbox.
struct CFakeIncomingMessageData {
  std::wstring Id;
  LONG Pages = 1;
  LONG Size = 0;
  std::wstring DeviceName;
  LONG Retries = 0;
  DATE TransmissionStart = 0;
  DATE TransmissionEnd = 0;
  std::wstring CSID;
  std::wstring TSID;
  std::wstring CallerId;
  std::wstring RoutingInformation;
  /// The bytes CopyTiff writes.
  std::string TiffImage;
};

/// A fax device. Id ties the device objects to it: their Save writes
/// ReceiveMode, SendEnabled and TSID back to the device with the same Id.
struct CFakeFaxDeviceData {
  LONG Id = 0;
  std::wstring DeviceName;
  VARIANT_BOOL ReceivingNow = VARIANT_FALSE;
  VARIANT_BOOL SendingNow = VARIANT_FALSE;
  VARIANT_BOOL RingingNow = VARIANT_FALSE;
  LONG ReceiveMode = fdrmAUTO_ANSWER;
  VARIANT_BOOL SendEnabled = VARIANT_TRUE;
  std::wstring TSID;
};

/// A FaxDocument as the program left it: what was written to it, the
/// recipients added, and its submissions.
struct CFakeFaxDocumentData {
  std::wstring Body;
  std::wstring DocumentName;
  std::wstring CoverPage;
  std::wstring Subject;
  std::wstring Note;
  std::wstring ReceiptAddress;
  LONG CoverPageType = fcptNONE;
  LONG ScheduleType = fstNOW;
  LONG ReceiptType = frtNONE;
  VARIANT_BOOL GroupBroadcastReceipts = VARIANT_FALSE;
  LONG Priority = fptNORMAL;
  CFakeFaxSenderData Sender;
  std::vector<CFakeFaxRecipientData> Recipients;
  /// Successful ConnectedSubmit calls.
  int nSubmissions = 0;
  /// The job IDs the last submission gave, one per recipient.
  std::vector<std::wstring> SubmittedJobIds;
};

/// The job state an IFaxJobStatus of a change event carries.
struct CFakeFaxJobStatusData {
  LONG Status = fjsINPROGRESS;
  LONG ExtendedStatusCode = fjesNONE;
  std::wstring ExtendedStatus;
  LONG CurrentPage = 0;
};
