#include "support/exception.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace {
const size_t kMessageLimit = 1023;
}

void CException::Format(const wchar_t* szFormat, ...) {
  // vswprintf reports truncation only as -1, so grow until the whole text
  // fits and cut it to the limit afterwards.
  std::vector<wchar_t> buffer(kMessageLimit + 1);
  for (;;) {
    va_list args;
    va_start(args, szFormat);
    int nLength = std::vswprintf(buffer.data(), buffer.size(), szFormat, args);
    va_end(args);
    if (nLength >= 0) {
      m_strMessage.assign(buffer.data(), static_cast<size_t>(nLength));
      break;
    }
    if (buffer.size() >= (1u << 20)) {
      m_strMessage.clear();
      break;
    }
    buffer.assign(buffer.size() * 4, L'\0');
  }
  if (m_strMessage.size() > kMessageLimit) m_strMessage.resize(kMessageLimit);
}
