// The faxsvc subcommands that act on a running service, in one table that
// both ends read: the faxsvc command line (which finds, describes and sends
// a command, or runs it with files, file_commands.h) and the service, which
// parses and runs the words it is sent.
#pragma once

#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"

namespace faxsvc {

using namespace service_protocol;

class CFaxService;

/// The words a command takes after its name.
enum class EControlArgs {
  /// None: "NAME takes no arguments".
  kNone,
  /// Words its handler parses.
  kWords,
  /// Words, of which the file of --file goes to the service open (the service never opens a path a client names).
  kFileOption,
};

struct CControlCommand {
  const char* szName;
  EControlArgs eArgs;
  /// Its lines in faxsvc's help: the synopses, then what it does.
  const char* szHelp;
  /// What the service runs (see RunControlCommand); null for a command that
  /// faxsvc runs alone with what the service hands over (log, compare).
  CResult (*pfnRun)(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                    std::string& strOutput);
  /// How faxsvc runs it when it does more than send the words and print the
  /// reply (file_commands.h); returns the exit status. Null: it sends them.
  int (*pfnClient)(const std::string& strSocket, const std::vector<std::string>& words);
};

/// Every command, in the order of the help.
const std::vector<CControlCommand>& ControlCommands();
/// The command named; null for a name no command has.
const CControlCommand* FindControlCommand(const std::string& strName);

/// Runs one command given as its words ("line", "555", "busy"). file is the
/// image of `call` (a descriptor or bytes), or the file that `status --json`
/// and `image` write into, empty otherwise. On success strOutput holds what
/// to print; on failure the result's description says why.
CResult RunControlCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                          std::string& strOutput);

/// Reads an HRESULT written in hexadecimal ("0x80041B61") or decimal ("-2147024809").
bool ParseHresult(const std::string& strText, int32_t& hr);

}  // namespace faxsvc
