// IFaxFolders: the way from a server to its four folders.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"
#include "platform/fax_interfaces/fax_outgoing_queue.h"
#include "platform/fax_interfaces/fax_outgoing_archive.h"
#include "platform/fax_interfaces/fax_incoming_queue.h"
#include "platform/fax_interfaces/fax_incoming_archive.h"

/// The four fax folders of a server.
struct IFaxFolders : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_folders.def"

 protected:
  ~IFaxFolders() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_folders.def"
