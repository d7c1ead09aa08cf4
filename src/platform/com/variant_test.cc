/*
 * Checks how VariantCopy and VariantClear treat each kind of ownership: plain values, strings,
 * interface references and arrays of strings. The tests build a source with Typed, copy it into a
 * second variant, and mostly clear the source before looking at the copy again, so shared storage
 * would show. VARIANT has no destructor, so whatever a test stores in one must be released through
 * VariantClear or by a later copy onto it.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include "platform/com/safearray.h"
#include "platform/fake/fake_counted_object.h"

namespace {

// What VariantInit makes of a variant.
VARIANT Initialized() {
  VARIANT var;
  VariantInit(&var);
  return var;
}

// A variant of type vt whose value the test puts in.
VARIANT Typed(VARTYPE vt) {
  VARIANT var = Initialized();
  // Only the tag changes here. For an owning type the matching union member must be stored before
  // a copy or clear reads it.
  var.vt = vt;
  return var;
}

// The caller owns the array; once it is stored in a variant, VariantClear frees it.
SAFEARRAY* MakeIds(std::initializer_list<const wchar_t*> ids) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(ids.size()));
  LONG i = 0;
  for (const wchar_t* psz : ids) {
    BSTR bstr = SysAllocString(psz);
    EXPECT_EQ(SafeArrayPutElement(psa, &i, bstr), S_OK);
    // The array took its own copy, so this string is still the helper's to free.
    SysFreeString(bstr);
    ++i;
  }
  return psa;
}

TEST(VariantTest, CopyOfBstrIsDeep) {
  VARIANT src = Typed(VT_BSTR);
  src.bstrVal = SysAllocString(L"201ca8d1446cef0");
  VARIANT dest = Initialized();
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_STREQ(dest.bstrVal, L"201ca8d1446cef0");
  EXPECT_EQ(VariantClear(&src), S_OK);
  EXPECT_EQ(src.vt, VT_EMPTY);
  EXPECT_STREQ(dest.bstrVal, L"201ca8d1446cef0");
  EXPECT_EQ(VariantClear(&dest), S_OK);
}

TEST(VariantTest, CopyOntoHeldValueFreesIt) {
  VARIANT src = Typed(VT_I4);
  src.lVal = 42;
  VARIANT dest = Typed(VT_BSTR);
  dest.bstrVal = SysAllocString(L"freed by the copy");
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_I4);
  EXPECT_EQ(dest.lVal, 42);
  // A self-copy that cleared its destination first would lose the 42.
  ASSERT_EQ(VariantCopy(&dest, &dest), S_OK);
  EXPECT_EQ(dest.lVal, 42);
}

TEST(VariantTest, DispatchCopyTakesAReferenceAndClearGivesItBack) {
  ComCallCounts counts;
  CFakeCountedObject* pObject = new CFakeCountedObject(&counts);
  VARIANT src = Typed(VT_DISPATCH);
  src.pdispVal = pObject;  // takes the creation reference
  VARIANT dest = Initialized();
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(counts.nAddRef, 1);
  EXPECT_EQ(dest.pdispVal, pObject);
  VariantClear(&src);
  EXPECT_FALSE(counts.bDestroyed);
  VariantClear(&dest);
  // The fake does not count its creation reference, so one counted AddRef is balanced by two
  // Releases.
  EXPECT_EQ(counts.nRelease, 2);
  EXPECT_TRUE(counts.bDestroyed);
}

TEST(VariantTest, UnknownCopyCounts) {
  ComCallCounts counts;
  VARIANT src = Typed(VT_UNKNOWN);
  // The object reaches IUnknown through both of its interfaces, so a direct conversion would be
  // ambiguous; going through IDispatch picks one.
  src.punkVal = static_cast<IDispatch*>(new CFakeCountedObject(&counts));
  VARIANT dest = Initialized();
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  VariantClear(&dest);
  VariantClear(&src);
  EXPECT_EQ(counts.nAddRef, 1);
  EXPECT_EQ(counts.nRelease, 2);
  EXPECT_TRUE(counts.bDestroyed);
}

TEST(VariantTest, ArrayOfBstrCopiesEveryElement) {
  VARIANT src = Typed(VT_ARRAY | VT_BSTR);
  src.parray = MakeIds({L"1", L"22", L"333"});
  VARIANT dest = Initialized();
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_ARRAY | VT_BSTR);
  EXPECT_NE(dest.parray, src.parray);
  VariantClear(&src);
  LONG i = 2;
  BSTR bstr = nullptr;
  ASSERT_EQ(SafeArrayGetElement(dest.parray, &i, &bstr), S_OK);
  EXPECT_STREQ(bstr, L"333");
  SysFreeString(bstr);
  VariantClear(&dest);
}

TEST(VariantTest, UnknownTypeIsRefused) {
  VARIANT var = Typed(VT_VARIANT | VT_BYREF);
  VARIANT dest = Initialized();
  EXPECT_EQ(VariantCopy(&dest, &var), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&var), DISP_E_BADVARTYPE);
  EXPECT_EQ(dest.vt, VT_EMPTY);
}

TEST(VariantTest, PlainValuesCopy) {
  VARIANT src = Typed(VT_DATE);
  src.date = 46378.4458;
  VARIANT dest = Initialized();
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(dest.date, 46378.4458);
  // Retagging without a clear is fine because a date owns nothing.
  src.vt = VT_BOOL;
  src.boolVal = VARIANT_TRUE;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.boolVal, -1);
}

}  // namespace
