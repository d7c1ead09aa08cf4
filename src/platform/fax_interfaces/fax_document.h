// The fax document and its sender and recipients.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"

/// Sender information of a document, or of a queued or archived fax.
struct IFaxSender : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_sender.def"

 protected:
  ~IFaxSender() = default;
};

/// One recipient of a fax.
struct IFaxRecipient : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_recipient.def"

 protected:
  ~IFaxRecipient() = default;
};

/// The most recipients one document (one broadcast) can have; an Add beyond
/// it fails with FAX_E_RECIPIENTS_LIMIT.
inline constexpr LONG FAX_MAX_RECIPIENTS = 1000;

/// A document's recipients; one outgoing job is made for each.
struct IFaxRecipients : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_recipients.def"

 protected:
  ~IFaxRecipients() = default;
};

/// A fax to be submitted: body, properties, sender and recipients.
struct IFaxDocument : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_document.def"

 protected:
  ~IFaxDocument() = default;
};

/// The FaxDocument class ("FaxComEx.FaxDocument").
inline constexpr CLSID CLSID_FaxDocument = GuidFromLiteral("6029e7c1-b720-4537-b01a-d9d778a249c9");

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_sender.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_recipient.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_recipients.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_document.def"
