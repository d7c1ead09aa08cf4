// Where the fax service lives: its socket and its state directory, and the
// checks that keep both private to their user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "service_protocol/unique_fd.h"

namespace service_protocol {

/// The socket clients connect to: $ZENTAR_FAX_SERVICE, else
/// $XDG_RUNTIME_DIR/zentar-fax/faxsvc.sock, else /tmp/zentar-fax-<uid>/faxsvc.sock.
std::string DefaultSocketPath();

/// The state directory: $XDG_STATE_HOME/zentar-fax, else ~/.local/state/zentar-fax.
std::string DefaultStateDirectory();

/// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& strPath);

/// Creates the directory (and missing parents) with mode 0700 when it is
/// missing, then checks it as CheckSocketDirectory does.
bool EnsurePrivateDirectory(const std::string& strPath, std::string& strError);

/// Creates the directory (and missing parents) with mode 0700 when it is
/// missing; true when it then is a directory.
bool EnsureDirectory(const std::string& strPath, std::string& strError);

/// True when the path is a directory (not a symbolic link) owned by this user
/// that nobody else may enter or write (no group or other permission bits).
bool CheckPrivateDirectory(const std::string& strPath, std::string& strError);

/// Opens the directory strName (relative to nAtFd; AT_FDCWD for a path)
/// without following a symbolic link, and checks what was opened as
/// CheckPrivateDirectory does, so the directory checked is the one used.
/// strShownPath names it in strError. An invalid descriptor on failure.
CUniqueFd OpenPrivateDirectory(int nAtFd, const std::string& strName, const std::string& strShownPath,
                               std::string& strError);

/// "user 1000 (alice)", or "user 1000" for a number without a name.
std::string UserText(uid_t nUid);

/// CheckPrivateDirectory for the directory of the service's socket; a
/// directory of another user is named with its owner and what to do about it.
bool CheckSocketDirectory(const std::string& strPath, std::string& strError);

/// Whether the program at strPath may be started for this user: the file it
/// resolves to and the directories of both must belong to this user or root
/// and be writable by nobody else, so nobody else can put a program there.
/// strResolved gets the resolved path to start; false with strError.
bool CheckTrustedProgram(const std::string& strPath, std::string& strResolved, std::string& strError);

/// The directory of the running executable (from /proc/self/exe), without a trailing slash.
std::string ExecutableDirectory();

/// Where a client looks for the faxsvc it starts on demand: beside the
/// running executable, then in the bin directory of the installation the
/// build was made for (when that is another place).
std::vector<std::string> ServiceBinaryCandidates();

/// The first candidate that exists, when it may be run. A faxsvc that is
/// there but cannot be run is reported rather than passed over, so that a
/// broken installation is not hidden by another one. Empty with strError
/// when there is none to run.
std::string FindServiceBinary(const std::vector<std::string>& candidates, std::string& strError);

}  // namespace service_protocol
