#include "fuzz_service.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "faxsvc/control/control_commands.h"
#include "faxsvc/images/sample_tiff.h"

namespace {
CFuzzService* g_pService = nullptr;
int g_nRuns = 0;
}  // namespace

CFuzzService& FuzzService(const char* szName, int nPages) {
  if (g_pService != nullptr) {
    if (++g_nRuns % 2000 == 0) {
      std::string strOutput;
      faxsvc::RunControlCommand(*g_pService->pService, {"reset"}, service_protocol::CValue(), strOutput);
    }
    return *g_pService;
  }
  auto* p = new CFuzzService;
  std::string strBase = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string strTemplate = strBase + "/" + szName + "-XXXXXX";
  if (mkdtemp(strTemplate.data()) == nullptr) std::abort();
  p->strDir = strTemplate;
  std::string strError;
  if (!faxsvc::WriteSampleTiff(p->strDir + "/sample.tif", nPages, false, strError)) std::abort();
  std::ifstream in(p->strDir + "/sample.tif", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  p->strImage = bytes.str();
  if (!p->store.Open(p->strDir)) std::abort();
  p->pService = std::make_unique<faxsvc::CFaxService>(p->store, p->clock, p->timing);
  if (!p->pService->Start(strError)) std::abort();
  g_pService = p;
  std::atexit([] { std::filesystem::remove_all(g_pService->strDir); });
  return *p;
}
