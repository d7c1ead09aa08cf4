// Sent Items: the outgoing archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_interfaces.h"
#include "platform/faxcomex/fax_document.h"
#include "platform/faxcomex/fax_members.h"

/// A fax of Sent Items.
struct IFaxOutgoingMessage : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_outgoing_message.def"

 protected:
  ~IFaxOutgoingMessage() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingMessage, "b44750d1-31ee-4085-9dfd-693f5dad1144")

/// Walks Sent Items as it was when the iterator was made.
struct IFaxOutgoingMessageIterator : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_outgoing_message_iterator.def"

 protected:
  ~IFaxOutgoingMessageIterator() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingMessageIterator, "abf49e24-0c2a-43e6-a801-47ebda8d4f6f")

/// Sent Items (outgoing archive).
struct IFaxOutgoingArchive : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_outgoing_archive.def"

 protected:
  ~IFaxOutgoingArchive() = default;
};
DECLARE_INTERFACE_UUID(IFaxOutgoingArchive, "3b61a4a0-67ee-4002-ae24-3ccdc4ab3e54")

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_outgoing_message.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_outgoing_message_iterator.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_outgoing_archive.def"
