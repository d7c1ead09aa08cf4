// A private HylaFAX for tests: a spool directory of its own (the package's
// etc/ and bin/ copied, configuration of the test's own), its scheduler faxq,
// its client-server daemon hfaxd on a loopback port and faxgetty on one modem
// link. The system's own HylaFAX (/var/spool/hylafax and its daemons) is not
// touched. Every process the server starts, and every one they start, is
// killed when the object goes, also when the test failed halfway.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "process_runner.h"

class CHylafaxServer {
 public:
  /// A server whose modem is the Class 1 modem at strLink, which answers
  /// calls to strNumber and sends strNumber as its TSID.
  CHylafaxServer(std::string strLink, std::string strNumber);
  ~CHylafaxServer();
  CHylafaxServer(const CHylafaxServer&) = delete;
  CHylafaxServer& operator=(const CHylafaxServer&) = delete;

  /// What runs for each fax received whole: a shell script that gets the
  /// received file (relative to the spool) as $1; $SERVER names hfaxd for
  /// the clients it runs. Set before Start; without it a reception runs nothing.
  void SetReceivedHook(std::string strScript) { m_strHook = std::move(strScript); }

  /// Writes the spool and starts faxq and hfaxd, and waits (bounded) until
  /// hfaxd answers. False with Error() when something is missing or does not start.
  bool Start();
  /// Starts faxgetty on the link and waits until it has the modem ready.
  bool StartModem();
  /// Waits until faxgetty has the modem back, idle, after a call.
  bool WaitForModemIdle(int nTimeoutMs);
  /// Ends every daemon and what they started; SIGKILL for what stays.
  void Stop();
  const std::string& Error() const { return m_strError; }

  /// "localhost:PORT", hfaxd's address for -h.
  std::string Host() const;
  const std::string& Spool() const { return m_strSpool; }
  /// The name of the modem's files in the spool (config.ID, status/ID).
  const std::string& DeviceId() const { return m_strDeviceId; }
  /// A client program (sendfax, faxstat, ...) with -h for this server.
  ProcessResult Client(const std::string& strProgram, const std::vector<std::string>& args) const;
  /// Submits FILE to strNumber without a cover page; the job ID ("" on failure).
  std::string SendFax(const std::string& strNumber, const std::string& strFile);
  /// Waits until the job is done; false when it failed or the time ran out.
  bool WaitForJobDone(const std::string& strJob, int nTimeoutMs);
  /// The received faxes, recvq/fax*.tif, in the order of their arrival.
  std::vector<std::string> ReceivedFaxes() const;
  /// Waits until at least nCount faxes have been received and their hooks have ended.
  bool WaitForReceived(size_t nCount, int nTimeoutMs);
  /// What to show when a test fails: daemon outputs, modem status, session logs, hook log.
  std::string Diagnostics() const;

  /// The processes that work in the spool: the daemons and what they started.
  std::vector<pid_t> Processes() const;

  /// HylaFAX's name for a modem device: the path without /dev/, '/' as '_'.
  static std::string DeviceIdOf(const std::string& strDevice);

 private:
  bool WriteSpool();
  bool StartDaemon(const std::vector<std::string>& args, const std::string& strLog);
  bool WaitFor(const std::string& strWhat, int nTimeoutMs, const std::function<bool()>& done);
  void KillStrays() const;

  CTempDir m_dir;
  std::string m_strSpool;
  std::string m_strLink;
  std::string m_strNumber;
  std::string m_strDeviceId;
  std::string m_strHook;
  std::string m_strError;
  int m_nPort = 0;
  std::vector<pid_t> m_daemons;
};
