#include "platform/com/com_error.h"

#include <cwchar>

#include "platform/com/supported_error_info.h"
#include "platform/win32/format_message.h"
#include "platform/win32/layer_text.h"

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept
    : m_hresult(hr), m_perrinfo(perrinfo) {
  if (m_perrinfo != nullptr && fAddRef) m_perrinfo->AddRef();
}

// The cached message isn't copied; the new error builds its own when asked.
_com_error::_com_error(const _com_error& that) noexcept
    : m_hresult(that.m_hresult), m_perrinfo(that.m_perrinfo) {
  if (m_perrinfo != nullptr) m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept {
  if (this != &that) {
    if (that.m_perrinfo != nullptr) that.m_perrinfo->AddRef();
    if (m_perrinfo != nullptr) m_perrinfo->Release();
    m_hresult = that.m_hresult;
    m_perrinfo = that.m_perrinfo;
    // The cached text belonged to the old HRESULT.
    m_strMessage.clear();
  }
  return *this;
}

_com_error::~_com_error() {
  if (m_perrinfo != nullptr) m_perrinfo->Release();
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
  if (m_perrinfo != nullptr) m_perrinfo->AddRef();
  return m_perrinfo;
}

WORD _com_error::WCode() const noexcept { return HRESULTToWCode(m_hresult); }

HRESULT _com_error::WCodeToHRESULT(WORD wCode) noexcept {
  // From 0xFE00 up, adding 0x200 would carry into the facility bits (0xFE00 + 0x200 = 0x10000), so
  // the result is held at 0x8004FFFF.
  return wCode >= 0xFE00 ? static_cast<HRESULT>(0x8004FFFFu)
                         : static_cast<HRESULT>(0x80040200u + wCode);
}

WORD _com_error::HRESULTToWCode(HRESULT hr) noexcept {
  DWORD dw = static_cast<DWORD>(hr);
  // 0x80041B61 gives 0x1961, which is 6497. 0x80040200 itself gives 0, the same as a code outside
  // the range.
  return dw >= 0x80040200u && dw <= 0x8004FFFFu ? static_cast<WORD>(dw - 0x80040200u) : 0;
}

const TCHAR* _com_error::ErrorMessage() const {
  if (!m_strMessage.empty()) return m_strMessage.c_str();
  std::wstring strMessage;
  LPWSTR pszSystem = nullptr;
  // With ALLOCATE_BUFFER the function stores the address of its own buffer in pszSystem, hence the
  // cast and the LocalFree. IGNORE_INSERTS is needed because no insert arguments are passed.
  DWORD cch = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(m_hresult), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPWSTR>(&pszSystem), 0, nullptr);
  if (cch != 0 && pszSystem != nullptr) {
    strMessage.assign(pszSystem, cch);
    LocalFree(pszSystem);
    if (strMessage.size() > 1 && strMessage.back() == L'\n') {
      strMessage.pop_back();
      if (!strMessage.empty() && strMessage.back() == L'\r') strMessage.pop_back();
    }
  } else {
    if (pszSystem != nullptr) LocalFree(pszSystem);
    // The longest text is "Unknown error 0x" with 8 digits, 25 characters with the terminator.
    wchar_t sz[32];
    WORD wCode = WCode();
    if (wCode != 0)
      swprintf(sz, 32, L"IDispatch error #%d", static_cast<int>(wCode));
    else
      swprintf(sz, 32, L"Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<DWORD>(m_hresult)));
    strMessage = sz;
  }
  if constexpr (sizeof(TCHAR) == sizeof(char))
    m_strMessage = layer_text::WideToAnsi(strMessage);
  else
    m_strMessage.assign(strMessage.begin(), strMessage.end());
  return m_strMessage.c_str();
}

namespace {

_bstr_t ReadText(IErrorInfo* perrinfo, HRESULT (IErrorInfo::*pfnGet)(BSTR*)) {
  BSTR bstr = nullptr;
  if (perrinfo == nullptr || FAILED((perrinfo->*pfnGet)(&bstr))) return _bstr_t();
  // The getter's BSTR belongs to the caller, so it is taken over without a copy.
  return _bstr_t(bstr, false);
}

}  // namespace

_bstr_t _com_error::Description() const { return ReadText(m_perrinfo, &IErrorInfo::GetDescription); }
_bstr_t _com_error::Source() const { return ReadText(m_perrinfo, &IErrorInfo::GetSource); }
_bstr_t _com_error::HelpFile() const { return ReadText(m_perrinfo, &IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const {
  DWORD dw = 0;
  if (m_perrinfo != nullptr) m_perrinfo->GetHelpContext(&dw);
  return dw;
}

::GUID _com_error::GUID() const {
  ::GUID guid = GUID_NULL;
  if (m_perrinfo != nullptr) m_perrinfo->GetGUID(&guid);
  return guid;
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown* pThis, REFIID riid) {
  throw _com_error(hr, SupportedErrorInfo(pThis, riid), false);
}
