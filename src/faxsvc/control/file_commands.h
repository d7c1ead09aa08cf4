// The faxsvc subcommands on the side of the faxsvc command line: most send
// their words and print the reply's text; those whose results travel as
// files rather than as a reply's text are `status --json` and `image`, which the service writes into a
// file in memory that the client passes, `compare`, which compares such an
// image with a file of the user's, and `log`, for which the service hands
// over its log files open for reading. The service never opens a path a
// client names, and no reply has to hold a whole store or image.
#pragma once

#include <string>
#include <vector>

#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"

namespace faxsvc {

using namespace service_protocol;

/// Connects to the service on the socket, never starting one, for the command named.
bool ConnectControl(CServiceLink& client, const std::string& strSocket, const std::string& strCommand,
                    std::string& strError);
/// A failed reply as faxsvc reports it: "DESCRIPTION (0x80070057)".
std::string ReplyFailure(const CReply& reply);

// Each runs its command (its words after --socket PATH) against the service
// on the socket and returns the exit status: 0 done (for compare: equal), 1
// failed (for compare: the images differ), and for compare 2 when it could
// not compare.
/// `status`, whose text is the reply, or `status --json`, which comes as a file.
int RunStatusCommand(const std::string& strSocket, const std::vector<std::string>& words);
int RunImageCommand(const std::string& strSocket, const std::vector<std::string>& words);
int RunCompareCommand(const std::string& strSocket, const std::vector<std::string>& words);
int RunLogCommand(const std::string& strSocket, const std::vector<std::string>& words);
/// `modem`: the path of --link goes as a full path, named from this client's directory.
int RunModemCommand(const std::string& strSocket, const std::vector<std::string>& words);
/// Sends the words of any other command and prints the service's reply;
/// with bFileOption the file of --file goes to the service open, never as its path.
int SendControlWords(const std::string& strSocket, const std::vector<std::string>& words, bool bFileOption);

}  // namespace faxsvc
