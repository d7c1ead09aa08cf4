// Changes of the devices: a client's Save, the control commands' add, set
// and remove, and a manual answer. Each change is checked, stored, and then
// put in force, now or when the device's call ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/service/outbox.h"
#include "faxsvc/service/pty_modem_list.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;

class CDeviceSettings {
 public:
  CDeviceSettings(CFaxStore& store, CDeviceList& devices, CVirtualLine& line, COutbox& outbox, CJobRecords& records,
                  const CPtyModemList& ptyModems)
      : m_store(store), m_devices(devices), m_line(line), m_outbox(outbox), m_records(records), m_ptyModems(ptyModems) {}
  CDeviceSettings(const CDeviceSettings&) = delete;
  CDeviceSettings& operator=(const CDeviceSettings&) = delete;

  /// Puts the stored devices in force at the start; a store that never saved
  /// any gets the two default modems.
  bool Load(const CStoreSettings& settings, std::vector<CFaxDevice> devices, std::string& strError);

  /// Applies and stores a device's settings (found by its ID), whatever the
  /// device is doing, as the control commands change devices.
  CResult Save(const CFaxDevice& settings);
  /// A client's Save: as Save, but a device that rings, sends or receives
  /// goes on with the settings its call began with, and the saved ones come
  /// into force when the call ends.
  CResult SaveClient(const CFaxDevice& settings);
  CResult Add(const CFaxDevice& device, int32_t& nId);
  CResult Remove(int32_t nId);
  /// Manual answer of the call ringing on the device.
  CResult Answer(int32_t nDeviceId);

 private:
  /// Checks and stores a device's settings, in force now or when its call ends.
  CResult Change(const CFaxDevice& settings, bool bWhenIdle);

  CFaxStore& m_store;
  CDeviceList& m_devices;
  CVirtualLine& m_line;
  COutbox& m_outbox;
  CJobRecords& m_records;
  /// Their lines are no device's.
  const CPtyModemList& m_ptyModems;
};

}  // namespace faxsvc
