// The faxsvc subcommands that act on a running service (status, device,
// line, call, answer, timing, fault, image, reset). The faxsvc binary sends the
// words of its command line; the service parses and runs them here.
#pragma once

#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"

namespace faxservice {

class CFaxService;

/// Runs one command given as its words ("line", "555", "busy"). file is the
/// image of `call` (a descriptor or bytes), or the file that `status --json`
/// and `image` write into, empty otherwise. On success strOutput holds what
/// to print; on failure the result's description says why.
CResult RunControlCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                          std::string& strOutput);

/// Reads an HRESULT written in hexadecimal ("0x80041B61") or decimal ("-2147024809").
bool ParseHresult(const std::string& strText, int32_t& hr);

}  // namespace faxservice
