// The devices family: the device collection GetDevices takes and its devices,
// whose settings are the saved ones (a copy until Save) while the *Now states are read live.
#pragma once

#include <memory>
#include <vector>

#include "faxsvc/records/fax_device.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

std::shared_ptr<CServiceObject> MakeDevicesObject(std::vector<CFaxDevice> devices);

}  // namespace faxsvc
