// The Inbox: the incoming archive, its iterator and its messages.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_interfaces.h"
#include "platform/faxcomex/fax_members.h"

/// A fax of the Inbox.
struct IFaxIncomingMessage : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_message.def"

 protected:
  ~IFaxIncomingMessage() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingMessage, "b0cbb313-6dfb-44d7-a779-76c5fbcdc30c")

/// Walks the Inbox as it was when the iterator was made.
struct IFaxIncomingMessageIterator : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_message_iterator.def"

 protected:
  ~IFaxIncomingMessageIterator() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingMessageIterator, "c113f681-efb4-4153-844c-592e58d0623e")

/// The Inbox (incoming archive).
struct IFaxIncomingArchive : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_archive.def"

 protected:
  ~IFaxIncomingArchive() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingArchive, "4f4250b2-d379-4cd1-a08d-ba01c94ca875")

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_message.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_message_iterator.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_archive.def"
