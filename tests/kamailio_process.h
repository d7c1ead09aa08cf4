// Kamailio as the registrar and proxy of a test's lab: started in the
// foreground (-DD -E) with the configuration of tests/kamailio/ and a users
// table the test gives, in a private directory, on one of the test's hosts or
// on loopback; stopped with its workers when the object goes.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "process_runner.h"

class CKamailioProcess {
 public:
  CKamailioProcess() = default;
  /// Stops it, if it runs.
  ~CKamailioProcess();
  CKamailioProcess(const CKamailioProcess&) = delete;
  CKamailioProcess& operator=(const CKamailioProcess&) = delete;

  /// Where the binary is ("" when Debian's kamailio is not installed).
  static std::string Binary();

  /// Starts it listening on UDP at strAddress:5060 with the users (number,
  /// password) and registrations of at most nMaxExpires seconds, after the
  /// launcher's words (`ip netns exec NAME`, or none); false with strError.
  bool Start(const std::vector<std::string>& launcher, const std::string& strAddress,
             const std::map<std::string, std::string>& users, int nMaxExpires, std::string& strError);
  /// SIGTERM, then SIGKILL to its process group if it has not gone within 5 s.
  void Stop();
  /// What it logged.
  std::string Log() const { return ReadFileBytes(m_dir.File("kamailio.log")); }

 private:
  CTempDir m_dir;
  pid_t m_pid = -1;
};
