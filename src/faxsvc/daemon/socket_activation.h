// Socket activation: a service manager (systemd) listens on the service's
// socket and, on the first connection, starts the service and passes it the
// listening socket by the LISTEN_FDS protocol: the descriptors from 3 on,
// their number in LISTEN_FDS, and the process they are meant for in
// LISTEN_PID. Read here directly, so that the service needs no libsystemd.
#pragma once

#include <sys/types.h>

#include <string>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// The first descriptor a service manager passes.
inline constexpr int kFirstPassedFd = 3;

/// How many descriptors the variables say were passed to process nSelf:
/// 0 when LISTEN_PID is missing or names another process (a parent's
/// variables that leaked through), -1 with strError when they are malformed.
int PassedDescriptorCount(const char* szListenPid, const char* szListenFds, pid_t nSelf, std::string& strError);

/// Takes the descriptors the environment says were passed, and removes the
/// LISTEN_* variables so that nothing this process starts takes them too.
/// The socket stays invalid when nothing was passed. False with strError when
/// what was passed is not one socket.
bool TakePassedSocket(CUniqueFd& socket, std::string& strError);

/// Checks a passed socket as the service checks the socket it makes: a
/// listening Unix stream socket with a path, its file a socket of this user,
/// in a private directory (CheckPrivateDirectory). Makes the file mode 0600
/// when it is not, and the socket non-blocking. Sets strPath to its path;
/// false with strError otherwise.
bool CheckPassedSocket(int fd, std::string& strPath, std::string& strError);

}  // namespace faxsvc
