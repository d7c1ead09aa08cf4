// Test support: a listener of the virtual line that keeps nothing, for tests
// and fuzzers that look at the other end of the calls (a terminal's program).
#pragma once

#include <string>

#include "faxsvc/line/virtual_line.h"

class CNullLineListener : public faxsvc::ILineListener {
 public:
  /// The receiving end writes to a scratch file of its own.
  std::string OnReceptionStarted(const faxsvc::CReception&) override { return ""; }
  void OnReceptionIdentified(uint64_t, const std::string&) override {}
  void OnReceptionPage(uint64_t, int, int) override {}
  void OnReceptionEnded(uint64_t, const faxsvc::CReceptionResult&) override {}
  void OnDeviceFree() override {}
};
