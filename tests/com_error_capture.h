// Test support: runs a call through the throwing wrappers and hands back the
// _com_error it raised, for tests that check how a call fails.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/com/com_error.h"

/// Runs f; the _com_error it raised, or none.
template <class F>
std::optional<_com_error> CaughtComError(F f) {
  try {
    f();
  } catch (const _com_error& e) {
    return e;
  }
  return std::nullopt;
}

/// Runs f, which must raise _com_error; returns it.
template <class F>
_com_error Raised(F f) {
  std::optional<_com_error> error = CaughtComError(f);
  if (error) return *error;
  ADD_FAILURE() << "no _com_error was raised";
  return _com_error(S_OK);
}

/// Runs f; the HRESULT of the _com_error it raised, S_OK when it raised none.
template <class F>
HRESULT ErrorOf(F f) {
  std::optional<_com_error> error = CaughtComError(f);
  return error ? error->Error() : S_OK;
}
