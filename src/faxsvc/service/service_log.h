// Where the service's log lines go. A service in a terminal, under a test or
// under systemd (whose journal takes a unit's standard error) writes them to
// standard error. One that a client started on demand has its standard
// streams on /dev/null, where the T.30 line of a failed call would be lost:
// it writes them to faxsvc.log in its state directory instead, kept to
// kMaxFileBytes with one older copy, faxsvc.log.1.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

class CServiceLog {
 public:
  static constexpr int64_t kMaxFileBytes = 4 * 1024 * 1024;
  static constexpr const char* kFileName = "faxsvc.log";
  static constexpr const char* kOlderFileName = "faxsvc.log.1";

  /// From now on the lines go to faxsvc.log in the directory (checked as the
  /// store checks it), and with bTakeStandardError so does anything else
  /// written to standard error. The file is made as the store's files are:
  /// exclusively, never through a link, of this user only. False with
  /// strError; the log stays where it was.
  bool UseFile(const std::string& strDirectory, bool bTakeStandardError, std::string& strError);
  bool UsesFile() const;
  /// Writes one whole line (with its line feed).
  void Write(const std::string& strLine);
  /// For `faxsvc log`: the older copy (invalid when there is none) and the
  /// current file, open for reading. False with strError when the log is no file.
  bool OpenForReading(CUniqueFd& older, CUniqueFd& current, std::string& strError);

 private:
  /// Opens faxsvc.log for appending, making it when it is missing.
  bool OpenCurrent(std::string& strError);
  /// The current file becomes the older copy and a new one is begun.
  void Rotate();

  mutable std::mutex m_mutex;
  std::string m_strDirectory;
  CUniqueFd m_directory;
  CUniqueFd m_file;
  int64_t m_nSize = 0;
  bool m_bTakeStandardError = false;
};

/// The log of this process, which LogLine writes to.
CServiceLog& ServiceLog();

/// A line of the service's log, with a time stamp.
void LogLine(const std::string& strText);

/// Whether standard error leads nowhere (/dev/null, or closed), so that
/// nobody would ever read what the service logs there.
bool StandardErrorIsDiscarded();

}  // namespace faxsvc
