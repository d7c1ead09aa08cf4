// A file read piece by piece from its start, whatever its offset: an image a
// client passes is copied into the store so, and a control command reads a
// file the client passed the same way.
#pragma once

#include <cstddef>
#include <functional>

namespace faxsvc {

/// Hands take each piece of the file in turn, from its start to its end. True
/// at the end; false when take returns false (nErrno 0) or the read fails
/// (nErrno the system's error).
bool ReadFilePieces(int fd, const std::function<bool(const char* p, size_t n)>& take, int& nErrno);

}  // namespace faxsvc
