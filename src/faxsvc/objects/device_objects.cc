/*
 * Serves a list of fax devices, and each device in it, as objects whose members are looked up by
 * name and kind in a table of handlers. The list is a snapshot taken when it is made, and each
 * device object taken from it holds a further copy of its own. Puts change that copy alone: Save
 * hands it to the service's device settings, and Refresh overwrites it with the saved device. The
 * receiving, sending and ringing states bypass the copy and ask the service at each read.
 */
#include "faxsvc/objects/device_objects.h"

#include "faxsvc/service/fax_service.h"

namespace faxsvc {

namespace {

// One device, edited as a private copy. Two objects for the same device do not see each other's
// changes until one saves and the other refreshes.
class CDeviceObject : public CTableObject<CDeviceObject> {
 public:
  explicit CDeviceObject(const CFaxDevice& device) : m_device(device) {}
  const char* ClassName() const override { return "Device"; }
  // The same line text that ends ProviderUniqueName.
  std::string FaultId() const override { return m_device.m_strLine; }
  static const std::vector<CMember<CDeviceObject>>& Members() {
    using S = CDeviceObject;
    // Built once, at the first call, and shared by all device objects, so a handler gets its
    // object as an argument and must not capture one. A name may stand twice, once for kGet and
    // once for kPut. Save, Refresh and AnswerCall are actions but are listed under kGet as well.
    static const std::vector<CMember<CDeviceObject>> members = {
        {"Id", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nId); }},
        {"DeviceName", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strName); }},
        {"ProviderUniqueName", kGet,
         [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString("zentar virtual modem " + s.m_device.m_strLine); }},
        {"PoweredOff", kGet, [](S&, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(false); }},
        {"Description", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strDescription); }},
        {"Description", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgString(0, s.m_device.m_strDescription); }},
        {"ReceivingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kReceiving); }},
        {"SendingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kSending); }},
        {"RingingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kRinging); }},
        {"ReceiveMode", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nReceiveMode); }},
        {"ReceiveMode", kPut,
         [](S& s, CCall& c) {
           int32_t nMode = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nMode)) return;
           // The mode is read into a local and checked before it is stored, so a refused one
           // leaves the copy as it was.
           if (CResult checked = CheckReceiveMode(nMode); !checked.Succeeded()) {
             c.Fail(checked);
             return;
           }
           s.m_device.m_nReceiveMode = nMode;
         }},
        {"SendEnabled", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.m_device.m_bSendEnabled); }},
        {"SendEnabled", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgBool(0, s.m_device.m_bSendEnabled); }},
        {"TSID", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strTSID); }},
        {"TSID", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) s.PutStationId(c, s.m_device.m_strTSID); }},
        {"CSID", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strCSID); }},
        {"CSID", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) s.PutStationId(c, s.m_device.m_strCSID); }},
        {"RingsBeforeAnswer", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nRings); }},
        {"RingsBeforeAnswer", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_device.m_nRings); }},
        {"Save", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.Fail(c.Service().DeviceSettings().SaveClient(s.m_device)); }},
        {"Refresh", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           // Looks the device up by ID among the saved ones. If it is gone, the call fails and the
           // copy keeps its values.
           const CFaxDevice* pSaved = c.Service().Devices().FindSaved(s.m_device.m_nId);
           if (pSaved == nullptr) {
             c.Fail(kHrNotFound, "the device was removed");
             return;
           }
           // Replaces the whole copy, so changes not yet saved are dropped.
           s.m_device = *pSaved;
         }},
        {"AnswerCall", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.Fail(c.Service().DeviceSettings().Answer(s.m_device.m_nId)); }},
    };
    return members;
  }

 private:
  // Looks the device up anew by ID at each call, so two reads in a row may differ. A device no
  // longer found counts as idle, which makes ReceivingNow, SendingNow and RingingNow all false.
  EDevicePhase Phase(CCall& call) const {
    const CFaxDevice* pLive = call.Service().Devices().Find(m_device.m_nId);
    return pLive != nullptr ? pLive->m_ePhase : EDevicePhase::kIdle;
  }
  // Shared by TSID and CSID. The text goes into a local first, so one that is too long never
  // reaches strField; a length of exactly kMaxStationIdLength is accepted.
  void PutStationId(CCall& call, std::string& strField) {
    std::string str;
    if (!call.ArgString(0, str)) return;
    if (str.size() > kMaxStationIdLength) {
      call.Fail(kHrInvalidArg, "a station ID has at most " + std::to_string(kMaxStationIdLength) + " characters");
      return;
    }
    strField = str;
  }

  CFaxDevice m_device;
};

// Later changes in the service's devices do not show here; a new collection has to be made to see
// them.
class CDevicesObject : public CTableObject<CDevicesObject> {
 public:
  explicit CDevicesObject(std::vector<CFaxDevice> devices) : m_devices(std::move(devices)) {}
  const char* ClassName() const override { return "Devices"; }
  static const std::vector<CMember<CDevicesObject>>& Members() {
    using S = CDevicesObject;
    static const std::vector<CMember<CDevicesObject>> members = {
        {"Count", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(static_cast<int32_t>(s.m_devices.size())); }},
        {"Item", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex)) return;
           // Indexes count from 1: with three devices, 3 reads element 2 and 4 fails. The test
           // below 1 must stay, because 0 would pass the size comparison and then read before the
           // first element.
           if (nIndex < 1 || static_cast<size_t>(nIndex) > s.m_devices.size()) {
             c.Fail(kHrInvalidArg, "device " + std::to_string(nIndex) + " of " + std::to_string(s.m_devices.size()));
             return;
           }
           // A new object with a new copy at each call, so edits made through it do not come back
           // into this collection.
           c.ReturnObject(std::make_shared<CDeviceObject>(s.m_devices[static_cast<size_t>(nIndex - 1)]));
         }},
        {"ItemById", kGet,
         [](S& s, CCall& c) {
           int32_t nId = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nId)) return;
           for (const CFaxDevice& device : s.m_devices) {
             if (device.m_nId == nId) {
               c.ReturnObject(std::make_shared<CDeviceObject>(device));
               return;
             }
           }
           // Reached only when the loop found no match; an empty collection ends here for every
           // ID.
           c.Fail(kHrInvalidArg, "no device has ID " + std::to_string(nId));
         }},
    };
    return members;
  }

 private:
  std::vector<CFaxDevice> m_devices;
};

}  // namespace

// Takes the list by value and moves it on, so a caller that passes a temporary or moves its own
// list pays for no copy of the devices.
std::shared_ptr<CServiceObject> MakeDevicesObject(std::vector<CFaxDevice> devices) {
  return std::make_shared<CDevicesObject>(std::move(devices));
}

}  // namespace faxsvc
