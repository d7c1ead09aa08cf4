/*
 * Checks both ways to build a CException: a lone text skips formatting, so its % signs survive,
 * while a text with arguments is formatted and cut.
 */
#include "support/exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(CExceptionTest, TextIsCopiedUnchanged) {
  std::unique_ptr<CException> pException(new CException(L"100% done %d"));
  EXPECT_EQ(L"100% done %d", pException->m_strMessage);
}

TEST(CExceptionTest, FormattedMessage) {
  std::unique_ptr<CException> pException(new CException(L"hr = 0x%x. %ls|%d", 0x800401f3u, L"text", -7));
  EXPECT_EQ(L"hr = 0x800401f3. text|-7", pException->m_strMessage);
}

TEST(CExceptionTest, FormattedMessageKeepsTheFirst1023Characters) {
  std::wstring strLong(1500, L'x');
  // The 1023rd character, the last one kept; a cut one place off would end in x.
  strLong[1022] = L'y';
  std::unique_ptr<CException> pException(new CException(L"%ls", strLong.c_str()));
  EXPECT_EQ(1023u, pException->m_strMessage.size());
  EXPECT_EQ(L'y', pException->m_strMessage.back());
}

}  // namespace
