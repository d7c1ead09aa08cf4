/*
 * Reads, checks and prints the call timings by name. One table ties each name to its member of
 * CServiceTiming, its upper limit and its error wording, and the setter, the listing and the
 * formatter all walk it. A new timing therefore needs a row there, and its name in the
 * unknown-timing message.
 */
#include "faxsvc/time/service_timing.h"

#include <cstdlib>

namespace faxsvc {

namespace {

// A day is the most any step may take; more is surely a typing error.
constexpr int64_t kMaxMs = 24LL * 3600 * 1000;

struct CTimingField {
  const char* szName;
  int64_t CServiceTiming::*pValue;
  int64_t nMax;
  /// How a bad value is named, and what a good one is.
  const char* szWhat;
  const char* szRange;
};

// The table below keeps pointers into these two strings, so they must be defined before it and
// never change.
const std::string kMsRange = "(milliseconds from 0 to " + std::to_string(kMaxMs) + ")";
const std::string kPaceRange =
    "(a multiple of real time from 1 to " + std::to_string(kMaxPace) + ", or 0: as fast as the machine allows)";

const CTimingField kFields[] = {
    {"dial", &CServiceTiming::m_nDialMs, kMaxMs, " time", kMsRange.c_str()},
    {"ring", &CServiceTiming::m_nRingMs, kMaxMs, " time", kMsRange.c_str()},
    {"pace", &CServiceTiming::m_nPace, kMaxPace, "", kPaceRange.c_str()},
    {"route", &CServiceTiming::m_nRouteMs, kMaxMs, " time", kMsRange.c_str()},
    {"no-answer", &CServiceTiming::m_nNoAnswerMs, kMaxMs, " time", kMsRange.c_str()},
    {"minute", &CServiceTiming::m_nMinuteMs, kMaxMs, " time", kMsRange.c_str()},
};

}  // namespace

bool SetTimingValue(CServiceTiming& timing, const std::string& strName, const std::string& strValue,
                    std::string& strError) {
  for (const CTimingField& field : kFields) {
    if (strName != field.szName) continue;
    char* pEnd = nullptr;
    long long n = std::strtoll(strValue.c_str(), &pEnd, 10);
    // An empty text would otherwise pass as 0, since strtoll stops at once on the terminator. A
    // number too big for long long comes back as the largest one and fails the limit check.
    if (strValue.empty() || *pEnd != '\0' || n < 0 || n > field.nMax) {
      // For dial and "abc" this gives: bad dial time "abc" (milliseconds from 0 to 86400000).
      strError = "bad " + strName + field.szWhat + " \"" + strValue + "\" " + field.szRange;
      return false;
    }
    timing.*field.pValue = n;
    return true;
  }
  strError = "unknown timing \"" + strName + "\" (dial, ring, pace, route, no-answer, minute)";
  return false;
}

std::vector<std::pair<std::string, int64_t>> TimingValues(const CServiceTiming& timing) {
  std::vector<std::pair<std::string, int64_t>> values;
  for (const CTimingField& field : kFields) values.emplace_back(field.szName, timing.*field.pValue);
  return values;
}

std::string FormatTiming(const CServiceTiming& timing) {
  std::string str;
  for (const auto& [strName, nValue] : TimingValues(timing)) {
    if (!str.empty()) str += ' ';
    str += strName + "=" + std::to_string(nValue);
  }
  return str;
}

}  // namespace faxsvc
