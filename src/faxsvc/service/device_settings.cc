/*
 * Checks a change to the devices, stores it and then updates the live list that the rest of the
 * service uses. Changes are refused while the records have others waiting. A stored change ends
 * with a kick of the Outbox, since a queued job may now have a device to go out on. The live list
 * is altered after the store has accepted a change, so a failed write leaves the settings in force
 * as they were.
 */
#include "faxsvc/service/device_settings.h"

#include <algorithm>

namespace faxsvc {

namespace {

CResult CheckDeviceSettings(const CFaxDevice& settings) {
  if (CResult checked = CheckReceiveMode(settings.m_nReceiveMode); !checked.Succeeded()) return checked;
  if (settings.m_strTSID.size() > kMaxStationIdLength || settings.m_strCSID.size() > kMaxStationIdLength)
    return CResult::Error(kHrInvalidArg, "A TSID or CSID has at most 20 characters");
  // Both ends are allowed: 0 and 99 pass, -1 and 100 are refused.
  if (settings.m_nRings < 0 || settings.m_nRings > 99)
    return CResult::Error(kHrInvalidArg, "Rings before answer must be between 0 and 99");
  return CResult::Ok();
}

}  // namespace

bool CDeviceSettings::Load(const CStoreSettings& settings, std::vector<CFaxDevice> devices, std::string& strError) {
  // The flag decides, not an empty list: a store whose devices were all removed on purpose starts
  // with none instead of getting the defaults back.
  if (!settings.m_bDevicesSaved) {
    devices = CDeviceList::Defaults();
    if (!m_store.Devices().SaveAll(devices)) {
      strError = m_store.Error();
      return false;
    }
  }
  m_devices.Assign(devices);
  return true;
}

CResult CDeviceSettings::Save(const CFaxDevice& settings) { return Change(settings, false); }

CResult CDeviceSettings::SaveClient(const CFaxDevice& settings) {
  // A client cannot know whether a call starts between its look at the
  // device and its Save, so a device in a call takes the change when the call ends.
  const CFaxDevice* pLive = m_devices.Find(settings.m_nId);
  return Change(settings, pLive != nullptr && pLive->IsBusy());
}

CResult CDeviceSettings::Change(const CFaxDevice& settings, bool bWhenIdle) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CResult result = CheckDeviceSettings(settings);
  if (!result.Succeeded()) return result;
  // The change is made on a copy of the list. If the ID is unknown or the store refuses the row,
  // the copy is dropped and the live list has not moved.
  CDeviceList changed = m_devices;
  if (!changed.ChangeSettings(settings, bWhenIdle)) return CResult::Error(kHrNotFound, "The device was removed");
  // Stored at once either way: a call cut off by a crash is gone at the next start.
  if (!m_store.Devices().Save(*changed.FindSaved(settings.m_nId))) return m_records.Failure("cannot store the device");
  // From here on the change counts, either in force or waiting in the list for the call's end.
  m_devices = std::move(changed);
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CDeviceSettings::Add(const CFaxDevice& device, int32_t& nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (device.m_strName.empty()) return CResult::Error(kHrInvalidArg, "A device needs a name");
  // The test for an empty line is needed because all_of is true for an empty range.
  if (device.m_strLine.empty() ||
      !std::all_of(device.m_strLine.begin(), device.m_strLine.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return CResult::Error(kHrInvalidArg, "A device needs a line number of digits");
  // Name and line must each be unique, so a match on either one refuses the device.
  for (const CFaxDevice& other : m_devices.All()) {
    if (other.m_strName == device.m_strName)
      return CResult::Error(kHrInvalidArg, "There is a device named " + device.m_strName + " already");
    if (other.m_strLine == device.m_strLine)
      return CResult::Error(kHrInvalidArg, "Line " + device.m_strLine + " has a device already");
  }
  // Pty modems are kept in a list of their own, which the loop above does not see, yet they share
  // the same line numbers.
  if (m_ptyModems.Has(device.m_strLine))
    return CResult::Error(kHrInvalidArg, "Line " + device.m_strLine + " has a pty modem already");
  CResult result = CheckDeviceSettings(device);
  if (!result.Succeeded()) return result;
  CFaxDevice added = device;
  // Whatever ID and phase the caller filled in are replaced. With devices 65537 and 65538 present,
  // the new one gets 65539.
  added.m_nId = m_devices.NextId();
  added.m_ePhase = EDevicePhase::kIdle;
  if (!m_store.Devices().Save(added)) return m_records.Failure("cannot store the device");
  m_devices.All().push_back(added);
  // The caller's nId is set on success alone and keeps its value on each refusal above.
  nId = added.m_nId;
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CDeviceSettings::Remove(int32_t nId) {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  if (m_devices.Find(nId) == nullptr) return CResult::Error(kHrNotFound, "No device has ID " + std::to_string(nId));
  // Calls are ended while the device is still in the list. A fax it was sending goes back to the
  // queue, and one it was receiving fails.
  m_line.AbortCallsOf(nId);
  if (!m_store.Devices().Delete(nId)) return m_records.Failure("cannot store the devices");
  m_devices.Remove(nId);
  // A job put back by the aborted call can go out on another device at once.
  m_outbox.Kick();
  return CResult::Ok();
}

CResult CDeviceSettings::Answer(int32_t nDeviceId) {
  if (m_devices.Find(nDeviceId) == nullptr) return CResult::Error(kHrNotFound, "The device was removed");
  // The device exists but has no ringing call, so this is a bad argument and not a missing device.
  if (!m_line.Answer(nDeviceId)) return CResult::Error(kHrInvalidArg, "No call rings on the device");
  return CResult::Ok();
}

}  // namespace faxsvc
