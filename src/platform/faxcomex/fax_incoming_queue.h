// Incoming: the incoming queue, its job collection and its jobs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_interfaces.h"
#include "platform/faxcomex/fax_members.h"

/// A job of the Incoming queue (being received or routed).
struct IFaxIncomingJob : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_job.def"

 protected:
  ~IFaxIncomingJob() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingJob, "7362f90e-cabd-40da-8290-63e8ff89cfa4")

/// The Incoming jobs as they were when the collection was made.
struct IFaxIncomingJobs : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_jobs.def"

 protected:
  ~IFaxIncomingJobs() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingJobs, "2e90c8ee-e597-478e-8975-c69a688d6625")

/// The Incoming queue.
struct IFaxIncomingQueue : IDispatch {
#include "platform/faxcomex/fax_member_declarations.inc"
#include "faxproto/fax_members/fax_incoming_queue.def"

 protected:
  ~IFaxIncomingQueue() = default;
};
DECLARE_INTERFACE_UUID(IFaxIncomingQueue, "6344891a-b504-47bc-b91f-ad430ca97c05")

// Wrapper bodies, after the IIDs they raise errors with.
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_job.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_jobs.def"
#include "platform/faxcomex/fax_member_wrappers.inc"
#include "faxproto/fax_members/fax_incoming_queue.def"
