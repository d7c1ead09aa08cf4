// The Outbox: the outgoing queue, its job collection and its jobs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_interfaces.h"
#include "platform/fax_interfaces/fax_document.h"
#include "platform/fax_interfaces/fax_members.h"

/// A job of the Outbox. Reads answer from the state of the job when the
/// object was obtained.
struct IFaxOutgoingJob : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_job.def"

 protected:
  ~IFaxOutgoingJob() = default;
};

/// The Outbox jobs as they were when the collection was made.
struct IFaxOutgoingJobs : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_jobs.def"

 protected:
  ~IFaxOutgoingJobs() = default;
};

/// The Outbox (outgoing queue) and its settings.
struct IFaxOutgoingQueue : IDispatch {
#include "platform/fax_interfaces/fax_member_declarations.inc"
#include "service_protocol/fax_members/fax_outgoing_queue.def"

 protected:
  ~IFaxOutgoingQueue() = default;
};

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_job.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_jobs.def"
#include "platform/fax_interfaces/fax_member_wrappers.inc"
#include "service_protocol/fax_members/fax_outgoing_queue.def"
