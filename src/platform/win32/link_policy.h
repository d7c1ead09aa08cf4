// Which symbolic links the platform's files follow. A link in a directory
// that others may write to can be planted by any of them; followed by a
// process of another user (root above all) it would make that process write
// where the planter chose. So a link is followed only when it belongs to the
// user the process runs as or to root, as the kernel's protected_symlinks
// does in sticky directories, but in every directory.
#pragma once

#include <sys/types.h>

namespace link_policy {

/// open(2) of szPath with nFlags and mode, following a link in the last
/// component only when its owner is trusted (the process's effective user
/// or root); links in the other components are left to the kernel. Each link
/// is judged and read through a descriptor of its own, so that a link put in
/// its place meanwhile is judged itself, never followed unseen. -1 with errno
/// EACCES for a link of another owner, ELOOP after too many links.
int OpenFollowingTrustedLinks(const char* szPath, int nFlags, mode_t mode);

/// Whether a link owned by nOwner may be followed.
bool IsTrustedLinkOwner(uid_t nOwner);

}  // namespace link_policy
