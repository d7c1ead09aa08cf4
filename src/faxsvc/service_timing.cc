#include "faxsvc/service_timing.h"

#include <cstdlib>

namespace faxservice {

namespace {

struct CTimingField {
  const char* szName;
  int64_t CServiceTiming::*pValue;
};

const CTimingField kFields[] = {
    {"dial", &CServiceTiming::m_nDialMs},   {"ring", &CServiceTiming::m_nRingMs},
    {"page", &CServiceTiming::m_nPageMs},   {"route", &CServiceTiming::m_nRouteMs},
    {"no-answer", &CServiceTiming::m_nNoAnswerMs}, {"minute", &CServiceTiming::m_nMinuteMs},
};

// A day is the most any step may take; more is surely a typing error.
constexpr int64_t kMaxMs = 24LL * 3600 * 1000;

}  // namespace

bool SetTimingValue(CServiceTiming& timing, const std::string& strName, const std::string& strValue,
                    std::string& strError) {
  for (const CTimingField& field : kFields) {
    if (strName != field.szName) continue;
    char* pEnd = nullptr;
    long long n = std::strtoll(strValue.c_str(), &pEnd, 10);
    if (strValue.empty() || *pEnd != '\0' || n < 0 || n > kMaxMs) {
      strError = "bad " + strName + " time \"" + strValue + "\" (milliseconds from 0 to " + std::to_string(kMaxMs) + ")";
      return false;
    }
    timing.*field.pValue = n;
    return true;
  }
  strError = "unknown timing \"" + strName + "\" (dial, ring, page, route, no-answer, minute)";
  return false;
}

std::string FormatTiming(const CServiceTiming& timing) {
  std::string str;
  for (const CTimingField& field : kFields) {
    if (!str.empty()) str += ' ';
    str += std::string(field.szName) + "=" + std::to_string(timing.*field.pValue);
  }
  return str;
}

}  // namespace faxservice
