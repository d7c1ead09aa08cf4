// Test support: the fake fax service's devices as a new fax service has
// them: "Virtual Fax Modem N" on line 100 + N, TSID the line, answering
// automatically, enabled for sending.
#pragma once

#include <string>

#include "platform/fake/fake_fax_service.h"

inline void AddVirtualModems(CFakeFaxService& fake, int nCount) {
  for (int i = 1; i <= nCount; ++i) {
    CFakeFaxDeviceData& device = fake.AddDevice(L"Virtual Fax Modem " + std::to_wstring(i));
    device.TSID = std::to_wstring(100 + i);
    device.ReceiveMode = fdrmAUTO_ANSWER;
    device.SendEnabled = VARIANT_TRUE;
  }
}

/// The device at the 1-based position.
inline CFakeFaxDeviceData& FakeDeviceAt(CFakeFaxService& fake, int nPosition) {
  auto it = fake.Devices().begin();
  std::advance(it, nPosition - 1);
  return *it;
}
