// The faxsvc subcommands whose results travel as files rather than as a
// reply's text: `status --json` and `image`, which the service writes into a
// file in memory that the client passes, `compare`, which compares such an
// image with a file of the user's, and `log`, for which the service hands
// over its log files open for reading. The service never opens a path a
// client names, and no reply has to hold a whole store or image.
#pragma once

#include <string>
#include <vector>

#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"

namespace faxservice {

/// Connects to the service on the socket, never starting one, for the command named.
bool ConnectControl(CServiceLink& client, const std::string& strSocket, const std::string& strCommand,
                    std::string& strError);
/// A failed reply as faxsvc reports it: "DESCRIPTION (0x80070057)".
std::string ReplyFailure(const CReply& reply);

/// Whether the words (after --socket PATH) are one of these commands.
bool IsFileCommand(const std::vector<std::string>& words);
/// Runs it against the service on the socket and returns the exit status:
/// 0 done (for compare: equal), 1 failed (for compare: the images differ),
/// and for compare 2 when it could not compare.
int RunFileCommand(const std::string& strSocket, const std::vector<std::string>& words);

}  // namespace faxservice
