// A fax image a client hands over (a submission's body, the image of a call
// from a remote machine), taken into the store's image directory and checked.
#pragma once

#include <cstdint>
#include <string>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;

/// The largest image the service takes.
inline constexpr int64_t kMaxImageBytes = 64LL * 1024 * 1024;

/// Copies the body (a regular-file descriptor or bytes; empty: missing) to a
/// new temporary image and checks that it is a TIFF fax image: its name, size
/// and pages. On failure nothing of it is left.
CResult ImportBody(CFaxStore& store, const CValue& body, std::string& strTempName, int64_t& nSize, int& nPages);

}  // namespace faxsvc
