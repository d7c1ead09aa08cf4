// A real binary started for an end-to-end test that goes on while the test
// acts: its output is read as it comes, so the test can wait for a line (the
// wait's time-out value, say) before it makes the next thing happen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process_runner.h"

class CRunningProcess {
 public:
  /// Starts args[0] in strWorkDir with strStdin as its whole standard input
  /// and the environment plus strEnvironment entries ("NAME=value").
  CRunningProcess(const std::vector<std::string>& args, const std::string& strWorkDir, const std::string& strStdin = "",
                  const std::vector<std::string>& strEnvironment = {});
  /// Kills the process if it still runs.
  ~CRunningProcess();
  CRunningProcess(const CRunningProcess&) = delete;
  CRunningProcess& operator=(const CRunningProcess&) = delete;

  /// Reads standard output until it holds strText. False when the process
  /// closed its output first, or nothing came for nTimeoutMs (a bound for a
  /// broken test, not a wait for time to pass).
  bool WaitForOutput(const std::string& strText, int nTimeoutMs = 20000);
  /// As WaitForOutput, for the text after the first nFrom bytes of the output.
  bool WaitForOutputAfter(size_t nFrom, const std::string& strText, int nTimeoutMs = 20000);
  /// SIGKILL now, as a crash; Finish then collects the rest.
  void Kill();
  /// Reads to the end and waits for the exit; after nTimeoutMs without
  /// output the process is killed.
  ProcessResult Finish(int nTimeoutMs = 20000);
  const std::string& Output() const { return m_result.strStdout; }

 private:
  /// Reads what is there, waiting up to nTimeoutMs for something; false when
  /// both outputs are closed or nothing came.
  bool ReadSome(int nTimeoutMs);

  pid_t m_pid = -1;
  int m_nOut = -1;
  int m_nErr = -1;
  ProcessResult m_result;
};
