// Test support: a listener of the virtual line that keeps nothing, for tests
// and fuzzers that look at the other end of the calls (a terminal's program).
#pragma once

#include <string>

#include "faxsvc/line/virtual_line.h"

class CNullLineListener : public faxservice::ILineListener {
 public:
  /// The receiving end writes to a scratch file of its own.
  std::string OnReceptionStarted(const faxservice::CReception&) override { return ""; }
  void OnReceptionIdentified(uint64_t, const std::string&) override {}
  void OnReceptionPage(uint64_t, int, int) override {}
  void OnReceptionEnded(uint64_t, const faxservice::CReceptionResult&) override {}
  void OnDeviceFree() override {}
};
