#include "fax_event_recorder.h"

#include <poll.h>

#include <chrono>

#include "platform/faxproxy/fax_server_proxy.h"

bool WaitUntil(const std::function<bool()>& done, int nTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  for (;;) {
    FaxComExDispatchPendingEvents();
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<pollfd> entries;
    for (int fd : FaxComExEventFds()) entries.push_back({fd, POLLIN, 0});
    poll(entries.data(), entries.size(), static_cast<int>(left.count()));
  }
}

