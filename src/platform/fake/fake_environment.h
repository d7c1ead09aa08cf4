// Test support: environment variables set for a scope, such as the
// simulated Windows version (ZENTAR_SIMULATED_WINDOWS), TZ or LC_ALL.
#pragma once

#include <string>

/// Sets (or, for nullptr, removes) a variable for its lifetime and then puts
/// the previous state back.
class CScopedEnvironment {
 public:
  CScopedEnvironment(const char* szName, const char* szValue);
  ~CScopedEnvironment();
  CScopedEnvironment(const CScopedEnvironment&) = delete;
  CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

 private:
  std::string m_strName;
  bool m_bHadValue;
  std::string m_strPrevious;
};

/// The simulated Windows version for a scope (see platform/win32/version.h);
/// nullptr leaves the host's answers.
class CSimulatedWindows : public CScopedEnvironment {
 public:
  explicit CSimulatedWindows(const char* szValue) : CScopedEnvironment("ZENTAR_SIMULATED_WINDOWS", szValue) {}
};
