/*
 * Checks the GUID functions against one sample whose bytes all differ, so a swapped or skipped
 * field would show. It covers the compile-time literal, comparison, the text round trip, and the
 * stricter CLSID functions from objbase.h.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include "platform/com/objbase.h"

namespace {

constexpr GUID kSample = GuidFromLiteral("2e037b27-cf8a-4abd-b1e0-5704943bea6f");

TEST(GuidTest, LiteralFillsEveryField) {
  EXPECT_EQ(kSample.Data1, 0x2e037b27u);
  EXPECT_EQ(kSample.Data2, 0xcf8a);
  EXPECT_EQ(kSample.Data3, 0x4abd);
  const BYTE expected[8] = {0xb1, 0xe0, 0x57, 0x04, 0x94, 0x3b, 0xea, 0x6f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kSample.Data4[i], expected[i]) << i;
}

TEST(GuidTest, EqualityLooksAtEveryByte) {
  GUID other = kSample;
  EXPECT_TRUE(other == kSample);
  for (int i = 0; i < 8; ++i) {
    // Start again from the sample so that exactly one bit differs in each round.
    other = kSample;
    other.Data4[i] ^= 1;
    EXPECT_FALSE(IsEqualGUID(other, kSample)) << i;
  }
  other = kSample;
  other.Data3 ^= 1;
  EXPECT_FALSE(other == kSample);
}

TEST(GuidTest, StringRoundTrip) {
  std::wstring str = GuidToString(kSample);
  EXPECT_EQ(str, L"{2E037B27-CF8A-4ABD-B1E0-5704943BEA6F}");
  GUID parsed{};
  ASSERT_TRUE(GuidFromString(str.c_str(), &parsed));
  EXPECT_EQ(parsed, kSample);
  // The bare lower-case form is read as well, although GuidToString writes braces and upper case.
  ASSERT_TRUE(GuidFromString(L"2e037b27-cf8a-4abd-b1e0-5704943bea6f", &parsed));
  EXPECT_EQ(parsed, kSample);
}

TEST(GuidTest, ClsidFromStringTakesOnlyTheBracedForm) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(L"{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE}", &clsid), S_OK);
  EXPECT_EQ(clsid, GuidFromLiteral("cda8acb0-8cf5-4f6c-9ba2-5931d40c8cae"));

  wchar_t sz[39];
  EXPECT_EQ(StringFromGUID2(clsid, sz, 39), 39);
  EXPECT_STREQ(sz, L"{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE}");
  // The text has 38 characters, so a buffer of 38 has no room for the terminator and 0 comes back.
  EXPECT_EQ(StringFromGUID2(clsid, sz, 38), 0);

  const wchar_t* badTexts[] = {
      L"",
      L"CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE",     // no braces
      L"{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE",    // no closing brace
      L"{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE}x",  // trailing text
      L"{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAG}",   // not hexadecimal
      L"{CDA8ACB0-8CF5-4F6C9BA2-5931D40C8CAE0}",   // misplaced dash
      L"{CDA8ACB0 8CF5-4F6C-9BA2-5931D40C8CAE}",
      L"FaxComEx.FaxServer",
  };
  for (const wchar_t* psz : badTexts) {
    // Preset to a known value so that the second check below proves a rejected text leaves the
    // output untouched.
    clsid = kSample;
    EXPECT_EQ(CLSIDFromString(psz, &clsid), CO_E_CLASSSTRING) << psz;
    EXPECT_EQ(clsid, kSample) << psz;
  }
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

}  // namespace
