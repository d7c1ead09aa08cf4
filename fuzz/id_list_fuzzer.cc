// The ID list reader of -cin: whatever earlier runs (or anybody) printed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/id_list_input.h"
#include "support/my_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  std::istringstream input(std::string(reinterpret_cast<const char*>(pData), nSize));
  JobIdList ids;
  IdListInput(ids, input);
  return 0;
}
