/*
 * Gives BSTR text value semantics. A new string is built first, and only then does Attach free the
 * old one and put the new one in its place, so a failed allocation raises _com_error while the
 * target still holds its old text. Chars turns a null BSTR into a readable L"" for joining and
 * comparing. Lengths come from SysStringLen, so embedded nulls take part in copies, joins and
 * comparisons between two _bstr_t objects.
 */
#include "platform/com/bstr_t.h"

#include <cwchar>
#include <string_view>
#include <utility>

#include "platform/com/com_error.h"
#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

namespace {

BSTR CopyOrRaise(const wchar_t* pch, size_t cch) {
  BSTR bstr = SysAllocStringLen(pch, static_cast<UINT>(cch));
  if (bstr == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return bstr;
}

BSTR CopyBstr(BSTR bstr) { return bstr == nullptr ? nullptr : CopyOrRaise(bstr, SysStringLen(bstr)); }

const wchar_t* Chars(BSTR bstr) { return bstr != nullptr ? bstr : L""; }

BSTR FromAnsi(const char* s) {
  if (s == nullptr) return nullptr;
  std::wstring str = layer_text::AnsiToWide(s);
  return CopyOrRaise(str.data(), str.size());
}

}  // namespace

_bstr_t::_bstr_t(const _bstr_t& s) : m_bstr(CopyBstr(s.m_bstr)) {}

// The source is left null, so its destructor frees nothing and the BSTR keeps a single owner.
_bstr_t::_bstr_t(_bstr_t&& s) noexcept : m_bstr(s.m_bstr) { s.m_bstr = nullptr; }

_bstr_t::_bstr_t(const wchar_t* s) : m_bstr(s == nullptr ? nullptr : CopyOrRaise(s, wcslen(s))) {}

_bstr_t::_bstr_t(const char* s) : m_bstr(FromAnsi(s)) {}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy) : m_bstr(fCopy ? CopyBstr(bstr) : bstr) {}

_bstr_t::~_bstr_t() { SysFreeString(m_bstr); }

_bstr_t& _bstr_t::operator=(const _bstr_t& s) {
  if (this != &s) Attach(CopyBstr(s.m_bstr));
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept {
  if (this != &s) Attach(s.Detach());
  return *this;
}

_bstr_t& _bstr_t::operator=(const wchar_t* s) {
  // The copy is made before Attach frees the old text, so s may point into this object's own BSTR.
  Attach(s == nullptr ? nullptr : CopyOrRaise(s, wcslen(s)));
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* s) {
  Attach(FromAnsi(s));
  return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& s) {
  if (s.length() == 0) return *this;
  // Past the length check s.m_bstr can't be null. Joining in a separate buffer also lets s be this
  // same object: "ab" += itself gives "abab".
  std::wstring str(Chars(m_bstr), length());
  str.append(s.m_bstr, s.length());
  Attach(CopyOrRaise(str.data(), str.size()));
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const {
  _bstr_t result(*this);
  result += s;
  return result;
}

_bstr_t::operator const wchar_t*() const noexcept { return m_bstr != nullptr ? m_bstr : L""; }

_bstr_t::operator wchar_t*() const noexcept { return m_bstr != nullptr ? m_bstr : const_cast<wchar_t*>(L""); }

_bstr_t::operator const char*() const {
  // Converted again on each call, so characters changed through GetBSTR show up. The next call may
  // also replace the text behind a pointer returned earlier.
  m_strAnsi = layer_text::WideToAnsi(std::wstring(Chars(m_bstr), length()));
  return m_strAnsi.c_str();
}

bool _bstr_t::operator==(const _bstr_t& s) const noexcept {
  return length() == s.length() && std::wmemcmp(Chars(m_bstr), Chars(s.m_bstr), length()) == 0;
}

bool _bstr_t::operator==(const wchar_t* s) const noexcept {
  if (s == nullptr) return length() == 0;
  size_t cch = wcslen(s);
  return length() == cch && std::wmemcmp(Chars(m_bstr), s, cch) == 0;
}

bool _bstr_t::operator<(const _bstr_t& s) const noexcept {
  // A text that is a prefix of the other sorts first: "ab" comes before "abc".
  return std::wstring_view(Chars(m_bstr), length()) < std::wstring_view(Chars(s.m_bstr), s.length());
}

BSTR _bstr_t::copy(bool fCopy) const { return fCopy ? CopyBstr(m_bstr) : m_bstr; }

BSTR* _bstr_t::GetAddress() noexcept {
  // Freed first, because a callee that overwrites the pointer would otherwise leak the old text.
  Attach(nullptr);
  return &m_bstr;
}

void _bstr_t::Attach(BSTR s) noexcept {
  // Attaching the BSTR already held must not free it, or m_bstr would dangle.
  if (s != m_bstr) SysFreeString(m_bstr);
  m_bstr = s;
  m_strAnsi.clear();
}

BSTR _bstr_t::Detach() noexcept {
  BSTR bstr = m_bstr;
  m_bstr = nullptr;
  m_strAnsi.clear();
  return bstr;
}

void _bstr_t::Assign(BSTR s) { Attach(CopyBstr(s)); }
