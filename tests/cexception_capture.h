// Test support: runs a call that fails with the program's own CException and
// hands back its message, deleting the exception as its catcher must.
#pragma once

#include <memory>
#include <string>

#include "support/exception.h"

/// Runs f; the message of the CException it raised, or "(no CException)".
template <class F>
std::wstring CExceptionMessageOf(F f) {
  try {
    f();
  } catch (CException* pException) {
    std::unique_ptr<CException> owner(pException);
    return pException->m_strMessage;
  }
  return L"(no CException)";
}
