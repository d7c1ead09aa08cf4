#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemTextTest, BytesBecomeWideTextAndBackUnchanged) {
  struct Case {
    std::string strBytes;
    std::wstring strWide;
  };
  const Case cases[] = {
      {"plain.tif", L"plain.tif"},
      {"Z\xC3\xBCrich.tif", L"Z\u00FCrich.tif"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      // Latin-1 "café": the byte that is no UTF-8 travels as a lone surrogate.
      {"caf\xE9.tif", std::wstring(L"caf") + wchar_t(0xDCE9) + L".tif"},
      {"\x80\xFF", {wchar_t(0xDC80), wchar_t(0xDCFF)}},
      // A sequence cut short, an overlong form and an encoded surrogate are
      // no UTF-8 either: each of their bytes stands for itself.
      {"\xE2\x82" "a", {wchar_t(0xDCE2), wchar_t(0xDC82), L'a'}},
      {"\xC0\xAF", {wchar_t(0xDCC0), wchar_t(0xDCAF)}},
      {"\xED\xB2\x80", {wchar_t(0xDCED), wchar_t(0xDCB2), wchar_t(0xDC80)}},
      {"\xF4\x90\x80\x80", {wchar_t(0xDCF4), wchar_t(0xDC90), wchar_t(0xDC80), wchar_t(0xDC80)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.strWide, layer_text::SystemBytesToWide(c.strBytes)) << c.strBytes;
    EXPECT_EQ(c.strBytes, layer_text::WideToSystemBytes(c.strWide)) << c.strBytes;
  }
}

TEST(SystemTextTest, SurrogateThatStandsForNoByteBecomesTheReplacementCharacter) {
  for (wchar_t wch : {wchar_t(0xD800), wchar_t(0xDC7F), wchar_t(0xDD00), wchar_t(0x110000)})
    EXPECT_EQ("a\xEF\xBF\xBD" "b", layer_text::WideToSystemBytes(std::wstring(L"a") + wch + L"b")) << int(wch);
}

}  // namespace
