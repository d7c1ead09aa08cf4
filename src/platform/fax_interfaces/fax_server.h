// IFaxServer, the entry to the fax service, and its class FaxServer.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_devices.h"
#include "platform/fax_interfaces/fax_folders.h"
#include "platform/fax_interfaces/fax_members.h"

/// A connection to a fax server. Also a connection point container for
/// IFaxServerNotify.
struct IFaxServer : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_server.def"

 protected:
  ~IFaxServer() = default;
};

/// The FaxServer class ("FaxComEx.FaxServer").
inline constexpr CLSID CLSID_FaxServer = GuidFromLiteral("cda8acb0-8cf5-4f6c-9ba2-5931d40c8cae");

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_server.def"
