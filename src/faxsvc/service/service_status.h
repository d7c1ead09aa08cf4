// The status report for people (`faxsvc status`): devices, folders, calls,
// pty modems, line rules, timing and faults, short whatever the queues hold.
#pragma once

#include <string>

#include "faxsvc/service/fax_service.h"

namespace faxsvc {

std::string StatusText(CFaxService& service);

}  // namespace faxsvc
