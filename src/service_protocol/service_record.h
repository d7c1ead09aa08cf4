// How the service on a socket was started, kept beside the socket: a start
// on demand after a crash (or a stop) then starts that same service, on its
// state directory and with its timing, rather than a second service on the
// default store that the first could not get back.
#pragma once

#include <string>
#include <vector>

namespace service_protocol {

/// The record beside a socket: the socket's path with ".run" added.
std::string ServiceRecordPath(const std::string& strSocketPath);

/// The options of `faxsvc run` other than --socket, as the record holds them.
std::string EncodeServiceRecord(const std::vector<std::string>& options);
/// Takes the options back out of a record; false with strError when the
/// bytes are no record: a header, then "--name" and value pairs, each ended
/// by a NUL, within a few kilobytes. --socket and --ready-fd are never in it.
bool DecodeServiceRecord(const std::string& strBytes, std::vector<std::string>& options, std::string& strError);

/// Replaces the record of the socket (a new file renamed over the old one).
bool WriteServiceRecord(const std::string& strSocketPath, const std::vector<std::string>& options,
                        std::string& strError);
/// Reads the record of the socket; bFound is false when there is none. False
/// with strError when the record cannot be read or is no record of this user.
bool ReadServiceRecord(const std::string& strSocketPath, std::vector<std::string>& options, bool& bFound,
                       std::string& strError);

}  // namespace service_protocol
