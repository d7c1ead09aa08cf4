// faxsvc's control commands: the words a `faxsvc` command line sends
// (NUL-separated), run against one service on a store of its own, with the
// sample image as the file of `call` when the first byte is odd. The clock
// moves a little after each command, so calls and retries it set up run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "faxsvc/control/control_commands.h"
#include "fuzz_service.h"

using namespace faxsvc;
using namespace service_protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  CFuzzService& bench = FuzzService("control-fuzz", 2);
  std::vector<std::string> words(1);
  for (size_t i = 1; i < nSize; ++i) {
    if (pData[i] == 0) words.emplace_back();
    else words.back() += static_cast<char>(pData[i]);
  }
  if (words.size() > 32) return 0;
  CValue file = (pData[0] & 1) ? CValue::Bytes(bench.strImage) : CValue();
  std::string strOutput;
  RunControlCommand(*bench.pService, words, file, strOutput);
  bench.clock.Advance(200);
  return 0;
}
