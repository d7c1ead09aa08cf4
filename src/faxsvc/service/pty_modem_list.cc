/*
 * Keeps the pty modems in a map by number, with a vector beside it for the order in which they
 * were added; both must hold the same numbers. Changes are written to the store as one whole list
 * before the map and the vector are touched, so a failed save leaves the list in memory as it was.
 * Status joins the entries with the calls of the line.
 */
#include "faxsvc/service/pty_modem_list.h"

#include <algorithm>

namespace faxsvc {

std::string CPtyModemList::DefaultLink(const std::string& strNumber) const {
  return m_strRuntimeDirectory + "/ttyFAX" + strNumber;
}

std::vector<CPtyModemSettings> CPtyModemList::AllSettings() const {
  std::vector<CPtyModemSettings> settings;
  for (const std::string& strNumber : m_order) settings.push_back(m_modems.at(strNumber).settings);
  return settings;
}

bool CPtyModemList::Load(std::string& strError) {
  std::vector<CPtyModemSettings> stored;
  if (!m_store.PtyModems().Load(stored)) {
    strError = m_store.Error();
    return false;
  }
  // A modem that fails to open is entered all the same, with a null pModem and the reason in
  // strError. Numbers are appended as they come, so the list should be empty before a load.
  for (const CPtyModemSettings& settings : stored) {
    CEntry entry;
    entry.settings = settings;
    entry.pModem = CPtyModem::Open(m_line, m_clock, settings, entry.strError);
    m_modems[settings.m_strNumber] = std::move(entry);
    m_order.push_back(settings.m_strNumber);
  }
  return true;
}

bool CPtyModemList::Add(CPtyModemSettings settings, std::string& strError) {
  // A reference into the parameter, so settings must not be moved from while strNumber is in use.
  const std::string& strNumber = settings.m_strNumber;
  // The test for empty is needed because all_of is true for an empty range. "102" passes, "10a"
  // does not.
  if (strNumber.empty() || !std::all_of(strNumber.begin(), strNumber.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    strError = "A pty modem needs a line number of digits";
    return false;
  }
  if (Has(strNumber)) {
    strError = "Line " + strNumber + " has a pty modem already";
    return false;
  }
  for (const CFaxDevice& device : m_devices.All()) {
    if (device.m_strLine == strNumber) {
      strError = "Line " + strNumber + " has a device already";
      return false;
    }
  }
  if (settings.m_strLink.empty()) settings.m_strLink = DefaultLink(strNumber);
  // Runs after the default link is filled in, so a default that equals a link somebody chose by
  // hand is caught too.
  for (const auto& entry : m_modems) {
    if (entry.second.settings.m_strLink == settings.m_strLink) {
      strError = "The pty modem on line " + entry.first + " has the link " + settings.m_strLink;
      return false;
    }
  }
  CEntry entry;
  entry.settings = settings;
  // Opening comes before storing, so settings that cannot be opened never reach the store. Should
  // the save fail, the entry goes out of scope and its unique_ptr destroys the new modem.
  entry.pModem = CPtyModem::Open(m_line, m_clock, settings, strError);
  if (entry.pModem == nullptr) return false;
  std::vector<CPtyModemSettings> all = AllSettings();
  all.push_back(settings);
  if (!m_store.PtyModems().SaveAll(all)) {
    strError = "cannot store the pty modem: " + m_store.Error();
    return false;
  }
  m_modems[strNumber] = std::move(entry);
  m_order.push_back(strNumber);
  return true;
}

bool CPtyModemList::Remove(const std::string& strNumber, std::string& strError) {
  if (!Has(strNumber)) {
    strError = "no pty modem is on line " + strNumber;
    return false;
  }
  std::vector<CPtyModemSettings> all = AllSettings();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const CPtyModemSettings& s) { return s.m_strNumber == strNumber; }),
            all.end());
  if (!m_store.PtyModems().SaveAll(all)) {
    strError = "cannot store the pty modems: " + m_store.Error();
    return false;
  }
  // Erasing the entry destroys the modem, which is why it waits until the store has accepted the
  // shorter list.
  m_modems.erase(strNumber);
  m_order.erase(std::find(m_order.begin(), m_order.end(), strNumber));
  return true;
}

bool CPtyModemList::Clear(std::string& strError) {
  if (m_modems.empty()) return true;
  if (!m_store.PtyModems().SaveAll({})) {
    strError = "cannot store the pty modems: " + m_store.Error();
    return false;
  }
  m_modems.clear();
  m_order.clear();
  return true;
}

std::vector<CPtyModemStatus> CPtyModemList::Status() const {
  // Taken once, so that all modems are matched against the same snapshot of the line.
  std::vector<CCallState> calls = m_line.Calls();
  std::vector<CPtyModemStatus> list;
  for (const std::string& strNumber : m_order) {
    const CEntry& entry = m_modems.at(strNumber);
    CPtyModemStatus status;
    status.m_settings = entry.settings;
    status.m_strError = entry.strError;
    if (entry.pModem == nullptr) {
      status.m_strState = "not open";
      list.push_back(std::move(status));
      continue;
    }
    const CT31Modem& modem = entry.pModem->Modem();
    status.m_strDevice = entry.pModem->SlavePath();
    status.m_strState = ModemStateName(modem.State());
    status.m_bProgram = modem.ProgramPresent();
    status.m_nCallId = modem.CallId();
    for (const CCallState& call : calls) {
      // Call id 0 means that the modem has no call; its phase and progress then keep their
      // defaults.
      if (call.m_nId != status.m_nCallId || status.m_nCallId == 0) continue;
      status.m_strCallPhase = call.m_strPhase;
      status.m_progress = call.m_progress;
    }
    list.push_back(std::move(status));
  }
  return list;
}

}  // namespace faxsvc
