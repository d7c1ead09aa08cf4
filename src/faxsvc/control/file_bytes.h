// Whole files through descriptors: the control commands that hand a client
// more than a reply holds (an image, the status as JSON) write it into a file
// the client passed, and the client reads it back from there.
#pragma once

#include <string>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// Replaces the content of a regular file open for writing with the bytes.
/// False with strError (the system's reason) on failure.
bool ReplaceFileContent(int fd, const std::string& strData, std::string& strError);

/// Appends the bytes to a file, pipe or terminal, as far as it takes them.
bool WriteAll(int fd, const std::string& strData, std::string& strError);

/// The bytes of a regular file, from its start, whatever its offset.
bool ReadFileContent(int fd, std::string& strData, std::string& strError);

/// A file in memory for a command's output: a regular file that the service
/// may write into, and that nobody else can open by name.
CUniqueFd CreateMemoryFile(const char* szName, std::string& strError);

}  // namespace faxsvc
