// IFaxJobStatus: the job state carried by queue events.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_interfaces.h"
#include "platform/faxcomex/fax_members.h"

/// The state of a job as a queue event reports it.
struct IFaxJobStatus : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_job_status.def"

 protected:
  ~IFaxJobStatus() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_job_status.def"
