// A real faxsvc for tests: started with `faxsvc run` on a private socket and
// state directory, waited for through its readiness pipe (never by sleeping),
// stopped, killed and restarted on the same state.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "service_protocol/service_link.h"
#include "process_runner.h"

class CFaxsvcProcess {
 public:
  /// Fast timing for tests; extra arguments of `faxsvc run` may override it.
  explicit CFaxsvcProcess(std::vector<std::string> extraArgs = {});
  ~CFaxsvcProcess();
  CFaxsvcProcess(const CFaxsvcProcess&) = delete;
  CFaxsvcProcess& operator=(const CFaxsvcProcess&) = delete;

  /// Starts the service and waits until it listens (at most 10 s). False
  /// when it exits first; StartError() then holds what it wrote.
  bool Start();
  /// SIGTERM and wait for the exit; returns the exit status.
  int Stop();
  /// SIGKILL and wait, as a crash.
  void Kill();
  bool IsRunning() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  /// Words that run the service inside something (`ip netns exec NAME`), as the next Start's first.
  void SetLauncher(std::vector<std::string> launcher) { m_launcher = std::move(launcher); }
  /// Replaces the extra arguments for the next Start.
  void SetArgs(std::vector<std::string> extraArgs) { m_extraArgs = std::move(extraArgs); }
  /// The descriptor limit (RLIMIT_NOFILE) the next Start gives the service; 0 leaves it.
  void SetDescriptorLimit(int nLimit) { m_nDescriptorLimit = nLimit; }
  /// Another state directory for the next Start.
  void SetStateDirectory(std::string strState) { m_strState = std::move(strState); }

  const std::string& SocketPath() const { return m_strSocket; }
  const std::string& StateDirectory() const { return m_strState; }
  const std::string& Directory() const { return m_dir.Path(); }
  /// What the service wrote to standard error so far.
  std::string Log() const;
  const std::string& StartError() const { return m_strStartError; }

  /// Runs `faxsvc --socket SOCKET args...` and returns what it printed.
  ProcessResult Control(const std::vector<std::string>& args) const;
  /// Runs zentar with the arguments against this service in strWorkDir, on
  /// a fresh (empty) cmd_window.txt there, as a simulated Windows would not.
  ProcessResult Zentar(const std::string& strWorkDir, const std::vector<std::string>& args) const;
  /// Connects a client (without start on demand).
  int32_t Connect(service_protocol::CServiceLink& client, const std::string& strName = "test") const;

 private:
  CTempDir m_dir;
  std::string m_strSocket;
  std::string m_strState;
  std::string m_strLog;
  std::vector<std::string> m_extraArgs;
  std::vector<std::string> m_launcher;
  std::string m_strStartError;
  pid_t m_pid = -1;
  int m_nDescriptorLimit = 0;
};
