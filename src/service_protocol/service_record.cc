/*
 * Keeps a service's options in a file beside its socket and reads them back. WriteServiceRecord
 * encodes them as a fixed header followed by NUL-terminated fields, and brings the file into place
 * by a rename. ReadServiceRecord checks the opened file and hands its bytes to
 * DecodeServiceRecord, which applies the rules on size, pairing and names. The encoder writes the
 * list as given, so callers must pass names and values in turn.
 */
#include "service_protocol/service_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service_protocol/service_paths.h"
#include "service_protocol/unique_fd.h"

namespace service_protocol {

namespace {

// Compared byte for byte when decoding; changing it makes records already on disk unreadable.
const char kHeader[] = "zentar faxsvc run 1\n";
constexpr size_t kMaxRecordBytes = 8192;
// Names and values count separately, so 64 fields are 32 options.
constexpr size_t kMaxRecordFields = 64;

std::string BaseName(const std::string& strPath) {
  size_t nSlash = strPath.find_last_of('/');
  return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// Needs at least one character after the two dashes, each a lower-case letter or a dash: "--a-b"
// passes, "--A" and "--a1" do not.
bool IsOptionName(const std::string& str) {
  if (str.size() < 3 || str.compare(0, 2, "--") != 0) return false;
  for (size_t i = 2; i < str.size(); ++i)
    if (!((str[i] >= 'a' && str[i] <= 'z') || str[i] == '-')) return false;
  return str != "--socket" && str != "--ready-fd";
}

}  // namespace

std::string ServiceRecordPath(const std::string& strSocketPath) { return strSocketPath + ".run"; }

// {"--a", "b"} adds six bytes after the header, two of them NULs. Values may therefore contain
// spaces or newlines, and an empty list is just the header.
std::string EncodeServiceRecord(const std::vector<std::string>& options) {
  std::string str = kHeader;
  for (const std::string& option : options) {
    str += option;
    str += '\0';
  }
  return str;
}

bool DecodeServiceRecord(const std::string& strBytes, std::vector<std::string>& options, std::string& strError) {
  options.clear();
  // sizeof counts the literal's terminating NUL, which is not in the file.
  const size_t nHeader = sizeof kHeader - 1;
  if (strBytes.size() > kMaxRecordBytes) {
    strError = "it has more than " + std::to_string(kMaxRecordBytes) + " bytes";
    return false;
  }
  if (strBytes.compare(0, nHeader, kHeader) != 0) {
    strError = "it does not start as a record of faxsvc run";
    return false;
  }
  // The loop below relies on this final NUL: without it find would return npos, and nEnd + 1 would
  // wrap to 0 and start over.
  if (strBytes.size() > nHeader && strBytes.back() != '\0') {
    strError = "its last option is cut off";
    return false;
  }
  std::vector<std::string> fields;
  for (size_t nAt = nHeader; nAt < strBytes.size();) {
    size_t nEnd = strBytes.find('\0', nAt);
    fields.push_back(strBytes.substr(nAt, nEnd - nAt));
    nAt = nEnd + 1;
    if (fields.size() > kMaxRecordFields) {
      strError = "it has more than " + std::to_string(kMaxRecordFields) + " fields";
      return false;
    }
  }
  if (fields.size() % 2 != 0) {
    strError = "option " + fields.back() + " has no value";
    return false;
  }
  for (size_t i = 0; i < fields.size(); i += 2) {
    if (!IsOptionName(fields[i])) {
      strError = "\"" + fields[i] + "\" is no option it may hold";
      return false;
    }
    if (fields[i + 1].empty()) {
      strError = "option " + fields[i] + " has an empty value";
      return false;
    }
  }
  // Handed over after the last check, so a refused record leaves options empty.
  options = std::move(fields);
  return true;
}

bool WriteServiceRecord(const std::string& strSocketPath, const std::vector<std::string>& options,
                        std::string& strError) {
  std::string strDirectory = DirectoryOf(strSocketPath);
  CUniqueFd dir(open(strDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsValid()) {
    strError = strDirectory + ": " + std::strerror(errno);
    return false;
  }
  std::string strName = BaseName(ServiceRecordPath(strSocketPath));
  // For faxsvc.sock and process 42 this is ".faxsvc.sock.run-42". It lies in the record's own
  // directory because a rename cannot cross file systems.
  std::string strTemp = "." + strName + "-" + std::to_string(getpid());
  // Left by a service of the same number that was killed while writing.
  unlinkat(dir.Get(), strTemp.c_str(), 0);
  CUniqueFd file(openat(dir.Get(), strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.IsValid()) {
    strError = "cannot create " + strDirectory + "/" + strTemp + ": " + std::strerror(errno);
    return false;
  }
  std::string strBytes = EncodeServiceRecord(options);
  // A short write counts as failure, and fsync comes before the rename so that the final name does
  // not go to data still waiting to reach the disk.
  bool bOk = write(file.Get(), strBytes.data(), strBytes.size()) == static_cast<ssize_t>(strBytes.size()) &&
             fsync(file.Get()) == 0;
  // Saved before closing the file and before unlinkat, either of which may change errno.
  int nErrno = errno;
  file.Reset();
  // A reader sees the old record or the new one, never half of one.
  if (!bOk || renameat(dir.Get(), strTemp.c_str(), dir.Get(), strName.c_str()) != 0) {
    if (bOk) nErrno = errno;
    unlinkat(dir.Get(), strTemp.c_str(), 0);
    strError = "cannot write " + ServiceRecordPath(strSocketPath) + ": " + std::strerror(nErrno);
    return false;
  }
  return true;
}

// A missing record is success with bFound false. Failure with bFound true means the file was
// opened but could not be used.
bool ReadServiceRecord(const std::string& strSocketPath, std::vector<std::string>& options, bool& bFound,
                       std::string& strError) {
  options.clear();
  bFound = false;
  std::string strPath = ServiceRecordPath(strSocketPath);
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type check below then
  // refuses it.
  CUniqueFd file(open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsValid()) {
    if (errno == ENOENT) return true;
    strError = "cannot read " + strPath + ": " + std::strerror(errno);
    return false;
  }
  bFound = true;
  struct stat info;
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
    strError = strPath + " is no regular file of this user";
    return false;
  }
  // One byte over the limit, so a file that is too long shows up as 8193 bytes and is refused by
  // the decoder, not cut to a length that might pass.
  std::string strBytes(kMaxRecordBytes + 1, '\0');
  size_t nHave = 0;
  for (;;) {
    ssize_t n = read(file.Get(), strBytes.data() + nHave, strBytes.size() - nHave);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = "cannot read " + strPath + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0 || (nHave += static_cast<size_t>(n)) == strBytes.size()) break;
  }
  strBytes.resize(nHave);
  std::string strWhy;
  if (!DecodeServiceRecord(strBytes, options, strWhy)) {
    strError = strPath + " is damaged (" + strWhy + "); remove it to start the service afresh";
    return false;
  }
  return true;
}

}  // namespace service_protocol
