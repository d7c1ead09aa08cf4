/*
 * Sets or removes a variable in the constructor and restores it in the destructor, telling an
 * unset variable from an empty one.
 */
#include "platform/fake/fake_environment.h"

#include <cstdlib>

CScopedEnvironment::CScopedEnvironment(const char* szName, const char* szValue)
    : m_strName(szName), m_bHadValue(false) {
  if (const char* szPrevious = std::getenv(szName)) {
    m_bHadValue = true;
    // Copied, since the setenv below may invalidate getenv's pointer.
    m_strPrevious = szPrevious;
  }
  if (szValue)
    setenv(szName, szValue, 1);
  else
    unsetenv(szName);
}

CScopedEnvironment::~CScopedEnvironment() {
  if (m_bHadValue)
    setenv(m_strName.c_str(), m_strPrevious.c_str(), 1);
  else
    unsetenv(m_strName.c_str());
}
