// One in-process fax service for a fuzzer's whole run, on a store of its own
// (in memory where there is a memory file system: the store syncs every
// write), with a sample image whose bytes fuzzers hand to it as a file.
#pragma once

#include <memory>
#include <string>

#include "faxsvc/time/clock.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"

struct CFuzzService {
  std::string strDir;
  faxsvc::CManualClock clock;
  faxsvc::CServiceTiming timing;
  faxsvc::CFaxStore store;
  std::unique_ptr<faxsvc::CFaxService> pService;
  /// The bytes of the sample image.
  std::string strImage;
};

/// The service for one input: made on the first call, in a directory named
/// after szName, with a sample image of nPages pages, and removed when the
/// process exits. The folders grow with every submission, so now and then
/// the service starts afresh and a long run stays within its memory.
CFuzzService& FuzzService(const char* szName, int nPages);
