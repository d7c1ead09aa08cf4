// _bstr_t: an owning BSTR with value semantics.
#pragma once

#include <string>

#include "platform/com/bstr.h"

/// Copies are deep: each _bstr_t owns its own BSTR (or none, which reads as
/// the empty text). Allocation failures raise _com_error(E_OUTOFMEMORY).
class _bstr_t {
 public:
  _bstr_t() noexcept = default;
  _bstr_t(const _bstr_t& s);
  _bstr_t(_bstr_t&& s) noexcept;
  /// nullptr gives an empty _bstr_t. The text ends at its first null.
  _bstr_t(const wchar_t* s);
  /// Converted from the thread's ANSI code page.
  _bstr_t(const char* s);
  /// fCopy false takes over bstr (no copy); true copies it, embedded nulls included.
  _bstr_t(BSTR bstr, bool fCopy);
  ~_bstr_t();

  _bstr_t& operator=(const _bstr_t& s);
  _bstr_t& operator=(_bstr_t&& s) noexcept;
  _bstr_t& operator=(const wchar_t* s);
  _bstr_t& operator=(const char* s);

  _bstr_t& operator+=(const _bstr_t& s);
  _bstr_t operator+(const _bstr_t& s) const;

  /// Never nullptr: an empty _bstr_t gives L"".
  operator const wchar_t*() const noexcept;
  operator wchar_t*() const noexcept;
  /// In the thread's ANSI code page; valid until this object changes.
  operator const char*() const;

  /// True when it holds no text (no BSTR or a BSTR of length 0).
  bool operator!() const noexcept { return length() == 0; }
  explicit operator bool() const noexcept { return length() != 0; }

  bool operator==(const _bstr_t& s) const noexcept;
  bool operator==(const wchar_t* s) const noexcept;
  bool operator<(const _bstr_t& s) const noexcept;

  /// Characters, embedded nulls included.
  unsigned int length() const noexcept { return SysStringLen(m_bstr); }
  /// fCopy true: a new BSTR that the caller frees (nullptr when empty);
  /// false: the BSTR held, still owned by this object.
  BSTR copy(bool fCopy = true) const;
  /// The BSTR held (nullptr when empty), for reading or replacing in place.
  BSTR& GetBSTR() noexcept { return m_bstr; }
  /// Frees the text and gives the place for an out parameter.
  BSTR* GetAddress() noexcept;
  /// Frees the text held and takes over s.
  void Attach(BSTR s) noexcept;
  /// Gives up the BSTR to the caller.
  BSTR Detach() noexcept;
  /// Frees the text held and copies s.
  void Assign(BSTR s);

 private:
  BSTR m_bstr = nullptr;
  mutable std::string m_strAnsi;
};

inline bool operator==(const wchar_t* a, const _bstr_t& b) noexcept { return b == a; }
