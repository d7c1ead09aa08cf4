// Sent Items: the outgoing archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_document.h"
#include "platform/fax_interfaces/fax_members.h"

/// A fax of Sent Items.
struct IFaxOutgoingMessage : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_message.def"

 protected:
  ~IFaxOutgoingMessage() = default;
};

/// Walks Sent Items as it was when the iterator was made.
struct IFaxOutgoingMessageIterator : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_message_iterator.def"

 protected:
  ~IFaxOutgoingMessageIterator() = default;
};

/// Sent Items (outgoing archive).
struct IFaxOutgoingArchive : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_archive.def"

 protected:
  ~IFaxOutgoingArchive() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_message.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_message_iterator.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_archive.def"
