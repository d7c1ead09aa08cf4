// A fax modem on a pseudo-terminal: a fax program opens the slave side (the
// stable link to it) as it would a serial port, and the service serves the
// master side with a T.31 modem (t31_modem.h). The master is non-blocking and
// served from a timer of the service's loop; the slave's open or close is the
// program's DTR. What the program writes is read only while the modem takes
// input, so the pty's own buffer is the flow control of a program that
// writes faster than the line sends.
#pragma once

#include <memory>
#include <string>

#include "faxsvc/time/clock.h"
#include "faxsvc/line/pty_modem_settings.h"
#include "faxsvc/line/t31_modem.h"
#include "faxsvc/line/virtual_line.h"
#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

class CPtyModem {
 public:
  /// How often the master is served while a program has the slave open, and while none has.
  static constexpr int64_t kServeMs = 10;
  static constexpr int64_t kIdleServeMs = 200;
  /// Bytes read from a program in one turn, so that a flood cannot hold the loop.
  static constexpr size_t kMaxReadPerTurn = 8192;

  /// Opens a pty pair, makes the slave its user's alone (or its group's too),
  /// links it and attaches the modem to the line; null with strError.
  static std::unique_ptr<CPtyModem> Open(CVirtualLine& line, CClock& clock, const CPtyModemSettings& settings,
                                         std::string& strError);
  /// Detaches from the line (ending its calls), removes the link and closes the pty.
  ~CPtyModem();
  CPtyModem(const CPtyModem&) = delete;
  CPtyModem& operator=(const CPtyModem&) = delete;

  const CPtyModemSettings& Settings() const { return m_settings; }
  /// The slave's device path (/dev/pts/N).
  const std::string& SlavePath() const { return m_strSlave; }
  const CT31Modem& Modem() const { return *m_pModem; }

 private:
  CPtyModem(CVirtualLine& line, CClock& clock, const CPtyModemSettings& settings);
  /// One turn: notices the program coming or going, reads, writes, and sets the next turn.
  void Serve();
  void Flush();

  CVirtualLine& m_line;
  CClock& m_clock;
  CPtyModemSettings m_settings;
  CUniqueFd m_master;
  std::string m_strSlave;
  std::unique_ptr<CT31Modem> m_pModem;
  CClock::TimerId m_nTimer = 0;
  bool m_bLinked = false;
};

}  // namespace faxsvc
