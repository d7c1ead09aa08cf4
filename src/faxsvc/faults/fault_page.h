// The page that tells every client whether fault rules are in force, and
// what the Outbox's saved settings are: a memory file the service writes and
// each connection maps read-only, so that a fax proxy answering a read itself
// can see a rule set after it was obtained, and an Outbox taken from the
// delivered one holds the settings of that moment, without a round trip to ask.
#pragma once

#include <atomic>
#include <cstdint>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

class CFaultPage {
 public:
  CFaultPage() = default;
  ~CFaultPage();
  CFaultPage(const CFaultPage&) = delete;
  CFaultPage& operator=(const CFaultPage&) = delete;

  /// Writes the number of rules in force (once the page exists).
  void Publish(uint32_t nRules);
  /// Writes the Outbox's saved settings, now or when the page is made.
  void PublishOutboxSettings(int32_t nRetries, int32_t nRetryDelay);
  /// A descriptor of the page for a client, which can only map it for
  /// reading; invalid when the page cannot be made (the client then answers
  /// nothing itself that a rule could reach).
  CUniqueFd ClientFd(uint32_t nRules);

 private:
  bool Open(uint32_t nRules);

  CUniqueFd m_fd;
  std::atomic<uint32_t>* m_pCount = nullptr;
  std::atomic<uint64_t>* m_pOutbox = nullptr;
  /// The settings last published, for a page made later; 0: none yet.
  uint64_t m_nOutbox = 0;
  bool m_bFailed = false;
};

}  // namespace faxsvc
