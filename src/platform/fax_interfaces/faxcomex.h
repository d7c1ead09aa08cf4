// The fax service's object model (FaxComEx): every interface the program
// uses, their identifiers, the enumerations and the fax service's HRESULTs.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_devices.h"
#include "platform/fax_interfaces/fax_document.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_interfaces/fax_errors.h"
#include "platform/fax_interfaces/fax_folders.h"
#include "platform/fax_interfaces/fax_incoming_archive.h"
#include "platform/fax_interfaces/fax_incoming_queue.h"
#include "platform/fax_interfaces/fax_job_status.h"
#include "platform/fax_interfaces/fax_outgoing_archive.h"
#include "platform/fax_interfaces/fax_outgoing_queue.h"
#include "platform/fax_interfaces/fax_server.h"
#include "platform/fax_interfaces/fax_server_notify.h"
