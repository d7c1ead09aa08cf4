// The folders family: the folders object and the two queues and two archives it gives.
#pragma once

#include <memory>

#include "faxsvc/records/fax_job.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

std::shared_ptr<CServiceObject> MakeFoldersObject();
/// One of the four folders, as the folders object's member of that name gives it.
std::shared_ptr<CServiceObject> MakeFolderObject(EFolder eFolder, CFaxService& service);

}  // namespace faxsvc
