/*
 * Covers the three outcomes of the error text lookup: null for success, the exact table text, and
 * the fallback for a failure that is not listed.
 */
#include "server_connection/fax_error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FaxErrorTextTest, SuccessCodesHaveNoText) {
  EXPECT_EQ(nullptr, FaxErrorText(S_OK));
  EXPECT_EQ(nullptr, FaxErrorText(S_FALSE));
  // The largest code whose sign bit is clear still counts as success.
  EXPECT_EQ(nullptr, FaxErrorText(0x7FFFFFFF));
}

// 0x80041B66 comes directly after the highest 0x8004 code in the table and must get the fallback.
// Wrapping the expected text in a wstring compares characters rather than pointers.
TEST(FaxErrorTextTest, TableTextsKeepTheirTrailingBlanks) {
  struct Case {
    HRESULT hr;
    const wchar_t* szText;
  } cases[] = {
      {static_cast<HRESULT>(0x800401F3), L"Invalid class string."},
      {static_cast<HRESULT>(0x80041B59), L"The fax server failed to allocate memory. "},
      {static_cast<HRESULT>(0x80041B61), L"The fax server cannot find the job or message by its ID. "},
      {static_cast<HRESULT>(0x80041B65),
       L"The limit for the number of recipients of a single fax broadcast was reached."},
      {static_cast<HRESULT>(0x80070057), L"One or more arguments are invalid. Try unregister RoutingExtension first."},
      {static_cast<HRESULT>(0x80004005), L"Unknown error code."},
      {static_cast<HRESULT>(0x80041B66), L"Unknown error code."},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(c.szText), FaxErrorText(c.hr)) << std::hex << c.hr;
}

}  // namespace
