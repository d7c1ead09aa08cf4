// The program's own exception: one finished message. Always created with new
// and thrown as a pointer; the catcher takes the message and deletes it.
#pragma once

#include <string>

class CException {
 public:
  /// The message, copied unchanged.
  explicit CException(std::wstring strMessage) : m_strMessage(std::move(strMessage)) {}

  /// A printf-style message (wide format; "%ls" for wide texts), cut to its
  /// first 1023 characters.
  template <typename TFirst, typename... TRest>
  CException(const wchar_t* szFormat, TFirst first, TRest... rest) {
    Format(szFormat, first, rest...);
  }

  virtual ~CException() = default;

  std::wstring m_strMessage;

 private:
  void Format(const wchar_t* szFormat, ...);
};
