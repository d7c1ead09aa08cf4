// The service's pty modems (line/pty_modem.h) by number: what `faxsvc modem`
// adds and removes, what the status shows, and what the store keeps, so that
// they come back after a restart with a new pty behind the same link.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/line/pty_modem.h"
#include "faxsvc/line/virtual_line.h"

namespace faxsvc {

/// A pty modem as the status reports show it.
struct CPtyModemStatus {
  CPtyModemSettings m_settings;
  /// The slave's device; empty when the modem could not be opened.
  std::string m_strDevice;
  /// "idle", "ringing", "dialing", "off hook", "in call", or "not open".
  std::string m_strState;
  /// Why it is not open.
  std::string m_strError;
  /// Whether a program has it open.
  bool m_bProgram = false;
  /// Of a call: the call, and where its T.30 is as the line sees it.
  uint64_t m_nCallId = 0;
  std::string m_strCallPhase;
  CTransferProgress m_progress;
};

class CPtyModemList {
 public:
  CPtyModemList(CVirtualLine& line, CClock& clock, CFaxStore& store, const CDeviceList& devices)
      : m_line(line), m_clock(clock), m_store(store), m_devices(devices) {}
  ~CPtyModemList() { m_modems.clear(); }
  CPtyModemList(const CPtyModemList&) = delete;
  CPtyModemList& operator=(const CPtyModemList&) = delete;

  /// Where the links go by default: the directory of the service's socket.
  void SetRuntimeDirectory(const std::string& strDirectory) { m_strRuntimeDirectory = strDirectory; }
  /// ttyFAX<NUMBER> in the runtime directory.
  std::string DefaultLink(const std::string& strNumber) const;

  /// Opens the modems the store keeps. One that cannot be opened stays in
  /// the list (and the store), shown as not open with why.
  bool Load(std::string& strError);
  /// Opens and stores a modem (an empty link: the default one); false with strError.
  bool Add(CPtyModemSettings settings, std::string& strError);
  /// Closes a modem (ending its calls), removes its link and forgets it.
  bool Remove(const std::string& strNumber, std::string& strError);
  /// Closes and forgets every modem (a reset to a new service).
  bool Clear(std::string& strError);
  bool Has(const std::string& strNumber) const { return m_modems.count(strNumber) > 0; }
  bool Empty() const { return m_modems.empty(); }

  std::vector<CPtyModemStatus> Status() const;

 private:
  struct CEntry {
    CPtyModemSettings settings;
    std::unique_ptr<CPtyModem> pModem;
    std::string strError;
  };

  std::vector<CPtyModemSettings> AllSettings() const;

  CVirtualLine& m_line;
  CClock& m_clock;
  CFaxStore& m_store;
  const CDeviceList& m_devices;
  std::string m_strRuntimeDirectory;
  /// By number, and the numbers in the order they were added.
  std::map<std::string, CEntry> m_modems;
  std::vector<std::string> m_order;
};

}  // namespace faxsvc
