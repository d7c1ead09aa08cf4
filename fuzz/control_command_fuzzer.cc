// faxsvc's control commands: the words a `faxsvc` command line sends
// (NUL-separated), run against one service on a store of its own, with the
// sample image as the file of `call` when the first byte is odd. The clock
// moves a little after each command, so calls and retries it set up run.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "faxsvc/clock.h"
#include "faxsvc/control_commands.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/fax_store.h"
#include "faxsvc/sample_tiff.h"

using namespace faxservice;

namespace {

struct CBench {
  std::string strDir;
  CManualClock clock;
  CServiceTiming timing;
  CFaxStore store;
  std::unique_ptr<CFaxService> pService;
  std::string strImage;
};

CBench& Bench() {
  static CBench* pBench = [] {
    auto* p = new CBench;
    // A memory file system when there is one: the store syncs every write.
    std::string strBase = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string strTemplate = strBase + "/control-fuzz-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) std::abort();
    p->strDir = strTemplate;
    std::string strError;
    if (!WriteSampleTiff(p->strDir + "/sample.tif", 2, false, strError)) std::abort();
    std::ifstream in(p->strDir + "/sample.tif", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    p->strImage = bytes.str();
    if (!p->store.Open(p->strDir)) std::abort();
    p->pService = std::make_unique<CFaxService>(p->store, p->clock, p->timing);
    if (!p->pService->Start(strError)) std::abort();
    std::atexit([] { std::filesystem::remove_all(Bench().strDir); });
    return p;
  }();
  return *pBench;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  CBench& bench = Bench();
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
