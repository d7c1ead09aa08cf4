// The Inbox: the incoming archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"

/// A fax of the Inbox.
struct IFaxIncomingMessage : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_message.def"

 protected:
  ~IFaxIncomingMessage() = default;
};

/// Walks the Inbox as it was when the iterator was made.
struct IFaxIncomingMessageIterator : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_message_iterator.def"

 protected:
  ~IFaxIncomingMessageIterator() = default;
};

/// The Inbox (incoming archive).
struct IFaxIncomingArchive : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_archive.def"

 protected:
  ~IFaxIncomingArchive() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_message.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_message_iterator.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_archive.def"
