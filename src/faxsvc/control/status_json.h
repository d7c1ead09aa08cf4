// `faxsvc status --json`: the whole state of the service as one JSON document
// for the scripts of a test lab. Unlike the text report it leaves nothing
// out: every job and message of the four folders with its fields, however
// many there are.
#pragma once

#include <string>

#include "service_protocol/protocol.h"

namespace faxsvc {

using namespace service_protocol;

class CFaxService;

/// The document: devices, folders (outbox, incoming, sent_items, inbox),
/// calls with their T.30 session, line rules, timing and faults. False with
/// strError when the store cannot be read.
bool StatusJson(CFaxService& service, std::string& strJson, std::string& strError);

}  // namespace faxsvc
