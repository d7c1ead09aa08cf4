// The fax devices of a server.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_interfaces.h"
#include "platform/faxcomex/fax_members.h"

/// A fax device (modem). Writes last only after Save.
struct IFaxDevice : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_device.def"

 protected:
  ~IFaxDevice() = default;
};
DECLARE_INTERFACE_UUID(IFaxDevice, "c58bf829-4a38-4066-ab3e-80238f37952e")

/// The server's devices as they were when the collection was made.
struct IFaxDevices : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_devices.def"

 protected:
  ~IFaxDevices() = default;
};
DECLARE_INTERFACE_UUID(IFaxDevices, "37ac8547-1d19-452a-b940-b23d8ada8d1a")

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_device.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_devices.def"
