/*
 * Converts text between wide strings and bytes. Decode and Encode do the work for a given code
 * page: UTF-8 is handled by the bit arithmetic here, and other code page values go through the C
 * library in the environment's locale. The two Win32 entry points wrap them with argument checks,
 * size queries and last-error reporting, while the layer_text functions return strings.
 * SystemBytesToWide and WideToSystemBytes use no locale and keep bytes that are not UTF-8, so such
 * text survives a round trip.
 */
#include "platform/win32/code_page.h"

#include <string>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <mutex>

#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

namespace {

// The thread's ANSI code page is the environment's character set; the C
// library starts in the "C" locale, so adopt the environment's on first use.
void UseEnvironmentCharacterSet() {
  static std::once_flag once;
  // setlocale changes the whole process, so call_once keeps threads that make their first
  // conversion together from running it twice.
  std::call_once(once, [] { std::setlocale(LC_CTYPE, ""); });
}

// Whether the environment's character set writes every ASCII character as
// that one byte, as the character sets of this system's locales do; checked
// once per character set, which setlocale may change.
bool IsAsciiCompatible() {
  // The answer is cached per thread, which needs no lock, under the character set's name; an empty
  // name never counts as a hit.
  thread_local std::string t_strCharacterSet;
  thread_local bool t_bCompatible = false;
  const char* szCharacterSet = nl_langinfo(CODESET);
  if (szCharacterSet != nullptr && t_strCharacterSet == szCharacterSet && !t_strCharacterSet.empty())
    return t_bCompatible;
  t_strCharacterSet = szCharacterSet != nullptr ? szCharacterSet : "";
  t_bCompatible = !t_strCharacterSet.empty();
  // Zero is left out because mbrtowc returns 0 for it instead of 1.
  for (int ch = 1; ch < 0x80 && t_bCompatible; ++ch) {
    char byte = static_cast<char>(ch);
    wchar_t wch = 0;
    std::mbstate_t decodeState{};
    std::mbstate_t encodeState{};
    char buffer[MB_LEN_MAX];
    t_bCompatible = std::mbrtowc(&wch, &byte, 1, &decodeState) == 1 && wch == static_cast<wchar_t>(ch) &&
                    std::wcrtomb(buffer, wch, &encodeState) == 1 && buffer[0] == byte;
  }
  return t_bCompatible;
}

// A byte that is not part of valid UTF-8 travels as U+DC00 + the byte.
constexpr char32_t kEscapedByteBase = 0xDC00;

bool IsUtf8(UINT CodePage) { return CodePage == CP_UTF8; }

// The caller must have replaced surrogates and values above 0x10FFFF, as nothing is checked here.
// U+00FC takes the two-byte branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x3C gives 0xBC.
void AppendUtf8(std::string& strOut, char32_t ch) {
  if (ch < 0x80) {
    strOut += static_cast<char>(ch);
  } else if (ch < 0x800) {
    strOut += static_cast<char>(0xC0 | (ch >> 6));
    strOut += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    strOut += static_cast<char>(0xE0 | (ch >> 12));
    strOut += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    strOut += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    strOut += static_cast<char>(0xF0 | (ch >> 18));
    strOut += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    strOut += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    strOut += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Decodes one UTF-8 sequence; returns its length, or 0 for an invalid byte.
size_t DecodeUtf8(const unsigned char* p, size_t cb, char32_t& ch) {
  if (p[0] < 0x80) {
    ch = p[0];
    return 1;
  }
  size_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  // Rejects stray continuation bytes and leads above 0xF4; the test against cb keeps the loop
  // below from reading past the input.
  if (n == 0 || p[0] > 0xF4 || n > cb) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  ch = p[0] & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    ch = (ch << 6) | (p[i] & 0x3F);
  }
  // Indexed by sequence length, this is the smallest value that needs that many bytes. 0xC0 0xAF
  // decodes to 0x2F, below 0x80, and is refused as overlong.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kMin[n] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return n;
}

// Both conversions write into a text of the caller's: the API functions keep
// one per thread, so that a conversion allocates nothing once it has grown.
void Decode(UINT CodePage, const char* psz, size_t cb, std::wstring& strOut) {
  strOut.clear();
  strOut.reserve(cb);
  const auto* p = reinterpret_cast<const unsigned char*>(psz);
  if (IsUtf8(CodePage)) {
    for (size_t i = 0; i < cb;) {
      char32_t ch;
      size_t n = DecodeUtf8(p + i, cb - i, ch);
      // ch is used only when n is not 0. After an invalid byte decoding resumes at the very next
      // one, so 0xE2 0x82 'a' gives two U+FFFD and then 'a'.
      strOut += n ? static_cast<wchar_t>(ch) : L'\xFFFD';
      i += n ? n : 1;
    }
    return;
  }
  UseEnvironmentCharacterSet();
  const bool bAsciiAsItself = IsAsciiCompatible();
  std::mbstate_t state{};
  for (size_t i = 0; i < cb;) {
    // Runs of ASCII need no conversion call (only outside a shift state).
    if (bAsciiAsItself && p[i] < 0x80 && std::mbsinit(&state)) {
      size_t nEnd = i;
      while (nEnd < cb && p[nEnd] < 0x80) ++nEnd;
      strOut.append(p + i, p + nEnd);
      i = nEnd;
      continue;
    }
    // mbrtowc returns 0 for a zero byte, which would leave i where it is and the loop without an
    // end.
    if (p[i] == 0) {
      strOut += L'\0';
      ++i;
      continue;
    }
    wchar_t wch;
    size_t n = std::mbrtowc(&wch, psz + i, cb - i, &state);
    // -1 means an invalid sequence and -2 one cut off by the end of the input. Either way one byte
    // is replaced and the state, no longer usable, starts afresh.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      strOut += L'\xFFFD';
      state = std::mbstate_t{};
      ++i;
    } else {
      strOut += wch;
      i += n;
    }
  }
}

void Encode(UINT CodePage, const wchar_t* pwsz, size_t cch, bool& bUsedDefault, std::string& strOut) {
  strOut.clear();
  strOut.reserve(cch);
  if (IsUtf8(CodePage)) {
    for (size_t i = 0; i < cch; ++i) {
      char32_t ch = static_cast<char32_t>(pwsz[i]);
      // Replacement in the UTF-8 branch leaves bUsedDefault alone; only the locale branch sets it.
      if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
      AppendUtf8(strOut, ch);
    }
    return;
  }
  UseEnvironmentCharacterSet();
  const bool bAsciiAsItself = IsAsciiCompatible();
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  auto isAscii = [](wchar_t wch) { return static_cast<unsigned long>(wch) < 0x80; };
  for (size_t i = 0; i < cch; ++i) {
    if (bAsciiAsItself && isAscii(pwsz[i]) && std::mbsinit(&state)) {
      size_t nEnd = i;
      while (nEnd < cch && isAscii(pwsz[nEnd])) ++nEnd;
      strOut.append(pwsz + i, pwsz + nEnd);
      // The loop's own ++i then lands on nEnd, the first character after the run.
      i = nEnd - 1;
      continue;
    }
    if (pwsz[i] == L'\0') {
      strOut += '\0';
      continue;
    }
    size_t n = std::wcrtomb(buffer, pwsz[i], &state);
    if (n == static_cast<size_t>(-1)) {
      strOut += '?';
      bUsedDefault = true;
      state = std::mbstate_t{};
    } else {
      strOut.append(buffer, n);
    }
  }
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a negative length the terminator is counted, so "abc" gives 4 bytes and a zero-terminated
  // result.
  size_t cb = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  thread_local std::wstring t_strWide;
  std::wstring& strWide = t_strWide;
  Decode(CodePage, lpMultiByteStr, cb, strWide);
  // A size query returns before the output pointer is touched. A buffer that is too small is
  // likewise left unwritten, because the text is converted in full first.
  if (cchWideChar == 0) return static_cast<int>(strWide.size());
  if (strWide.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(lpWideCharStr, strWide.data(), strWide.size());
  return static_cast<int>(strWide.size());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR /*lpDefaultChar*/,
                        BOOL* lpUsedDefaultChar) {
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t cch = cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  bool bUsedDefault = false;
  thread_local std::string t_strAnsi;
  std::string& strAnsi = t_strAnsi;
  Encode(CodePage, lpWideCharStr, cch, bUsedDefault, strAnsi);
  // Set ahead of the size checks, so a size query and a call with too small a buffer report
  // substitutions too.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = bUsedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(strAnsi.size());
  if (strAnsi.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, strAnsi.data(), strAnsi.size());
  return static_cast<int>(strAnsi.size());
}

namespace layer_text {

// The length is passed explicitly, so embedded zeros are converted like other characters. Whether
// a "?" was substituted is not reported.
std::string WideToAnsi(const std::wstring& strWide) {
  bool bUsedDefault = false;
  std::string strAnsi;
  Encode(CP_THREAD_ACP, strWide.data(), strWide.size(), bUsedDefault, strAnsi);
  return strAnsi;
}

std::wstring AnsiToWide(const std::string& strAnsi) {
  std::wstring strWide;
  Decode(CP_THREAD_ACP, strAnsi.data(), strAnsi.size(), strWide);
  return strWide;
}

// An invalid byte 0xE9 becomes U+DCE9. DecodeUtf8 refuses encoded surrogates, so valid input
// cannot produce such a value and the way back is unambiguous.
std::wstring SystemBytesToWide(const std::string& strBytes) {
  std::wstring strOut;
  strOut.reserve(strBytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(strBytes.data());
  for (size_t i = 0; i < strBytes.size();) {
    char32_t ch;
    size_t n = DecodeUtf8(p + i, strBytes.size() - i, ch);
    // Bytes below 0x80 are always valid, so an invalid one is 0x80 to 0xFF.
    strOut += static_cast<wchar_t>(n ? ch : kEscapedByteBase + p[i]);
    i += n ? n : 1;
  }
  return strOut;
}

std::string WideToSystemBytes(const std::wstring& strWide) {
  std::string strOut;
  strOut.reserve(strWide.size());
  for (wchar_t wch : strWide) {
    char32_t ch = static_cast<char32_t>(wch);
    // This has to come before the surrogate test below, which would turn the escaped bytes U+DC80
    // to U+DCFF into U+FFFD.
    if (ch >= kEscapedByteBase + 0x80 && ch <= kEscapedByteBase + 0xFF) {
      strOut += static_cast<char>(ch - kEscapedByteBase);
      continue;
    }
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
    AppendUtf8(strOut, ch);
  }
  return strOut;
}

}  // namespace layer_text
