/*
 * Keeps the fax devices in two layers: m_devices holds the settings in force, and m_deferred holds
 * whole-device copies, keyed by device ID, whose settings wait. ChangeSettings writes to one layer
 * or the other, ApplyDeferred moves waiting copies into force once their device is idle, and Saved
 * and FindSaved prefer a waiting copy to the live device. The phase of a call belongs to the live
 * device, so Saved and ApplyDeferred carry it over the copy's own. The free functions at the end
 * check receive modes and turn modes and phases into text.
 */
#include "faxsvc/records/fax_device.h"

#include <algorithm>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

std::vector<CFaxDevice> CDeviceList::Defaults() {
  std::vector<CFaxDevice> devices;
  for (int i = 1; i <= 2; ++i) {
    CFaxDevice device;
    device.m_nId = kFirstDeviceId + i - 1;
    device.m_strName = "Virtual Fax Modem " + std::to_string(i);
    device.m_strLine = std::to_string(100 + i);
    device.m_strTSID = device.m_strLine;
    device.m_strCSID = device.m_strLine;
    device.m_strDescription = "Virtual fax modem on line " + device.m_strLine;
    device.m_nReceiveMode = kReceiveAuto;
    device.m_bSendEnabled = true;
    devices.push_back(device);
  }
  return devices;
}

// The pointer leads into m_devices, so it must not be kept across Assign, Remove or an insertion
// through All().
CFaxDevice* CDeviceList::Find(int32_t nId) {
  for (CFaxDevice& device : m_devices)
    if (device.m_nId == nId) return &device;
  return nullptr;
}

const CFaxDevice* CDeviceList::Find(int32_t nId) const {
  for (const CFaxDevice& device : m_devices)
    if (device.m_nId == nId) return &device;
  return nullptr;
}

CFaxDevice* CDeviceList::FindByLine(const std::string& strLine) {
  for (CFaxDevice& device : m_devices)
    if (device.m_strLine == strLine) return &device;
  return nullptr;
}

CFaxDevice* CDeviceList::FindByKey(const std::string& strKey) {
  // Nine digits at most (999999999) fit an int, and the empty key is kept out because all_of holds
  // for it; so std::stoi cannot throw here. A number that is no device's ID goes on to the line
  // search: with the default devices "101" finds the first modem by its line.
  if (!strKey.empty() && std::all_of(strKey.begin(), strKey.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
      strKey.size() < 10) {
    if (CFaxDevice* pDevice = Find(std::stoi(strKey))) return pDevice;
  }
  if (CFaxDevice* pDevice = FindByLine(strKey)) return pDevice;
  for (CFaxDevice& device : m_devices)
    if (device.m_strName == strKey) return &device;
  return nullptr;
}

CFaxDevice* CDeviceList::FindFreeSender(const std::string& strDialed) {
  for (CFaxDevice& device : m_devices)
    if (device.m_bSendEnabled && !device.IsBusy() && device.m_strLine != strDialed) return &device;
  return nullptr;
}

bool CDeviceList::HasSender(const std::string& strDialed) const {
  for (const CFaxDevice& device : m_devices)
    if (device.m_bSendEnabled && device.m_strLine != strDialed) return true;
  return false;
}

int32_t CDeviceList::NextId() const {
  int32_t nId = kFirstDeviceId;
  // One above the highest ID, so gaps stay unused: 65537 and 65539 give 65540, and an empty list
  // gives 65537. The ID of a removed device comes back if it was the highest.
  for (const CFaxDevice& device : m_devices) nId = std::max(nId, device.m_nId + 1);
  return nId;
}

bool CDeviceList::Remove(int32_t nId) {
  auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const CFaxDevice& d) { return d.m_nId == nId; });
  if (it == m_devices.end()) return false;
  m_devices.erase(it);
  // NextId can hand out the same ID again, and settings left waiting here would then pass to the
  // new device.
  m_deferred.erase(nId);
  return true;
}

std::vector<CFaxDevice> CDeviceList::Saved() const {
  std::vector<CFaxDevice> devices = m_devices;
  for (CFaxDevice& device : devices) {
    auto it = m_deferred.find(device.m_nId);
    if (it == m_deferred.end()) continue;
    // The waiting copy carries the phase from the moment it was made; the live phase replaces it
    // after the copy.
    EDevicePhase ePhase = device.m_ePhase;
    device = it->second;
    device.m_ePhase = ePhase;
  }
  return devices;
}

const CFaxDevice* CDeviceList::FindSaved(int32_t nId) const {
  const CFaxDevice* pDeferred = Deferred(nId);
  return pDeferred != nullptr ? pDeferred : Find(nId);
}

const CFaxDevice* CDeviceList::Deferred(int32_t nId) const {
  auto it = m_deferred.find(nId);
  return it != m_deferred.end() ? &it->second : nullptr;
}

bool CDeviceList::ChangeSettings(const CFaxDevice& settings, bool bWhenIdle) {
  CFaxDevice* pDevice = Find(settings.m_nId);
  if (pDevice == nullptr) return false;
  CFaxDevice* pTarget = pDevice;
  if (bWhenIdle) {
    // emplace leaves an entry that already waits untouched, so a second change during one call
    // builds on the first copy instead of starting over from the settings in force.
    pTarget = &m_deferred.emplace(pDevice->m_nId, *pDevice).first->second;
  } else {
    // What is in force now replaces what waited.
    m_deferred.erase(pDevice->m_nId);
  }
// Each field of the .def file expands by its kind: a setting becomes an assignment to pTarget, a
// fixed field becomes nothing. A new kind needs a macro of its own here.
#define FAX_DEVICE_FIELD(Type, Member, Column, Default, Constraint, Kind) FAX_DEVICE_KIND_##Kind(Member)
#define FAX_DEVICE_KIND_setting(Member) pTarget->Member = settings.Member;
#define FAX_DEVICE_KIND_fixed(Member)
#include "faxsvc/records/fax_device_fields.def"
#undef FAX_DEVICE_KIND_setting
#undef FAX_DEVICE_KIND_fixed
  return true;
}

void CDeviceList::ApplyDeferred() {
  // The loop head does not advance, since erase already returns the next entry; only the busy
  // branch steps on by itself.
  for (auto it = m_deferred.begin(); it != m_deferred.end();) {
    CFaxDevice* pDevice = Find(it->first);
    if (pDevice != nullptr && pDevice->IsBusy()) {
      ++it;
      continue;
    }
    if (pDevice != nullptr) {
      // The copy was made during a call, so its phase may still say kSending. Without this the
      // idle device would look busy again and FindFreeSender would pass it over.
      EDevicePhase ePhase = pDevice->m_ePhase;
      *pDevice = it->second;
      pDevice->m_ePhase = ePhase;
    }
    // Also drops an entry whose device is no longer in the list.
    it = m_deferred.erase(it);
  }
}

CResult CheckReceiveMode(int32_t nMode) {
  // The range test relies on the mode codes being consecutive, with kReceiveNoAnswer the lowest
  // and kReceiveManual the highest.
  if (nMode >= kReceiveNoAnswer && nMode <= kReceiveManual) return CResult::Ok();
  return CResult::Error(kHrInvalidArg, "unknown receive mode " + std::to_string(nMode));
}

bool ParseReceiveMode(const std::string& strText, int32_t& nMode) {
  // Matching is exact, so "Auto" is refused, and nMode keeps its old value on refusal.
  if (strText == "no" || strText == "none" || strText == "0") nMode = kReceiveNoAnswer;
  else if (strText == "auto" || strText == "1") nMode = kReceiveAuto;
  else if (strText == "manual" || strText == "2") nMode = kReceiveManual;
  else return false;
  return true;
}

const char* DevicePhaseName(EDevicePhase ePhase) {
  // Without a default case, compilers can warn when a new phase has no name here.
  switch (ePhase) {
    case EDevicePhase::kIdle: return "idle";
    case EDevicePhase::kRinging: return "ringing";
    case EDevicePhase::kSending: return "sending";
    case EDevicePhase::kReceiving: return "receiving";
  }
  return "?";
}

const char* ReceiveModeName(int32_t nMode) {
  switch (nMode) {
    case kReceiveNoAnswer: return "no";
    case kReceiveAuto: return "auto";
    case kReceiveManual: return "manual";
  }
  return "?";
}

}  // namespace faxsvc
