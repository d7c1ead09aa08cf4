// The virtual fax modems: their settings and the phase of the call each is in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

/// What a device is doing on the line right now.
enum class EDevicePhase {
  kIdle,
  kRinging,    ///< an incoming call rings
  kSending,    ///< dialing or transmitting
  kReceiving,  ///< answered an incoming call
};

/// A device; its stored fields come from fax_device_fields.def.
struct CFaxDevice {
#define FAX_DEVICE_FIELD(Type, Member, Column, Default, Constraint, Kind) Type Member = Default;
#include "faxsvc/records/fax_device_fields.def"
  /// Not stored: a device starts idle.
  EDevicePhase m_ePhase = EDevicePhase::kIdle;

  bool IsBusy() const { return m_ePhase != EDevicePhase::kIdle; }
};

/// The devices of the service in collection order (positions from 1), with
/// the settings in force, and the settings saved for a device in a call,
/// which come into force when the call ends.
class CDeviceList {
 public:
  /// The two modems of a new service: lines 101 and 102, answering automatically, sending enabled.
  static std::vector<CFaxDevice> Defaults();
  /// Device IDs begin here, as the fax service numbers its devices.
  static constexpr int32_t kFirstDeviceId = 65537;

  void Assign(std::vector<CFaxDevice> devices) {
    m_devices = std::move(devices);
    m_deferred.clear();
  }
  /// The devices with the settings in force, which the line works with.
  std::vector<CFaxDevice>& All() { return m_devices; }
  const std::vector<CFaxDevice>& All() const { return m_devices; }
  /// The devices with their saved settings (each with its phase now): what
  /// clients read and the store holds.
  std::vector<CFaxDevice> Saved() const;
  /// A device with its saved settings; null when there is no such device.
  const CFaxDevice* FindSaved(int32_t nId) const;
  /// The settings saved for a device in a call; null when none wait.
  const CFaxDevice* Deferred(int32_t nId) const;

  /// Takes the settings of settings.m_nId (the fields of kind setting in
  /// fax_device_fields.def: TSID, CSID, description, receive mode, send
  /// permission, rings): in force now, or with bWhenIdle, for a
  /// device in a call, saved to come into force when it is idle. False when
  /// there is no such device.
  bool ChangeSettings(const CFaxDevice& settings, bool bWhenIdle);
  /// Puts the saved settings of every idle device in force.
  void ApplyDeferred();

  CFaxDevice* Find(int32_t nId);
  const CFaxDevice* Find(int32_t nId) const;
  CFaxDevice* FindByLine(const std::string& strLine);
  /// By ID, line number or name, in that order.
  CFaxDevice* FindByKey(const std::string& strKey);
  /// The first idle device enabled for sending whose own line is not the dialed one.
  CFaxDevice* FindFreeSender(const std::string& strDialed);
  /// Whether some device, busy or not, could send to the number.
  bool HasSender(const std::string& strDialed) const;
  /// An ID no device has.
  int32_t NextId() const;
  bool Remove(int32_t nId);

 private:
  std::vector<CFaxDevice> m_devices;
  /// By device ID: whole devices whose settings wait for the device's call to end.
  std::map<int32_t, CFaxDevice> m_deferred;
};

/// S_OK for kReceiveNoAnswer, kReceiveAuto and kReceiveManual; for anything
/// else the one refusal every way of setting a receive mode gives.
CResult CheckReceiveMode(int32_t nMode);
/// "no", "auto", "manual" or 0, 1, 2 to a receive mode; false for anything else.
bool ParseReceiveMode(const std::string& strText, int32_t& nMode);
const char* ReceiveModeName(int32_t nMode);
/// "idle", "ringing", "sending", "receiving".
const char* DevicePhaseName(EDevicePhase ePhase);

}  // namespace faxsvc
