#include "faxsvc/daemon/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "service_protocol/connection.h"
#include "service_protocol/service_paths.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// A whole decimal number without sign or blanks, else -1.
long ParseCount(const char* szText) {
  if (szText == nullptr || *szText == '\0') return -1;
  long nValue = 0;
  for (const char* p = szText; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || nValue > (LONG_MAX - 9) / 10) return -1;
    nValue = nValue * 10 + (*p - '0');
  }
  return nValue;
}

}  // namespace

int PassedDescriptorCount(const char* szListenPid, const char* szListenFds, pid_t nSelf, std::string& strError) {
  if (szListenPid == nullptr) return 0;
  long nPid = ParseCount(szListenPid);
  if (nPid <= 0) {
    strError = std::string("LISTEN_PID is not a process ID: \"") + szListenPid + "\"";
    return -1;
  }
  if (nPid != nSelf) return 0;
  long nCount = ParseCount(szListenFds);
  // The descriptors must fit between 3 and what an int can number.
  if (nCount < 0 || nCount > INT_MAX - kFirstPassedFd) {
    strError = std::string("LISTEN_FDS is not a number of descriptors: \"") + (szListenFds != nullptr ? szListenFds : "") + "\"";
    return -1;
  }
  return static_cast<int>(nCount);
}

bool TakePassedSocket(CUniqueFd& socket, std::string& strError) {
  int nCount = PassedDescriptorCount(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), getpid(), strError);
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (nCount < 0) return false;
  for (int fd = kFirstPassedFd; fd < kFirstPassedFd + nCount; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (nCount == 0) return true;
  if (nCount > 1) {
    for (int fd = kFirstPassedFd; fd < kFirstPassedFd + nCount; ++fd) close(fd);
    strError = "the service manager passed " + std::to_string(nCount) + " sockets; faxsvc serves on one";
    return false;
  }
  socket.Reset(kFirstPassedFd);
  return true;
}

bool CheckPassedSocket(int fd, std::string& strPath, std::string& strError) {
  int nType = 0, nListening = 0;
  socklen_t nLength = sizeof nType;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &nType, &nLength) != 0) {
    strError = "the passed descriptor " + std::to_string(fd) + " is no socket: " + std::strerror(errno);
    return false;
  }
  nLength = sizeof nListening;
  sockaddr_un address{};
  socklen_t nAddressLength = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nAddressLength) != 0 || address.sun_family != AF_UNIX ||
      nType != SOCK_STREAM) {
    strError = "the passed socket is not a Unix stream socket";
    return false;
  }
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &nListening, &nLength) != 0 || nListening == 0) {
    strError = "the passed socket does not listen";
    return false;
  }
  // An abstract or unnamed socket has no file whose owner and mode say who may connect.
  size_t nPathLength = nAddressLength > offsetof(sockaddr_un, sun_path) ? nAddressLength - offsetof(sockaddr_un, sun_path) : 0;
  if (nPathLength == 0 || address.sun_path[0] == '\0') {
    strError = "the passed socket has no path in the file system";
    return false;
  }
  strPath.assign(address.sun_path, strnlen(address.sun_path, nPathLength));
  if (!CheckPrivateDirectory(DirectoryOf(strPath), strError)) {
    strError = "socket directory: " + strError;
    return false;
  }
  struct stat info;
  if (lstat(strPath.c_str(), &info) != 0) {
    strError = "the passed socket " + strPath + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid()) {
    strError = "the passed socket " + strPath + " must be a socket of this user (it belongs to user " +
               std::to_string(info.st_uid) + ")";
    return false;
  }
  // Some managers make the socket with the mode of their umask; it ends up
  // 0600 as a socket the service makes itself. The private directory keeps
  // anyone from swapping the file meanwhile.
  if ((info.st_mode & 077) != 0 && chmod(strPath.c_str(), 0600) != 0) {
    strError = "cannot make the passed socket " + strPath + " mode 0600: " + std::strerror(errno);
    return false;
  }
  // The loop accepts until the queue is empty, which a blocking socket would never say.
  if (!SetNonBlocking(fd)) {
    strError = std::string("cannot make the passed socket non-blocking: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace faxsvc
