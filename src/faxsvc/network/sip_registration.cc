/*
 * Reads a registrar's digest password from a strictly checked file and keeps the service
 * registered through libre's sipreg client. ReadSipCredentials stands apart and fills the
 * credentials that a configuration carries. Start gives libre this object's bare address, and
 * libre then calls OnAuth for the credentials and OnResponse with results, so the object must
 * outlive the registration. The mutex covers the state, the last failure and the counters, which
 * StatusText may read from another thread; the configuration is const and needs no lock.
 */
#include "faxsvc/network/sip_registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <re.h>

namespace faxsvc {

namespace {

// A credentials file is a few lines; anything larger is no such file.
constexpr size_t kMaxCredentialsBytes = 4096;

// A pl has a length and no closing NUL; a null pointer becomes "", as std::string accepts none.
std::string PlText(const pl& text) { return std::string(text.p != nullptr ? text.p : "", text.l); }

// The mask drops the file type bits: 0100644 gives "0644".
std::string ModeText(mode_t nMode) {
  char sz[8];
  std::snprintf(sz, sizeof sz, "%04o", static_cast<unsigned>(nMode & 07777));
  return sz;
}

}  // namespace

// Writes credentials only on success. O_NONBLOCK keeps open from waiting on a FIFO, which the test
// for a regular file then turns away.
bool ReadSipCredentials(const std::string& strPath, CSipCredentials& credentials, std::string& strError) {
  const std::string strWhat = "credentials file " + strPath;
  // Checked on the descriptor read, so that what was checked is what is read.
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    strError = "cannot open the " + strWhat + ": " + std::strerror(errno);
    return false;
  }
  struct stat info;
  std::string strContent;
  // Every branch reports through strError alone, so that one close serves them all.
  if (fstat(fd, &info) != 0) {
    strError = "cannot read the " + strWhat + ": " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    strError = "the " + strWhat + " is not a regular file";
  } else if (info.st_uid != geteuid()) {
    strError = "the " + strWhat + " belongs to user " + std::to_string(info.st_uid) +
               ", not to the service's user " + std::to_string(geteuid());
  } else if ((info.st_mode & 077) != 0) {
    // Any bit for group or others leads here: 0640 & 077 is 040, while 0600 and 0400 leave 0.
    strError = "the " + strWhat + " has mode " + ModeText(info.st_mode) +
               ": it must be mode 0600, readable by its owner alone (chmod 600 " + strPath + ")";
  } else {
    // One byte above the limit, so that 4097 bytes are told from the 4096 still allowed.
    char buffer[kMaxCredentialsBytes + 1];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && strContent.size() <= kMaxCredentialsBytes)
      strContent.append(buffer, static_cast<size_t>(n));
    if (n < 0) strError = "cannot read the " + strWhat + ": " + std::strerror(errno);
    else if (strContent.size() > kMaxCredentialsBytes)
      strError = "the " + strWhat + " is larger than " + std::to_string(kMaxCredentialsBytes) + " bytes";
  }
  close(fd);
  if (!strError.empty()) return false;
  CSipCredentials read;
  bool bPassword = false;
  size_t nLine = 0;
  for (size_t nAt = 0; nAt < strContent.size();) {
    size_t nEnd = strContent.find('\n', nAt);
    // A last line without a newline ends with the content; nAt then passes the size and the loop
    // stops.
    if (nEnd == std::string::npos) nEnd = strContent.size();
    std::string strLine = strContent.substr(nAt, nEnd - nAt);
    nAt = nEnd + 1;
    ++nLine;
    // Otherwise the CR of a CRLF file would become part of the password.
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    if (strLine.empty() || strLine[0] == '#') continue;
    // The line's text is never repeated: it may be the password.
    const std::string strWhere = "line " + std::to_string(nLine) + " of the " + strWhat;
    if (strLine.rfind("user=", 0) == 0) {
      read.m_strUser = strLine.substr(5);
      if (read.m_strUser.empty()) {
        strError = strWhere + " names no user";
        return false;
      }
    } else if (strLine.rfind("password=", 0) == 0) {
      // Takes the rest of the line as it is, spaces, '#' and '=' included; a later password line
      // replaces an earlier one.
      read.m_strPassword = strLine.substr(9);
      bPassword = true;
    } else {
      strError = strWhere + " is neither user=NAME nor password=SECRET";
      return false;
    }
  }
  if (!bPassword || read.m_strPassword.empty()) {
    strError = "the " + strWhat + " has no password=SECRET line";
    return false;
  }
  credentials = std::move(read);
  return true;
}

CSipRegistration::CSipRegistration(CSipRegistrationConfig config) : m_config(std::move(config)) {}

int CSipRegistration::Start(struct sip* pSip) {
  // A registration that stands is kept, and the call counts as a success.
  if (m_pRegistration != nullptr) return 0;
  // The AOR serves as both To and From. The false tells libre to take no reference on this, which
  // is not one of its memory objects.
  return sipreg_register(&m_pRegistration, pSip, m_config.m_strRegistrarUri.c_str(), m_config.m_strAor.c_str(),
                         nullptr, m_config.m_strAor.c_str(), m_config.m_nExpires, m_config.m_strUser.c_str(), nullptr,
                         0, 0, OnAuth, this, false, OnResponse, this, nullptr, nullptr);
}

void CSipRegistration::Failed(const std::string& strWhy) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strState = "failed";
  m_strLastFailure = strWhy;
}

// mem_deref returns null, so the pointer is cleared and Start can register again.
void CSipRegistration::Stop() { m_pRegistration = static_cast<sipreg*>(mem_deref(m_pRegistration)); }

int CSipRegistration::OnAuth(char** ppUser, char** ppPassword, const char*, void* pArg) {
  const auto* pRegistration = static_cast<const CSipRegistration*>(pArg);
  const CSipCredentials& credentials = pRegistration->m_config.m_credentials;
  // A user from the file goes before the AOR's, for registrars whose login differs from the
  // number.
  const std::string& strUser = credentials.m_strUser.empty() ? pRegistration->m_config.m_strUser : credentials.m_strUser;
  int nErr = str_dup(ppUser, strUser.c_str());
  if (nErr == 0) nErr = str_dup(ppPassword, credentials.m_strPassword.c_str());
  return nErr;
}

void CSipRegistration::OnResponse(int nErr, const struct sip_msg* pMsg, void* pArg) {
  auto* pRegistration = static_cast<CSipRegistration*>(pArg);
  std::lock_guard<std::mutex> lock(pRegistration->m_mutex);
  if (nErr == 0 && pMsg != nullptr && pMsg->scode >= 200 && pMsg->scode < 300) {
    pRegistration->m_strState = "registered";
    pRegistration->m_nGranted = sipreg_proxy_expires(pRegistration->m_pRegistration);
    // Counts each success, renewals included.
    ++pRegistration->m_nRegistrations;
    return;
  }
  // A provisional response decides nothing, so the state stays.
  if (pMsg != nullptr && pMsg->scode < 200) return;
  pRegistration->m_strState = "failed";
  if (pMsg != nullptr)
    pRegistration->m_strLastFailure = std::to_string(pMsg->scode) + " " + PlText(pMsg->reason);
  else
    pRegistration->m_strLastFailure = std::strerror(nErr);
}

std::string CSipRegistration::StatusText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string str = "Registration: " + m_config.m_strAor + " at " + m_config.m_strRegistrarPeer + ", " + m_strState;
  // The last failure outlives a later success but is shown only in the failed state, for example
  // "failed (403 Forbidden; trying again)".
  if (m_strState == "failed") str += " (" + m_strLastFailure + "; trying again)";
  else if (m_strState == "registered")
    str += " for " + std::to_string(m_nGranted) + " s, " + std::to_string(m_nRegistrations) +
           (m_nRegistrations == 1 ? " registration" : " registrations");
  return str + "\n";
}

}  // namespace faxsvc
