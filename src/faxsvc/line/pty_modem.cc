#include "faxsvc/line/pty_modem.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace faxsvc {

namespace {

std::string SystemError(const std::string& strWhat) { return strWhat + ": " + std::strerror(errno); }

bool FindGroup(const std::string& strName, gid_t& nGid, std::string& strError) {
  std::vector<char> buffer(16384);
  group entry{};
  group* pFound = nullptr;
  int nError = getgrnam_r(strName.c_str(), &entry, buffer.data(), buffer.size(), &pFound);
  if (nError != 0 || pFound == nullptr) {
    strError = "no group is named \"" + strName + "\"";
    return false;
  }
  nGid = pFound->gr_gid;
  return true;
}

// The link goes in under another name and is renamed over the old one, so a
// program never finds the name missing or half made. Only a link is replaced.
bool MakeLink(const std::string& strTarget, const std::string& strLink, std::string& strError) {
  struct stat info;
  if (lstat(strLink.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    strError = strLink + " exists and is not a link";
    return false;
  }
  std::string strNew = strLink + ".new";
  unlink(strNew.c_str());
  if (symlink(strTarget.c_str(), strNew.c_str()) != 0) {
    strError = SystemError("cannot make the link " + strLink);
    return false;
  }
  if (rename(strNew.c_str(), strLink.c_str()) != 0) {
    strError = SystemError("cannot make the link " + strLink);
    unlink(strNew.c_str());
    return false;
  }
  return true;
}

}  // namespace

CPtyModem::CPtyModem(CVirtualLine& line, CClock& clock, const CPtyModemSettings& settings)
    : m_line(line), m_clock(clock), m_settings(settings) {}

std::unique_ptr<CPtyModem> CPtyModem::Open(CVirtualLine& line, CClock& clock, const CPtyModemSettings& settings,
                                           std::string& strError) {
  std::unique_ptr<CPtyModem> pModem(new CPtyModem(line, clock, settings));
  gid_t nGid = getgid();
  if (!settings.m_strGroup.empty() && !FindGroup(settings.m_strGroup, nGid, strError)) return nullptr;
  pModem->m_master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  const int fd = pModem->m_master.Get();
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    strError = SystemError("cannot open a pseudo-terminal");
    return nullptr;
  }
  char szSlave[128];
  if (ptsname_r(fd, szSlave, sizeof szSlave) != 0) {
    strError = SystemError("cannot name the pseudo-terminal");
    return nullptr;
  }
  pModem->m_strSlave = szSlave;
  // Like a serial port: its user's, or its group's too when one is named.
  const mode_t nMode = settings.m_strGroup.empty() ? 0600 : 0660;
  if (chown(szSlave, static_cast<uid_t>(-1), nGid) != 0) {
    strError = SystemError("cannot give " + pModem->m_strSlave + " to the group " +
                           (settings.m_strGroup.empty() ? std::to_string(nGid) : settings.m_strGroup));
    return nullptr;
  }
  if (chmod(szSlave, nMode) != 0) {
    strError = SystemError("cannot set the mode of " + pModem->m_strSlave);
    return nullptr;
  }
  // Opened once and closed: the master reports a hang-up until a program
  // opens it, and the line is raw (no echo of the modem's answers back into
  // it) for a program that keeps the settings it finds.
  CUniqueFd slave(open(szSlave, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.IsValid()) {
    strError = SystemError("cannot open " + pModem->m_strSlave);
    return nullptr;
  }
  termios settingsRaw{};
  if (tcgetattr(slave.Get(), &settingsRaw) == 0) {
    cfmakeraw(&settingsRaw);
    tcsetattr(slave.Get(), TCSANOW, &settingsRaw);
  }
  slave.Reset();
  if (!MakeLink(pModem->m_strSlave, settings.m_strLink, strError)) return nullptr;
  pModem->m_bLinked = true;
  pModem->m_pModem = std::make_unique<CT31Modem>(line, clock, settings.m_strNumber);
  CPtyModem* pSelf = pModem.get();
  pModem->m_pModem->SetOutputHandler([pSelf] { pSelf->Flush(); });
  line.AttachTerminal(settings.m_strNumber, pModem->m_pModem.get());
  pModem->Serve();
  return pModem;
}

CPtyModem::~CPtyModem() {
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
  if (m_pModem != nullptr) {
    m_pModem->SetOutputHandler(nullptr);
    if (m_line.FindTerminal(m_settings.m_strNumber) == m_pModem.get()) m_line.AttachTerminal(m_settings.m_strNumber, nullptr);
  }
  // Only the link this modem made: another may have been put there since.
  char szTarget[256];
  ssize_t n = m_bLinked ? readlink(m_settings.m_strLink.c_str(), szTarget, sizeof szTarget - 1) : -1;
  if (n > 0 && std::string(szTarget, static_cast<size_t>(n)) == m_strSlave) unlink(m_settings.m_strLink.c_str());
}

void CPtyModem::Flush() {
  std::string& strOutput = m_pModem->Output();
  if (strOutput.empty() || !m_pModem->ProgramPresent()) return;
  ssize_t n = write(m_master.Get(), strOutput.data(), strOutput.size());
  if (n > 0) strOutput.erase(0, static_cast<size_t>(n));
}

void CPtyModem::Serve() {
  m_nTimer = 0;
  const int fd = m_master.Get();
  pollfd entry{fd, POLLIN, 0};
  bool bPresent = poll(&entry, 1, 0) >= 0 && (entry.revents & POLLHUP) == 0;
  // What the program wrote before it was noticed is its first command.
  if (bPresent && !m_pModem->ProgramPresent()) m_pModem->SetProgramPresent(true);
  size_t nRead = 0;
  char buffer[CT31Modem::kFeedChunk];
  while (bPresent && m_pModem->WantsInput() && nRead < kMaxReadPerTurn) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) bPresent = false;
    if (n <= 0) break;
    nRead += static_cast<size_t>(n);
    m_pModem->Feed(buffer, static_cast<size_t>(n));
  }
  if (!bPresent && m_pModem->ProgramPresent()) {
    // What the program left unread is not the next one's.
    tcflush(fd, TCOFLUSH);
    m_pModem->SetProgramPresent(false);
  }
  Flush();
  m_nTimer = m_clock.Schedule(m_pModem->ProgramPresent() ? kServeMs : kIdleServeMs, [this] { Serve(); });
}

}  // namespace faxsvc
