/*
 * Checks _bstr_t for empty values, deep copies, embedded nulls, ownership handed over by Attach
 * and Detach, out parameters, joining and narrow text. The tests reach the raw BSTR through
 * GetBSTR or GetAddress to see who owns it.
 */
#include "platform/com/bstr_t.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(BstrTTest, EmptyReadsAsEmptyText) {
  _bstr_t bstr;
  EXPECT_EQ(bstr.length(), 0u);
  EXPECT_STREQ(static_cast<const wchar_t*>(bstr), L"");
  EXPECT_EQ(bstr.GetBSTR(), nullptr);
  EXPECT_EQ(bstr.copy(), nullptr);
  EXPECT_TRUE(!bstr);
  // The cast picks the wide constructor; a bare nullptr would fit the narrow one equally well.
  _bstr_t fromNull(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(fromNull == L"");
  EXPECT_TRUE(fromNull == bstr);
}

TEST(BstrTTest, CopiesAreDeep) {
  _bstr_t a(L"Virtual Fax Modem 1");
  _bstr_t b(a);
  EXPECT_NE(a.GetBSTR(), b.GetBSTR());
  // Writes straight into b's buffer, which would show in a if the two shared it.
  b.GetBSTR()[0] = L'v';
  EXPECT_TRUE(a == L"Virtual Fax Modem 1");
  _bstr_t c;
  c = a;
  EXPECT_TRUE(c == a);
  c = std::move(b);
  EXPECT_TRUE(c == L"virtual Fax Modem 1");
  EXPECT_EQ(b.length(), 0u);
  BSTR copy = a.copy();
  EXPECT_EQ(SysStringLen(copy), 19u);
  SysFreeString(copy);
}

TEST(BstrTTest, EmbeddedNullsSurviveAttachAndCopy) {
  const wchar_t text[] = {L'1', L'\0', L'2'};
  _bstr_t bstr(SysAllocStringLen(text, 3), false);
  EXPECT_EQ(bstr.length(), 3u);
  _bstr_t copy(bstr.GetBSTR(), true);
  EXPECT_EQ(copy.length(), 3u);
  EXPECT_TRUE(copy == bstr);
  EXPECT_FALSE(copy == L"1");
  BSTR detached = copy.Detach();
  EXPECT_EQ(copy.length(), 0u);
  EXPECT_EQ(SysStringLen(detached), 3u);
  // Hands the detached BSTR back, so the destructor of copy frees it and the test doesn't.
  copy.Attach(detached);
  EXPECT_EQ(copy.length(), 3u);
}

TEST(BstrTTest, OutParameterAndConcatenation) {
  _bstr_t bstr(L"old");
  BSTR* pbstr = bstr.GetAddress();
  EXPECT_EQ(*pbstr, nullptr);
  *pbstr = SysAllocString(L"Job");
  _bstr_t joined = bstr + _bstr_t(L" id: ") + _bstr_t("201ca8d1446cef0");
  EXPECT_TRUE(joined == L"Job id: 201ca8d1446cef0");
  joined += _bstr_t();
  // 3 characters of "Job", 5 of " id: " and 15 of the number make 23; adding an empty text changes
  // nothing.
  EXPECT_EQ(joined.length(), 23u);
}

TEST(BstrTTest, NarrowTextGoesThroughTheAnsiCodePage) {
  const char* pszOld = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string strOld = pszOld != nullptr ? pszOld : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  // The literal is split because the hex escape would otherwise take the following e as another
  // digit.
  _bstr_t bstr("Stra\xc3\x9f" "e");
  EXPECT_TRUE(bstr == L"Stra\u00dfe");
  EXPECT_STREQ(static_cast<const char*>(bstr), "Stra\xc3\x9f" "e");
  std::setlocale(LC_CTYPE, strOld.c_str());
}

}  // namespace
