/*
 * Checks locale queries at two levels: through GetLocaleInfoW, for the built-in locales and the
 * environment's, and directly on handwritten POSIX patterns, which needs no installed locale. Both
 * levels share one table layout of eight expected answers, matched by index to a list of query
 * types. A null expected answer means that the query must fail. The environment tests set LC_ALL
 * for their own scope before they query.
 */
#include "platform/win32/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_environment.h"
#include "platform/win32/error.h"

namespace {

// The members follow the order of kTypes, which differs from the order in the implementation's
// table. The rows below are initialised by position, so the two orders must change together.
struct Answers {
  const wchar_t* szDate;
  const wchar_t* szDayLeadingZero;
  const wchar_t* szMonthLeadingZero;
  const wchar_t* szDateOrder;
  const wchar_t* szTime;
  const wchar_t* szHourLeadingZero;
  const wchar_t* szTwentyFourHour;
  const wchar_t* szDecimal;
};

const LCTYPE kTypes[] = {LOCALE_SDATE, LOCALE_IDAYLZERO, LOCALE_IMONLZERO, LOCALE_IDATE,
                         LOCALE_STIME, LOCALE_ITLZERO,   LOCALE_ITIME,     LOCALE_SDECIMAL};

// Index i gives the answer for kTypes[i]. The loops run to 8, so a new type needs an entry in both
// arrays and a higher limit.
const wchar_t* AnswerOf(const Answers& answers, size_t nIndex) {
  const wchar_t* const szAnswers[] = {answers.szDate,           answers.szDayLeadingZero, answers.szMonthLeadingZero,
                                      answers.szDateOrder,      answers.szTime,           answers.szHourLeadingZero,
                                      answers.szTwentyFourHour, answers.szDecimal};
  return szAnswers[nIndex];
}

std::wstring Query(LCID lcid, LCTYPE lcType) {
  // The preset text exposes a call that reports success without writing to the buffer.
  WCHAR szAnswer[128] = L"unchanged";
  int cch = GetLocaleInfoW(lcid, lcType, szAnswer, 128);
  if (cch == 0) return L"(failed)";
  // The returned count includes the terminator, so "-" has to return 2.
  EXPECT_EQ(static_cast<size_t>(cch), std::wstring(szAnswer).size() + 1);
  return szAnswer;
}

void ExpectAnswers(LCID lcid, const Answers& expected) {
  for (size_t i = 0; i < 8; ++i) {
    const wchar_t* szExpected = AnswerOf(expected, i);
    // Query turns a failed call into "(failed)", so a null expectation is compared as that same
    // text.
    EXPECT_EQ(Query(lcid, kTypes[i]), szExpected ? szExpected : L"(failed)")
        << "locale " << lcid << " type 0x" << std::hex << kTypes[i];
  }
}

// Callers may pass these as plain numbers, so the values are part of the interface and not free to
// change.
TEST(LocaleTest, ConstantsHaveThePlatformsValues) {
  EXPECT_EQ(LOCALE_SDECIMAL, 0x0Eu);
  EXPECT_EQ(LOCALE_SDATE, 0x1Du);
  EXPECT_EQ(LOCALE_STIME, 0x1Eu);
  EXPECT_EQ(LOCALE_IDATE, 0x21u);
  EXPECT_EQ(LOCALE_ITIME, 0x23u);
  EXPECT_EQ(LOCALE_ITLZERO, 0x25u);
  EXPECT_EQ(LOCALE_IDAYLZERO, 0x26u);
  EXPECT_EQ(LOCALE_IMONLZERO, 0x27u);
}

TEST(LocaleTest, BuiltInLocalesAnswerAsThePlatform) {
  ExpectAnswers(3084, {L"-", L"1", L"1", L"2", L":", L"1", L"1", L","});
  ExpectAnswers(1033, {L"/", L"0", L"0", L"0", L":", L"0", L"0", L"."});
  ExpectAnswers(1031, {L".", L"1", L"1", L"1", L":", L"1", L"1", L","});
  ExpectAnswers(2057, {L"/", L"1", L"1", L"1", L":", L"1", L"1", L"."});
  // The override flag must be stripped before the type is looked up; otherwise this would fail as
  // an unknown type.
  EXPECT_EQ(Query(3084, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE), L",");
}

TEST(LocaleTest, SizeQueryAndShortBuffer) {
  // A null buffer is allowed with size 0 and gives the size needed: the "-" and its terminator.
  // The one-character buffer below is therefore one too short.
  EXPECT_EQ(GetLocaleInfoW(3084, LOCALE_SDATE, nullptr, 0), 2);
  WCHAR szAnswer[1];
  // Cleared first so that an error code left by an earlier call cannot satisfy the check.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoW(3084, LOCALE_SDATE, szAnswer, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(LocaleTest, UnknownLocaleOrTypeFails) {
  WCHAR szAnswer[16];
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLocaleInfoW(4242, LOCALE_IDATE, szAnswer, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetLocaleInfoW(3084, 0x1234, szAnswer, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // The environment's locale must report an unknown type just as a built-in one does, not as a
  // pattern without an equivalent (ERROR_INVALID_DATA).
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, szAnswer, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(LocaleTest, UserDefaultIsTheEnvironmentsPosixLocale) {
  EXPECT_EQ(GetUserDefaultLCID(), static_cast<LCID>(LOCALE_USER_DEFAULT));
  // LC_ALL outranks LC_TIME, LC_NUMERIC and LANG, so setting it alone decides the result whatever
  // the machine's settings are.
  CScopedEnvironment all("LC_ALL", "C");
  // C: "%m/%d/%y", "%H:%M:%S", ".".
  const Answers kPosix = {L"/", L"1", L"1", L"0", L":", L"1", L"1", L"."};
  ExpectAnswers(LOCALE_USER_DEFAULT, kPosix);
  ExpectAnswers(LOCALE_NEUTRAL, kPosix);
  ExpectAnswers(LOCALE_SYSTEM_DEFAULT, kPosix);
}

// The expected answers are those of "C": newlocale refuses the name and the second attempt opens
// "C" instead.
TEST(LocaleTest, LocaleTheSystemLacksLeavesPosix) {
  CScopedEnvironment all("LC_ALL", "xx_NOWHERE.UTF-8");
  ExpectAnswers(LOCALE_USER_DEFAULT, {L"/", L"1", L"1", L"0", L":", L"1", L"1", L"."});
}

TEST(LocaleTest, InstalledLocaleIsFollowedWhenTheEnvironmentChanges) {
  CScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
  // The decimal sign serves as the probe. Without the locale the query falls back to "C" and gives
  // ".", which skips the test. With it, the changed LC_ALL also has to displace patterns cached by
  // earlier queries.
  if (Query(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL) != L",") GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  ExpectAnswers(LOCALE_USER_DEFAULT, {L".", L"1", L"1", L"1", L":", L"1", L"1", L","});
}

struct PatternCase {
  const char* szDateFormat;
  const char* szTimeFormat;
  const char* szTimeFormatAmPm;
  const char* szRadix;
  Answers expected;  // nullptr: no equivalent
};

TEST(LocaleTest, AnswersDerivedFromPosixPatterns) {
  // In "%e/%-m/%Y" with "%k h %M", the blank-padded day, the unpadded month and the blank-padded
  // hour give 0, while %k still means a 24-hour clock. "%A" with "%H" has no date fields and no
  // minute, so the date answers and the time separator fail, yet both hour answers are 1.
  const PatternCase kCases[] = {
      // C / POSIX
      {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", ".", {L"/", L"1", L"1", L"0", L":", L"1", L"1", L"."}},
      // en_US: T_FMT "%r" stands for T_FMT_AMPM
      {"%m/%d/%Y", "%r", "%I:%M:%S %p", ".", {L"/", L"1", L"1", L"0", L":", L"1", L"0", L"."}},
      // de_DE
      {"%d.%m.%Y", "%T", "", ",", {L".", L"1", L"1", L"1", L":", L"1", L"1", L","}},
      // fr_CA, and the same through %F
      {"%Y-%m-%d", "%H:%M:%S", "", ",", {L"-", L"1", L"1", L"2", L":", L"1", L"1", L","}},
      {"%F", "%R", "", ",", {L"-", L"1", L"1", L"2", L":", L"1", L"1", L","}},
      {"%D", "%H:%M:%S", "", ".", {L"/", L"1", L"1", L"0", L":", L"1", L"1", L"."}},
      // Blank-padded and unpadded fields have no leading zero; flags override.
      {"%e/%-m/%Y", "%k h %M", "", ".", {L"/", L"0", L"0", L"1", L" h ", L"0", L"1", L"."}},
      {"%0e.%m.%Y", "%_H:%M", "", ".", {L".", L"1", L"1", L"1", L":", L"0", L"1", L"."}},
      {"%d %B %Y", "%l:%M:%S %p", "", ".", {L" ", L"1", L"1", L"1", L":", L"0", L"0", L"."}},
      // T_FMT without an hour tells the clock by T_FMT_AMPM.
      {"%d/%m/%Y", "", "%I:%M:%S %p", ".", {L"/", L"1", L"1", L"1", L":", L"1", L"0", L"."}},
      // Orders and clocks the platform cannot express.
      {"%Y/%d/%m", "%M:%S", "", "", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"%A", "%H", "", ",", {nullptr, nullptr, nullptr, nullptr, nullptr, L"1", L"1", L","}},
      // %r inside T_FMT_AMPM is not followed round.
      {"%m/%d/%Y", "%r", "%r", ".", {L"/", L"1", L"1", L"0", nullptr, nullptr, nullptr, L"."}},
  };
  for (const PatternCase& testCase : kCases) {
    // Initialised by position: date, time, AM/PM time, radix, as the structure declares them.
    PosixLocalePatterns patterns{testCase.szDateFormat, testCase.szTimeFormat, testCase.szTimeFormatAmPm,
                                 testCase.szRadix};
    for (size_t i = 0; i < 8; ++i) {
      std::wstring strAnswer = L"(none)";
      const wchar_t* szExpected = AnswerOf(testCase.expected, i);
      bool bAnswered = LocaleInfoFromPosixPatterns(patterns, kTypes[i], strAnswer);
      // Success itself is compared first, so an answer where none is possible counts as an error
      // too.
      EXPECT_EQ(bAnswered, szExpected != nullptr)
          << testCase.szDateFormat << " " << testCase.szTimeFormat << " type 0x" << std::hex << kTypes[i];
      // The text is compared when both sides have one; a null szExpected must not reach the string
      // comparison.
      if (bAnswered && szExpected) {
        EXPECT_EQ(strAnswer, szExpected)
            << testCase.szDateFormat << " " << testCase.szTimeFormat << " type 0x" << std::hex << kTypes[i];
      }
    }
  }
}

}  // namespace
