// The fax service's object model (FaxComEx): every interface the program
// uses, their identifiers, the enumerations and the fax service's HRESULTs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_devices.h"
#include "platform/faxcomex/fax_document.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_errors.h"
#include "platform/faxcomex/fax_folders.h"
#include "platform/faxcomex/fax_incoming_archive.h"
#include "platform/faxcomex/fax_incoming_queue.h"
#include "platform/faxcomex/fax_job_status.h"
#include "platform/faxcomex/fax_outgoing_archive.h"
#include "platform/faxcomex/fax_outgoing_queue.h"
#include "platform/faxcomex/fax_server.h"
#include "platform/faxcomex/fax_server_notify.h"
