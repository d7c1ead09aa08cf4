// The record of how the service on a socket was started, read by every start
// on demand. What decodes must encode back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "service_protocol/service_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::string strBytes(reinterpret_cast<const char*>(pData), nSize);
  std::vector<std::string> options;
  std::string strError;
  if (service_protocol::DecodeServiceRecord(strBytes, options, strError)) {
    if (service_protocol::EncodeServiceRecord(options) != strBytes) std::abort();
  } else if (strError.empty() || !options.empty()) {
    std::abort();
  }
  return 0;
}
