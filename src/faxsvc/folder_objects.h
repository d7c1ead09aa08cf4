// The folders family: the folders object and the two queues and two archives it gives.
#pragma once

#include <memory>

#include "faxsvc/service_objects.h"

namespace faxservice {

std::shared_ptr<CServiceObject> MakeFoldersObject();

}  // namespace faxservice
