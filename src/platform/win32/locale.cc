/*
 * Answers questions about date, time and number formats, either from a small table of fixed
 * locales or from the locale that the environment variables name. For the environment, the C
 * library's strftime patterns are split into pieces, and the order, separators and leading zeros
 * are read off those pieces. GetLocaleInfoW picks the source, and every source delivers a wide
 * string that it then measures and copies. The environment's patterns and most answers are kept in
 * one object for the whole process, guarded by a mutex and dropped when the locale variables
 * change.
 */
#include "platform/win32/locale.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

namespace {

// The last five fields are digits kept as text, because the answers are handed out as strings. The
// date order is "0" for month first, "1" for day first and "2" for year first; in the others "1"
// means yes.
struct BuiltInLocale {
  LCID lcid;
  const wchar_t* szDecimal;
  const wchar_t* szDateSeparator;
  const wchar_t* szTimeSeparator;
  const wchar_t* szDateOrder;
  const wchar_t* szTwentyFourHour;
  const wchar_t* szHourLeadingZero;
  const wchar_t* szDayLeadingZero;
  const wchar_t* szMonthLeadingZero;
};

const BuiltInLocale kBuiltInLocales[] = {
    {1031, L",", L".", L":", L"1", L"1", L"1", L"1", L"1"},  // dd.MM.yyyy HH:mm:ss
    {1033, L".", L"/", L":", L"0", L"0", L"0", L"0", L"0"},  // M/d/yyyy h:mm:ss tt
    {2057, L".", L"/", L":", L"1", L"1", L"1", L"1", L"1"},  // dd/MM/yyyy HH:mm:ss
    {3084, L",", L"-", L":", L"2", L"1", L"1", L"1", L"1"},  // yyyy-MM-dd HH:mm:ss
};

// Returns false for a type outside the list and then leaves strAnswer as it was.
bool BuiltInAnswer(const BuiltInLocale& locale, LCTYPE LCType, std::wstring& strAnswer) {
  const wchar_t* sz = nullptr;
  switch (LCType) {
    case LOCALE_SDECIMAL: sz = locale.szDecimal; break;
    case LOCALE_SDATE: sz = locale.szDateSeparator; break;
    case LOCALE_STIME: sz = locale.szTimeSeparator; break;
    case LOCALE_IDATE: sz = locale.szDateOrder; break;
    case LOCALE_ITIME: sz = locale.szTwentyFourHour; break;
    case LOCALE_ITLZERO: sz = locale.szHourLeadingZero; break;
    case LOCALE_IDAYLZERO: sz = locale.szDayLeadingZero; break;
    case LOCALE_IMONLZERO: sz = locale.szMonthLeadingZero; break;
    default: return false;
  }
  strAnswer = sz;
  return true;
}

// Any row would do, since the types BuiltInAnswer accepts do not depend on the row. This lets
// GetLocaleInfoW tell an unknown type from a known one that the environment's patterns cannot
// answer.
bool IsKnownType(LCTYPE LCType) {
  std::wstring strIgnored;
  return BuiltInAnswer(kBuiltInLocales[0], LCType, strIgnored);
}

// One piece of a strftime pattern: literal text, or a conversion with its flag.
struct PatternPiece {
  // When true, strText is empty and chConversion names the field; when false, strText holds the
  // literal text and both characters are 0.
  bool bConversion;
  char chConversion;
  char chFlag;  // '-', '_', '0', or 0 for none
  std::string strText;
};

// Turns "%d.%m.%Y" into five pieces: d, ".", m, ".", Y. Two literal pieces never stand side by
// side, which SeparatorAfter relies on to find a whole separator in one piece. strAmPm is what %r
// stands for, and nDepth is above 0 inside an expansion.
std::vector<PatternPiece> SplitPattern(const std::string& strPattern, const std::string& strAmPm, int nDepth = 0) {
  std::vector<PatternPiece> pieces;
  auto appendText = [&pieces](char ch) {
    // Starts a new literal piece only after a conversion or at the beginning; other characters
    // join the piece already there.
    if (pieces.empty() || pieces.back().bConversion) pieces.push_back({false, 0, 0, ""});
    pieces.back().strText += ch;
  };
  auto appendExpansion = [&](const char* szExpansion) {
    for (const PatternPiece& piece : SplitPattern(szExpansion, strAmPm, nDepth + 1)) {
      // Literal text at the start of an expansion joins the literal text before it, so the pieces
      // stay merged across the seam.
      if (!piece.bConversion && !pieces.empty() && !pieces.back().bConversion)
        pieces.back().strText += piece.strText;
      else
        pieces.push_back(piece);
    }
  };
  for (size_t i = 0; i < strPattern.size(); ++i) {
    // A percent sign at the very end introduces nothing and is kept as text.
    if (strPattern[i] != '%' || i + 1 >= strPattern.size()) {
      appendText(strPattern[i]);
      continue;
    }
    ++i;
    char chFlag = 0;
    // The last of '-', '_' and '0' wins, as these decide the padding. '^' and '#' concern letter
    // case and are passed over, as are a width and the E and O modifiers that follow, so "%-d" and
    // "%Ey" end up as d and y.
    while (i < strPattern.size() && (strPattern[i] == '-' || strPattern[i] == '_' || strPattern[i] == '0' ||
                                     strPattern[i] == '^' || strPattern[i] == '#')) {
      if (strPattern[i] != '^' && strPattern[i] != '#') chFlag = strPattern[i];
      ++i;
    }
    while (i < strPattern.size() && strPattern[i] >= '1' && strPattern[i] <= '9') ++i;
    while (i < strPattern.size() && (strPattern[i] == 'E' || strPattern[i] == 'O')) ++i;
    // The pattern ended after flags or modifiers with no conversion letter, so the unfinished
    // piece is dropped.
    if (i >= strPattern.size()) break;
    char ch = strPattern[i];
    switch (ch) {
      case '%': appendText('%'); break;
      case 'n': appendText('\n'); break;
      case 't': appendText('\t'); break;
      // The combined conversions are replaced by their parts so that the search for fields sees a
      // day, month or hour of its own: %D gives m, "/", d, "/", y.
      case 'D': appendExpansion("%m/%d/%y"); break;
      case 'F': appendExpansion("%Y-%m-%d"); break;
      case 'T': appendExpansion("%H:%M:%S"); break;
      case 'R': appendExpansion("%H:%M"); break;
      case 'r':
        // T_FMT_AMPM could name %r itself; expand it once only.
        if (nDepth == 0) appendExpansion(strAmPm.c_str());
        break;
      // Conversions without a meaning here, such as %p or %A, are kept too, since they still end
      // the literal text before them.
      default: pieces.push_back({true, ch, chFlag, ""}); break;
    }
  }
  return pieces;
}

enum FieldKind { FieldNone, FieldDay, FieldMonth, FieldYear, FieldHour, FieldMinute };

// Different spellings of a field count as one kind, so a month name takes the month's place in the
// order. Weekdays, seconds and the rest are FieldNone and are passed over.
FieldKind KindOf(const PatternPiece& piece) {
  if (!piece.bConversion) return FieldNone;
  switch (piece.chConversion) {
    case 'd': case 'e': return FieldDay;
    case 'm': case 'b': case 'B': case 'h': return FieldMonth;
    case 'y': case 'Y': case 'G': case 'g': return FieldYear;
    case 'H': case 'k': case 'I': case 'l': return FieldHour;
    case 'M': return FieldMinute;
    default: return FieldNone;
  }
}

// Whether a numeric field is written with a leading zero: %d, %m, %H and %I
// pad with zeros unless a flag says otherwise, %e, %k and %l pad with blanks.
// A month name counts as a month with its leading zero.
bool HasLeadingZero(const PatternPiece& piece) {
  // A flag outranks the letter's own padding: "%0e" has a leading zero and "%-d" has none.
  if (piece.chFlag == '0') return true;
  if (piece.chFlag == '-' || piece.chFlag == '_') return false;
  char ch = piece.chConversion;
  return ch != 'e' && ch != 'k' && ch != 'l';
}

// Index of the first field of a kind, or -1.
int FindField(const std::vector<PatternPiece>& pieces, FieldKind eKind) {
  for (size_t i = 0; i < pieces.size(); ++i)
    if (KindOf(pieces[i]) == eKind) return static_cast<int>(i);
  return -1;
}

// The literal text right after a field, up to the next conversion.
std::wstring SeparatorAfter(const std::vector<PatternPiece>& pieces, int nField) {
  // nField must be an index that FindField found, not its -1. If another conversion follows
  // directly, as in "%Y%m%d", or the pattern ends, the separator is empty.
  size_t n = static_cast<size_t>(nField) + 1;
  if (n < pieces.size() && !pieces[n].bConversion) return layer_text::AnsiToWide(pieces[n].strText);
  return L"";
}

// Needs a day, a month and a year in one of the three known orders, even when only a leading zero
// is asked for; otherwise it returns false and leaves strAnswer alone.
bool DateAnswer(const std::vector<PatternPiece>& pieces, LCTYPE LCType, std::wstring& strAnswer) {
  int nDay = FindField(pieces, FieldDay);
  int nMonth = FindField(pieces, FieldMonth);
  int nYear = FindField(pieces, FieldYear);
  if (nDay < 0 || nMonth < 0 || nYear < 0) return false;
  // Compares positions in the pattern: "%d.%m.%Y" has day 0, month 2 and year 4, which gives order
  // 1. Year, day, month fits none of the three and gives -1.
  int nOrder = nMonth < nDay && nDay < nYear   ? 0
               : nDay < nMonth && nMonth < nYear ? 1
               : nYear < nMonth && nMonth < nDay ? 2
                                                  : -1;
  if (nOrder < 0) return false;
  switch (LCType) {
    case LOCALE_IDATE: strAnswer = std::to_wstring(nOrder); return true;
    case LOCALE_IDAYLZERO: strAnswer = HasLeadingZero(pieces[static_cast<size_t>(nDay)]) ? L"1" : L"0"; return true;
    case LOCALE_IMONLZERO:
      strAnswer = HasLeadingZero(pieces[static_cast<size_t>(nMonth)]) ? L"1" : L"0";
      return true;
    case LOCALE_SDATE: {
      // Only the text after the first field is taken as the separator: "%d. %m. %Y" gives ". ",
      // blank included. Text after the last field plays no part.
      int nFirst = nOrder == 0 ? nMonth : nOrder == 1 ? nDay : nYear;
      strAnswer = SeparatorAfter(pieces, nFirst);
      return true;
    }
    default: return false;
  }
}

// Only the first hour field counts. Without one there is no answer for any type.
bool TimeAnswer(const std::vector<PatternPiece>& pieces, LCTYPE LCType, std::wstring& strAnswer) {
  int nHour = FindField(pieces, FieldHour);
  if (nHour < 0) return false;
  const PatternPiece& hour = pieces[static_cast<size_t>(nHour)];
  switch (LCType) {
    case LOCALE_ITIME:
      strAnswer = hour.chConversion == 'H' || hour.chConversion == 'k' ? L"1" : L"0";
      return true;
    case LOCALE_ITLZERO: strAnswer = HasLeadingZero(hour) ? L"1" : L"0"; return true;
    case LOCALE_STIME:
      // Without a minute in the pattern, the text after the hour separates nothing and is not
      // given as an answer.
      if (FindField(pieces, FieldMinute) < 0) return false;
      strAnswer = SeparatorAfter(pieces, nHour);
      return true;
    default: return false;
  }
}

// The environment's answers, read again only when the variables that choose
// the locale change. A report asks for them for every date it prints, so the
// date and time answers are kept as well as the patterns they come from; the
// decimal separator is converted as the code page stands at each call.
class CEnvironmentAnswers {
 public:
  // Builds the key from the environment on every call, so a changed variable is noticed at the
  // next question. The lock then covers both the refresh and the lookup, because another thread
  // could otherwise clear the kept answers during the search.
  bool Answer(LCTYPE LCType, std::wstring& strAnswer) {
    std::string strKey = LocaleVariables();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bValid || strKey != m_strKey) {
      m_patterns = PatternsOfEnvironment();
      // The kept answers come from the old patterns and must go with them.
      m_answers.clear();
      m_strKey = strKey;
      m_bValid = true;
    }
    if (LCType == LOCALE_SDECIMAL) return LocaleInfoFromPosixPatterns(m_patterns, LCType, strAnswer);
    // A plain search is enough: GetLocaleInfoW lets only known types through, so the list stays a
    // handful long.
    for (const CKept& kept : m_answers) {
      if (kept.lcType != LCType) continue;
      strAnswer = kept.strAnswer;
      return kept.bAnswered;
    }
    // A type without an answer is kept as well, with bAnswered false, so its pattern is not split
    // again at the next call.
    CKept kept{LCType, false, L""};
    kept.bAnswered = LocaleInfoFromPosixPatterns(m_patterns, LCType, kept.strAnswer);
    m_answers.push_back(kept);
    strAnswer = kept.strAnswer;
    return kept.bAnswered;
  }

 private:
  struct CKept {
    LCTYPE lcType;
    bool bAnswered;
    std::wstring strAnswer;
  };

  // The variables that choose the locale, as getenv finds them (the first of
  // a name), in one pass over the environment instead of one a variable.
  static std::string LocaleVariables() {
    // The equals sign belongs to the compared text, so a longer variable name with the same
    // beginning does not match.
    static const char* const kNames[] = {"LC_ALL=", "LC_TIME=", "LC_NUMERIC=", "LANG="};
    const char* values[4] = {"", "", "", ""};
    bool found[4] = {false, false, false, false};
    for (char** ppEntry = environ; ppEntry != nullptr && *ppEntry != nullptr; ++ppEntry) {
      const char* szEntry = *ppEntry;
      if (szEntry[0] != 'L') continue;
      for (size_t i = 0; i < 4; ++i) {
        size_t cch = std::strlen(kNames[i]);
        // Once a name is found, later entries of the same name are passed over.
        if (found[i] || std::strncmp(szEntry, kNames[i], cch) != 0) continue;
        values[i] = szEntry + cch;
        found[i] = true;
      }
    }
    std::string strKey;
    for (const char* szValue : values) {
      // The mark after each value keeps neighbours apart: "de" in LC_ALL with LC_TIME empty gives
      // another key than the reverse. A variable that is unset and one that is empty give the same
      // key.
      strKey += szValue;
      strKey += '\x01';
    }
    return strKey;
  }

  static PosixLocalePatterns PatternsOfEnvironment() {
    // A locale the environment names but the system lacks leaves "C", as setlocale would.
    auto open = [](int nMask) {
      // The empty name makes newlocale read the environment. It returns an object of its own, so
      // the locale the process runs in stays unchanged.
      locale_t locale = newlocale(nMask, "", static_cast<locale_t>(nullptr));
      return locale ? locale : newlocale(nMask, "C", static_cast<locale_t>(nullptr));
    };
    // The two categories are opened apart, so a missing time locale does not turn the decimal
    // separator into that of "C", or the other way round.
    locale_t timeLocale = open(LC_TIME_MASK);
    locale_t numericLocale = open(LC_NUMERIC_MASK);
    PosixLocalePatterns patterns;
    if (timeLocale) {
      // The texts nl_langinfo_l returns belong to the locale object, so they are taken over before
      // freelocale ends their life.
      patterns.strDateFormat = nl_langinfo_l(D_FMT, timeLocale);
      patterns.strTimeFormat = nl_langinfo_l(T_FMT, timeLocale);
      patterns.strTimeFormatAmPm = nl_langinfo_l(T_FMT_AMPM, timeLocale);
      freelocale(timeLocale);
    }
    if (numericLocale) {
      patterns.strRadix = nl_langinfo_l(RADIXCHAR, numericLocale);
      freelocale(numericLocale);
    }
    return patterns;
  }

  std::mutex m_mutex;
  bool m_bValid = false;
  std::string m_strKey;
  PosixLocalePatterns m_patterns;
  std::vector<CKept> m_answers;
};

bool EnvironmentAnswer(LCTYPE LCType, std::wstring& strAnswer) {
  // A local static is built once, at the first question, even if several threads ask at the same
  // time; all callers share it.
  static CEnvironmentAnswers s_answers;
  return s_answers.Answer(LCType, strAnswer);
}

}  // namespace

// Depends only on the patterns passed in and, for the separators, on the code page, not on the
// environment. It returns false when the patterns hold no answer to the type.
bool LocaleInfoFromPosixPatterns(const PosixLocalePatterns& patterns, LCTYPE LCType, std::wstring& strAnswer) {
  switch (LCType) {
    case LOCALE_SDATE:
    case LOCALE_IDATE:
    case LOCALE_IDAYLZERO:
    case LOCALE_IMONLZERO:
      return DateAnswer(SplitPattern(patterns.strDateFormat, patterns.strTimeFormatAmPm), LCType, strAnswer);
    case LOCALE_STIME:
    case LOCALE_ITIME:
    case LOCALE_ITLZERO: {
      // If the second pattern is needed, it is split with an empty AM/PM pattern, so a %r inside
      // it adds nothing instead of expanding to the same text again.
      auto pieces = SplitPattern(patterns.strTimeFormat, patterns.strTimeFormatAmPm);
      // A locale whose T_FMT holds no hour still tells its clock by T_FMT_AMPM.
      if (FindField(pieces, FieldHour) < 0) pieces = SplitPattern(patterns.strTimeFormatAmPm, "");
      return TimeAnswer(pieces, LCType, strAnswer);
    }
    case LOCALE_SDECIMAL:
      // An empty radix counts as no answer, not as an empty separator.
      if (patterns.strRadix.empty()) return false;
      strAnswer = layer_text::AnsiToWide(patterns.strRadix);
      return true;
    default: return false;
  }
}

// Returns the number of characters including the terminator, or 0 with the last error set. The
// arguments are checked before the locale, so a negative size is reported even for a locale that
// is not known.
int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  // The flag is only a modifier; left in, it would keep LCType from matching any of the known
  // types.
  LCType &= ~LOCALE_NOUSEROVERRIDE;
  if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring strAnswer;
  // These three ids all mean the environment's locale; any other id must be in the table and never
  // looks at the environment.
  if (Locale == LOCALE_NEUTRAL || Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT) {
    // Checked first so that an unknown type gives ERROR_INVALID_FLAGS, while a known type the
    // locale's patterns cannot answer gives ERROR_INVALID_DATA.
    if (!IsKnownType(LCType)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!EnvironmentAnswer(LCType, strAnswer)) {
      SetLastError(ERROR_INVALID_DATA);
      return 0;
    }
  } else {
    const BuiltInLocale* pLocale = nullptr;
    for (const BuiltInLocale& entry : kBuiltInLocales)
      if (entry.lcid == Locale) pLocale = &entry;
    if (pLocale == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (!BuiltInAnswer(*pLocale, LCType, strAnswer)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  }
  int cchNeeded = static_cast<int>(strAnswer.size()) + 1;
  // A size of 0 only asks for the room needed: for the separator "." that is 2. Nothing is
  // written, so lpLCData may be null.
  if (cchData == 0) return cchNeeded;
  // An answer that does not fit is not cut, and the buffer stays as it was.
  if (cchNeeded > cchData) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(lpLCData, strAnswer.c_str(), strAnswer.size() + 1);
  return cchNeeded;
}

// Gives the symbolic id, not the number of a particular locale; passed to GetLocaleInfoW, it leads
// to the environment's answers.
LCID WINAPI GetUserDefaultLCID() { return LOCALE_USER_DEFAULT; }
