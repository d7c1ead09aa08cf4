/*
 * Checks the conversions of remote_value.h without a connection or a service: values are built in
 * memory, converted and compared. The cases cover text in both directions, null against empty
 * text, empty reply values, mismatched types, and the variants accepted as an index. Outputs are
 * often preset to a value the call must overwrite, so a conversion that leaves its output alone
 * fails the test.
 */
#include "platform/fax_proxies/remote_value.h"

#include <gtest/gtest.h>

#include <string>

using service_protocol::CValue;
using service_protocol::EValueType;

namespace {

TEST(RemoteValueTest, TextsTravelAsUtf8BothWays) {
  // The characters take two, three and four bytes in UTF-8, so each multi-byte length is
  // converted, with ASCII between them.
  const std::wstring strWide = L"Caf\u00e9 \u20ac \U0001F4E0 Fax";
  const std::string strUtf8 = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa0 Fax";
  EXPECT_EQ(strUtf8, RemoteUtf8FromWide(strWide));
  EXPECT_EQ(strWide, RemoteWideFromUtf8(strUtf8));
  // What UTF-8 cannot carry, and bytes that are no UTF-8, become U+FFFD.
  EXPECT_EQ("\xef\xbf\xbd", RemoteUtf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))));
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one:
  // unsplit, it would read as the single escape \xffb. The byte 0xFF occurs in no valid UTF-8.
  EXPECT_EQ(L"a\uFFFDb", RemoteWideFromUtf8("a\xff"
                                            "b"));
  EXPECT_EQ("", RemoteUtf8FromWide(L""));
  EXPECT_EQ(L"", RemoteWideFromUtf8(""));
}

// Keeps the two apart on the wire: a null BSTR must give the empty value, and a BSTR of length
// zero a value of type string.
TEST(RemoteValueTest, NullBstrIsTheEmptyValueAndEmptyTextAString) {
  EXPECT_TRUE(RemoteValueFromBstr(nullptr).IsEmpty());
  BSTR bstrEmpty = SysAllocString(L"");
  CValue empty = RemoteValueFromBstr(bstrEmpty);
  // An assertion rather than an expectation, so AsString is not called on a value of another type.
  ASSERT_EQ(EValueType::kString, empty.Type());
  EXPECT_EQ("", empty.AsString());
  SysFreeString(bstrEmpty);

  // Embedded nulls are part of a BSTR and survive the trip.
  BSTR bstr = SysAllocStringLen(L"a\0b", 3);
  CValue value = RemoteValueFromBstr(bstr);
  // Freed before the comparison, which therefore also shows that the value holds its own copy of
  // the text.
  SysFreeString(bstr);
  EXPECT_EQ(std::string("a\0b", 3), value.AsString());
  BSTR bstrBack = nullptr;
  ASSERT_EQ(S_OK, RemoteValueToBstr(value, &bstrBack));
  // A length of 3 shows that the text was not cut at the null after its first character.
  EXPECT_EQ(3u, SysStringLen(bstrBack));
  SysFreeString(bstrBack);
}

TEST(RemoteValueTest, EmptyReplyValuesReadAsNullZeroAndFalse) {
  // A second variable keeps the BSTR, because RemoteValueToBstr overwrites the output without
  // freeing it. Freeing through bstr would then free nothing.
  BSTR bstrStale = SysAllocString(L"stale");
  BSTR bstr = bstrStale;
  ASSERT_EQ(S_OK, RemoteValueToBstr(CValue(), &bstr));
  EXPECT_EQ(nullptr, bstr);
  SysFreeString(bstrStale);
  // The presets 7, VARIANT_TRUE, 1 and 5 differ from the results expected, so success alone does
  // not satisfy the test.
  LONG l = 7;
  ASSERT_EQ(S_OK, RemoteValueToLong(CValue(), &l));
  EXPECT_EQ(0, l);
  VARIANT_BOOL b = VARIANT_TRUE;
  ASSERT_EQ(S_OK, RemoteValueToBool(CValue(), &b));
  EXPECT_EQ(VARIANT_FALSE, b);
  DATE date = 1;
  ASSERT_EQ(S_OK, RemoteValueToDate(CValue(), &date));
  EXPECT_EQ(0, date);
  uint32_t nHandle = 5;
  ASSERT_EQ(S_OK, RemoteValueToHandle(CValue(), &nHandle));
  EXPECT_EQ(0u, nHandle);
}

// Each reader is given its own type first and then a near relative of it, such as the text "1" for
// a number or the integer 1 for a boolean, which must be refused and not coerced.
TEST(RemoteValueTest, ReadsConvertTheirOwnTypeAndRefuseOthers) {
  LONG l = 0;
  EXPECT_EQ(S_OK, RemoteValueToLong(CValue::Int32(-5), &l));
  EXPECT_EQ(-5, l);
  // An unsigned count keeps its bits in the interface's LONG.
  EXPECT_EQ(S_OK, RemoteValueToLong(CValue::UInt32(0x80000001u), &l));
  EXPECT_EQ(static_cast<LONG>(0x80000001u), l);
  VARIANT_BOOL b = VARIANT_FALSE;
  EXPECT_EQ(S_OK, RemoteValueToBool(CValue::Bool(true), &b));
  EXPECT_EQ(VARIANT_TRUE, b);
  DATE date = 0;
  EXPECT_EQ(S_OK, RemoteValueToDate(CValue::Double(46000.5), &date));
  EXPECT_EQ(46000.5, date);
  uint32_t nHandle = 0;
  EXPECT_EQ(S_OK, RemoteValueToHandle(CValue::Handle(17), &nHandle));
  EXPECT_EQ(17u, nHandle);

  BSTR bstr = nullptr;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, RemoteValueToBstr(CValue::Int32(1), &bstr));
  EXPECT_EQ(nullptr, bstr);
  EXPECT_EQ(DISP_E_TYPEMISMATCH, RemoteValueToLong(CValue::String("1"), &l));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, RemoteValueToBool(CValue::Int32(1), &b));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, RemoteValueToDate(CValue::Int32(1), &date));
  // The same number 17 is accepted above as a handle; here only its type differs.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, RemoteValueToHandle(CValue::UInt32(17), &nHandle));
  EXPECT_EQ(E_POINTER, RemoteValueToLong(CValue::Int32(1), nullptr));
}

// Compares whole values, so the type counts as well as the number.
TEST(RemoteValueTest, SettersGiveTheProtocolTypes) {
  EXPECT_EQ(CValue::Int32(3), RemoteValueFromLong(3));
  EXPECT_EQ(CValue::Bool(true), RemoteValueFromBool(VARIANT_TRUE));
  EXPECT_EQ(CValue::Bool(false), RemoteValueFromBool(VARIANT_FALSE));
  EXPECT_EQ(CValue::Double(2.25), RemoteValueFromDate(2.25));
}

// Runs a table in which each integer type has its own number, so that reading the wrong union
// member is likely to show.
TEST(RemoteValueTest, IndexVariantsOfEveryIntegerTypeAndNothingElse) {
  struct Case {
    VARTYPE vt;
    LONGLONG llValue;
    HRESULT hr;
    LONG lIndex;
  };
  // Besides the plain cases, -1 must pass because the sign is not judged, and 0x100000000 must
  // fail because it is one past the largest unsigned 32-bit number. Refused rows expect the output
  // 0.
  const Case cases[] = {
      {VT_I1, 2, S_OK, 2},           {VT_UI1, 3, S_OK, 3},
      {VT_I2, 4, S_OK, 4},           {VT_UI2, 5, S_OK, 5},
      {VT_I4, 6, S_OK, 6},           {VT_UI4, 7, S_OK, 7},
      {VT_INT, 8, S_OK, 8},          {VT_UINT, 9, S_OK, 9},
      {VT_I8, 10, S_OK, 10},         {VT_UI8, 11, S_OK, 11},
      {VT_I4, -1, S_OK, -1},         {VT_I8, 0x100000000LL, E_INVALIDARG, 0},
      {VT_BSTR, 0, E_INVALIDARG, 0}, {VT_EMPTY, 0, E_INVALIDARG, 0},
      {VT_R8, 0, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    // Writes the union member that belongs to the type, as the conversion reads that same member.
    switch (c.vt) {
      case VT_I1:
        v.cVal = static_cast<CHAR>(c.llValue);
        break;
      case VT_UI1:
        v.bVal = static_cast<BYTE>(c.llValue);
        break;
      case VT_I2:
        v.iVal = static_cast<SHORT>(c.llValue);
        break;
      case VT_UI2:
        v.uiVal = static_cast<USHORT>(c.llValue);
        break;
      case VT_I4:
        v.lVal = static_cast<LONG>(c.llValue);
        break;
      case VT_UI4:
        v.ulVal = static_cast<ULONG>(c.llValue);
        break;
      case VT_INT:
        v.intVal = static_cast<INT>(c.llValue);
        break;
      case VT_UINT:
        v.uintVal = static_cast<UINT>(c.llValue);
        break;
      case VT_I8:
        v.llVal = c.llValue;
        break;
      case VT_UI8:
        v.ullVal = static_cast<ULONGLONG>(c.llValue);
        break;
      case VT_R8:
        // A whole number held as a double is still refused: the type decides, not the value.
        v.dblVal = 1.0;
        break;
      default:
        break;
    }
    // No row expects 99, so a refused variant must be seen to reset the output to 0.
    LONG lIndex = 99;
    EXPECT_EQ(c.hr, RemoteIndexFromVariant(v, &lIndex)) << "vt " << c.vt << " value " << c.llValue;
    EXPECT_EQ(c.lIndex, lIndex) << "vt " << c.vt << " value " << c.llValue;
  }
}

}  // namespace
