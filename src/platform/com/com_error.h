// _com_error: the exception raised for a failed COM call, carrying its
// HRESULT and the error information the failing object left.
#pragma once

#include <string>

#include "platform/com/bstr_t.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"

class _com_error {
 public:
  /// perrinfo may be nullptr. fAddRef false (the default): the error takes
  /// over the caller's reference, as the wrappers hand over the error
  /// information they fetched; true: it takes a reference of its own.
  _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
  _com_error(const _com_error& that) noexcept;
  _com_error& operator=(const _com_error& that) noexcept;
  virtual ~_com_error();

  HRESULT Error() const noexcept { return m_hresult; }
  /// The error information, AddRef'd (caller releases), or nullptr.
  IErrorInfo* ErrorInfo() const noexcept;
  /// The dispatch error number: the code minus 0x200 for an HRESULT of the
  /// interface facility from 0x80040200 up, else 0.
  WORD WCode() const noexcept;

  /// The system's text of the HRESULT without its trailing line break; with
  /// no system text "IDispatch error #n" for a dispatch error number n, else
  /// "Unknown error 0x" and the HRESULT in upper-case hexadecimal. In TCHAR,
  /// so in the thread's ANSI code page for a program built without UNICODE.
  const TCHAR* ErrorMessage() const;

  /// Texts of the error information; empty without it.
  _bstr_t Description() const;
  _bstr_t Source() const;
  _bstr_t HelpFile() const;
  DWORD HelpContext() const;
  /// GUID_NULL without error information.
  ::GUID GUID() const;

  static HRESULT WCodeToHRESULT(WORD wCode) noexcept;
  static WORD HRESULTToWCode(HRESULT hr) noexcept;

 private:
  HRESULT m_hresult;
  IErrorInfo* m_perrinfo;
  mutable std::basic_string<TCHAR> m_strMessage;
};

/// Raises _com_error(hr) without error information.
[[noreturn]] void _com_issue_error(HRESULT hr);
/// Raises _com_error(hr), taking the thread's current error information into
/// it when pThis answers ISupportErrorInfo and says S_OK for riid; otherwise
/// the current error information is left alone. This is how the wrapper of an
/// interface method reports a negative HRESULT.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* pThis, REFIID riid);
