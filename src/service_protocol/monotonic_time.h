// The time both ends of the link measure their deadlines and timeouts in.
#pragma once

#include <time.h>

#include <cstdint>

namespace service_protocol {

/// Milliseconds of the monotonic clock: a change of the system's time does
/// not move a deadline taken from it.
inline int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace service_protocol
