// The state of the fake fax service: what its folders, devices and documents
// hold. Each keeps the properties of its interface's list in fields named as
// the properties (texts as std::wstring, enumerations as LONG); tests fill
// them in and read them back.
#pragma once

#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_members.h"
#include "platform/win32/windef.h"

struct CFakeFaxSenderData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_sender.def"

  bool operator==(const CFakeFaxSenderData&) const = default;
  /// True when every field is empty.
  bool IsEmpty() const { return *this == CFakeFaxSenderData{}; }
};

struct CFakeFaxRecipientData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_recipient.def"
  bool operator==(const CFakeFaxRecipientData&) const = default;
};

/// A job of the Outbox; a new one is pending, of one page, at normal priority.
struct CFakeOutgoingJobData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_outgoing_job.def"
  CFakeFaxRecipientData Recipient;
  CFakeFaxSenderData Sender;

  CFakeOutgoingJobData() {
    Status = fjsPENDING;
    Pages = 1;
    Priority = fptNORMAL;
    AvailableOperations = fjoVIEW | fjoPAUSE | fjoDELETE | fjoRECIPIENT_INFO | fjoSENDER_INFO;
  }
};

/// A fax of Sent Items; a new one has one page, sent at normal priority.
struct CFakeOutgoingMessageData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_outgoing_message.def"
  CFakeFaxRecipientData Recipient;
  CFakeFaxSenderData Sender;

  CFakeOutgoingMessageData() {
    Pages = 1;
    Priority = fptNORMAL;
  }
};

/// A job of the Incoming queue; a new one is being received.
struct CFakeIncomingJobData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_incoming_job.def"
  /// The bytes CopyTiff writes.
  std::string TiffImage;

  CFakeIncomingJobData() {
    Status = fjsINPROGRESS;
    ExtendedStatusCode = fjesRECEIVING;
    AvailableOperations = fjoVIEW | fjoDELETE;
    JobType = fjtRECEIVE;
  }
};

/// A fax of the Inbox; a new one has one page.
struct CFakeIncomingMessageData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_incoming_message.def"
  /// The bytes CopyTiff writes.
  std::string TiffImage;

  CFakeIncomingMessageData() { Pages = 1; }
};

/// A fax device; a new one answers automatically and may send. Id ties the
/// device objects to it: their Save writes ReceiveMode, SendEnabled and TSID
/// back to the device with the same Id.
struct CFakeFaxDeviceData {
  LONG Id = 0;
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_device.def"

  CFakeFaxDeviceData() {
    ReceiveMode = fdrmAUTO_ANSWER;
    SendEnabled = VARIANT_TRUE;
  }
};

/// A FaxDocument as the program left it: what was written to it, the
/// recipients added, and its submissions. A new one has normal priority.
struct CFakeFaxDocumentData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_document.def"
  CFakeFaxSenderData Sender;
  std::vector<CFakeFaxRecipientData> Recipients;
  /// Successful ConnectedSubmit calls.
  int nSubmissions = 0;
  /// The job IDs the last submission gave, one per recipient.
  std::vector<std::wstring> SubmittedJobIds;

  CFakeFaxDocumentData() { Priority = fptNORMAL; }
};

/// The job state an IFaxJobStatus of a change event carries; a new one is in progress.
struct CFakeFaxJobStatusData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_job_status.def"

  CFakeFaxJobStatusData() { Status = fjsINPROGRESS; }
};
