/*
 * Formats log lines and writes them to standard error until UseFile succeeds, and from then on to
 * a file that is rotated by size. One mutex guards the descriptors and the size count, so lines
 * from several threads do not mix with a rotation. LogLine builds the text and passes it to the
 * single log of the process.
 */
#include "faxsvc/service/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "service_protocol/service_paths.h"
#include "faxsvc/store/lock_file.h"

namespace faxsvc {

using namespace service_protocol;

bool CServiceLog::UseFile(const std::string& strDirectory, bool bTakeStandardError, std::string& strError) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bTakeStandardError = bTakeStandardError;
  m_directory = OpenPrivateDirectory(AT_FDCWD, strDirectory, "state directory " + strDirectory, strError);
  if (!m_directory.IsValid()) return false;
  m_strDirectory = strDirectory;
  if (!OpenCurrent(strError)) {
    m_directory.Reset();
    return false;
  }
  return true;
}

// Callers hold m_mutex. The new descriptor stays in a local until each check has passed, so a
// failure leaves m_file as it was.
bool CServiceLog::OpenCurrent(std::string& strError) {
  std::string strPath = m_strDirectory + "/" + kFileName;
  int nErrno = 0;
  CUniqueFd file = OpenOrCreateFileAt(m_directory.Get(), kFileName, O_WRONLY | O_APPEND, nErrno);
  if (!file.IsValid()) {
    strError = "cannot open the log " + strPath + ": " + std::strerror(nErrno);
    return false;
  }
  struct stat info;
  // The check looks at the open descriptor, not the path, so it judges the very file that will be
  // written. A link count other than 1 means that the file has another name elsewhere or none at
  // all.
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() || info.st_nlink != 1) {
    strError = "the log " + strPath + " is no regular file of this user alone; the service does not use it";
    return false;
  }
  // Whatever else writes to standard error (a library's warning) lands there too.
  if (m_bTakeStandardError && dup2(file.Get(), STDERR_FILENO) < 0) {
    strError = "cannot log to " + strPath + ": " + std::strerror(errno);
    return false;
  }
  // Lines are appended, so counting starts from what an earlier run left in the file.
  m_nSize = info.st_size;
  m_file = std::move(file);
  return true;
}

bool CServiceLog::UsesFile() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_file.IsValid();
}

void CServiceLog::Rotate() {
  // The rename replaces the previous older copy. m_file stays open and follows the file to its new
  // name.
  if (renameat(m_directory.Get(), kFileName, m_directory.Get(), kOlderFileName) != 0) return;
  std::string strError;
  // Should the new file fail, the lines go on into the older copy and the
  // next line tries again.
  OpenCurrent(strError);
}

void CServiceLog::Write(const std::string& strLine) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file.IsValid()) {
    std::fputs(strLine.c_str(), stderr);
    return;
  }
  // With 4194300 bytes written, a line of 10 would pass the limit of 4194304 and rotates first. An
  // empty file is never rotated, so a line longer than the limit is still written.
  if (m_nSize > 0 && m_nSize + static_cast<int64_t>(strLine.size()) > kMaxFileBytes) Rotate();
  // One write a line, so that a reader never sees half of one.
  ssize_t n;
  do {
    n = write(m_file.Get(), strLine.data(), strLine.size());
  } while (n < 0 && errno == EINTR);
  if (n > 0) m_nSize += n;
}

bool CServiceLog::OpenForReading(CUniqueFd& older, CUniqueFd& current, std::string& strError) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file.IsValid()) {
    strError = "this fax service logs to its standard error, not to a file (under systemd: journalctl --user -u faxsvc)";
    return false;
  }
  // A missing older copy is no error: the descriptor is just invalid. Both are opened anew, which
  // gives the reader a position of its own and read access that m_file lacks.
  older.Reset(openat(m_directory.Get(), kOlderFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  current.Reset(openat(m_directory.Get(), kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!current.IsValid()) {
    strError = "cannot read the log " + m_strDirectory + "/" + kFileName + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

CServiceLog& ServiceLog() {
  static CServiceLog log;
  return log;
}

bool StandardErrorIsDiscarded() {
  struct stat err, null;
  // EBADF says that descriptor 2 is closed; another failure is not taken as discarded.
  if (fstat(STDERR_FILENO, &err) != 0) return errno == EBADF;
  // Comparing device numbers recognizes the null device under whatever name it was opened.
  return stat("/dev/null", &null) == 0 && S_ISCHR(err.st_mode) && err.st_rdev == null.st_rdev;
}

void LogLine(const std::string& strText) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  char szTime[32];
  std::strftime(szTime, sizeof szTime, "%Y-%m-%d %H:%M:%S", &local);
  char szPrefix[64];
  // The milliseconds are padded to three digits: 45000000 ns gives ".045".
  std::snprintf(szPrefix, sizeof szPrefix, "faxsvc[%d] %s.%03ld ", static_cast<int>(getpid()), szTime,
                now.tv_nsec / 1000000);
  ServiceLog().Write(szPrefix + strText + "\n");
}

}  // namespace faxsvc
