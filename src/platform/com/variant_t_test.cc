/*
 * Checks which type tag each _variant_t constructor picks and who owns the value after copies,
 * moves, Attach, Detach and GetAddress. Ownership of interfaces is read from the call counts of a
 * fake object, and ownership of arrays and strings from tags and pointers.
 */
#include "platform/com/variant_t.h"

#include <gtest/gtest.h>

#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "platform/fake/fake_counted_object.h"

namespace {

TEST(VariantTTest, ValueConstructorsSetTheType) {
  struct Case {
    _variant_t var;
    VARTYPE vt;
  };
  Case cases[] = {
      {_variant_t(), VT_EMPTY},
      {_variant_t(static_cast<long>(5)), VT_I4},
      {_variant_t(static_cast<LONG>(5)), VT_I4},
      {_variant_t(static_cast<ULONG>(5)), VT_UI4},
      {_variant_t(static_cast<unsigned long>(5)), VT_UI4},
      {_variant_t(static_cast<short>(5)), VT_I2},
      {_variant_t(true), VT_BOOL},
      {_variant_t(2.5), VT_R8},
      {_variant_t(46378.5, VT_DATE), VT_DATE},
      {_variant_t(L"text"), VT_BSTR},
      {_variant_t("text"), VT_BSTR},
      {_variant_t(_bstr_t(L"text")), VT_BSTR},
      {_variant_t(static_cast<long>(E_FAIL), VT_ERROR), VT_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.var.vt, c.vt);
  EXPECT_EQ(_variant_t(static_cast<LONG>(-7)).lVal, -7);
  EXPECT_EQ(_variant_t(static_cast<ULONG>(3)).ulVal, 3u);
  EXPECT_EQ(_variant_t(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(_variant_t(false).boolVal, VARIANT_FALSE);
  // The fraction .5 stands for noon, and it has to survive unrounded.
  EXPECT_DOUBLE_EQ(_variant_t(46378.5, VT_DATE).date, 46378.5);
  EXPECT_STREQ(_variant_t(L"text").bstrVal, L"text");
  EXPECT_THROW(_variant_t(1.0, VT_I4), _com_error);
}

TEST(VariantTTest, DispatchReferenceIsHeldAndGivenBack) {
  ComCallCounts counts;
  IDispatch* pObject = new CFakeCountedObject(&counts);
  {
    _variant_t var(pObject);
    EXPECT_EQ(var.vt, VT_DISPATCH);
    _variant_t copy(var);
    _variant_t assigned;
    assigned = copy;
    // One reference each for var, copy and assigned; the creation reference is not counted.
    EXPECT_EQ(counts.nAddRef, 3);
  }
  // The three destructors gave back their own references, so the creation reference still keeps
  // the object alive.
  EXPECT_EQ(counts.nRelease, 3);
  {
    _variant_t owner(pObject, false);  // takes over the creation reference
  }
  EXPECT_TRUE(counts.bDestroyed);
}

TEST(VariantTTest, AttachDetachAndOutParameter) {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_ARRAY | VT_BSTR;
  raw.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  _variant_t var;
  var.Attach(raw);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(var.vt, VT_ARRAY | VT_BSTR);
  _variant_t copy(var);
  EXPECT_NE(copy.parray, var.parray);
  VARIANT detached = var.Detach();
  EXPECT_EQ(var.vt, VT_EMPTY);
  // The detached value is a plain VARIANT, so nothing else would free its array.
  VariantClear(&detached);

  // This frees the array copied from var before the pointer is handed out.
  VARIANT* pOut = copy.GetAddress();
  EXPECT_EQ(pOut->vt, VT_EMPTY);
  pOut->vt = VT_BSTR;
  pOut->bstrVal = SysAllocString(L"freed by the destructor");
  _variant_t moved(std::move(copy));
  // Reading the moved-from object is well defined here, because the move constructor resets it to
  // VT_EMPTY.
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_STREQ(moved.bstrVal, L"freed by the destructor");
}

}  // namespace
