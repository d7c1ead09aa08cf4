// Incoming: the incoming queue, its job collection and its jobs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_members.h"

/// A job of the Incoming queue (being received or routed).
struct IFaxIncomingJob : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_job.def"

 protected:
  ~IFaxIncomingJob() = default;
};

/// The Incoming jobs as they were when the collection was made.
struct IFaxIncomingJobs : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_jobs.def"

 protected:
  ~IFaxIncomingJobs() = default;
};

/// The Incoming queue.
struct IFaxIncomingQueue : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_incoming_queue.def"

 protected:
  ~IFaxIncomingQueue() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_job.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_jobs.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_incoming_queue.def"
