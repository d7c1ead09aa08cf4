// IFaxJobStatus: the job state carried by queue events.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"

/// The state of a job as a queue event reports it.
struct IFaxJobStatus : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_job_status.def"

 protected:
  ~IFaxJobStatus() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_job_status.def"
