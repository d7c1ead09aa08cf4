// The fax devices of a server.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"

/// A fax device (modem). Writes last only after Save.
struct IFaxDevice : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_device.def"

 protected:
  ~IFaxDevice() = default;
};

/// The server's devices as they were when the collection was made.
struct IFaxDevices : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_devices.def"

 protected:
  ~IFaxDevices() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_device.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_devices.def"
