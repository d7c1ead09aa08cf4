// How long the steps of a call take on the virtual line, how fast the fax
// sessions run, and how long a "minute" of the retry delay lasts. Fast in
// tests, slow enough by default that a person can watch the events.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace faxsvc {

struct CServiceTiming {
  int64_t m_nDialMs = 1500;
  /// One ring; a device answers after its rings.
  int64_t m_nRingMs = 1000;
  /// How many times faster than real time the audio of a call runs; 0: as
  /// fast as the machine allows. At 5 a one-page fax takes a few seconds.
  int64_t m_nPace = 5;
  /// From the end of a reception to its arrival in the Inbox.
  int64_t m_nRouteMs = 1000;
  /// How long a caller lets an unanswered call ring.
  int64_t m_nNoAnswerMs = 20000;
  /// One minute of the outbox retry delay.
  int64_t m_nMinuteMs = 60000;

  bool operator==(const CServiceTiming&) const = default;
};

/// The fastest pace that is not "as fast as the machine allows".
inline constexpr int64_t kMaxPace = 10000;

/// Sets one value by its name (dial, ring, pace, route, no-answer, minute)
/// from a decimal text (milliseconds, or the pace's multiple of real time);
/// false with strError for a bad name or value.
bool SetTimingValue(CServiceTiming& timing, const std::string& strName, const std::string& strValue,
                    std::string& strError);

/// Each value with its name, in the order FormatTiming writes them.
std::vector<std::pair<std::string, int64_t>> TimingValues(const CServiceTiming& timing);

/// "dial=1500 ring=1000 pace=5 route=1000 no-answer=20000 minute=60000"
std::string FormatTiming(const CServiceTiming& timing);

}  // namespace faxsvc
