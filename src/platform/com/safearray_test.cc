/*
 * Checks the BSTR vector calls from the outside: bounds, element copies, index checks, locking and
 * the element types accepted. A test that gets a vector also destroys it, and strings read out
 * with SafeArrayGetElement belong to the test, which frees them.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeArrayTest, BoundsFollowTheLowerBound) {
  struct Case {
    LONG lLbound;
    ULONG cElements;
    LONG lUbound;
  };
  // The expected upper bound is the lower bound plus the count minus one: -2 + 1 - 1 gives -2, and
  // the empty vector gives 0 + 0 - 1 = -1.
  for (const Case& c : {Case{0, 3, 2}, Case{1, 3, 3}, Case{-2, 1, -2}, Case{0, 0, -1}}) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, c.lLbound, c.cElements);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    LONG lLower = 99, lUpper = 99;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lLower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &lUpper), S_OK);
    EXPECT_EQ(lLower, c.lLbound);
    EXPECT_EQ(lUpper, c.lUbound);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &lUpper), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lLower), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
}

TEST(SafeArrayTest, ElementsAreCopiedInAndOut) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 1, 2);
  ASSERT_NE(psa, nullptr);
  LONG i = 1;
  BSTR bstrIn = SysAllocString(L"first");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, bstrIn), S_OK);
  bstrIn[0] = L'F';  // the array holds its own copy
  SysFreeString(bstrIn);

  BSTR bstrOut = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &bstrOut), S_OK);
  EXPECT_STREQ(bstrOut, L"first");
  BSTR bstrAgain = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &bstrAgain), S_OK);
  // Both strings are still allocated here, so different addresses show that each read made its own
  // copy.
  EXPECT_NE(bstrOut, bstrAgain);
  SysFreeString(bstrOut);
  SysFreeString(bstrAgain);

  // Replacing frees the old element (checked by the leak checker).
  BSTR bstrNew = SysAllocString(L"replaced");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, bstrNew), S_OK);
  SysFreeString(bstrNew);

  i = 2;
  // Starting from a non-null pointer shows that reading an unset element really writes nullptr.
  // The marker is a plain array and must not reach SysFreeString.
  wchar_t szMarker[] = L"x";
  BSTR bstrUnset = szMarker;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &bstrUnset), S_OK);
  EXPECT_EQ(bstrUnset, nullptr);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayTest, IndexOutsideTheBoundsIsRefused) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  BSTR bstr = SysAllocString(L"id");
  // The valid indexes are 0 and 1, so 2 is the first one past the end.
  for (LONG i : {-1, 2, 1000}) {
    EXPECT_EQ(SafeArrayPutElement(psa, &i, bstr), DISP_E_BADINDEX) << i;
    BSTR bstrOut = nullptr;
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &bstrOut), DISP_E_BADINDEX) << i;
  }
  SysFreeString(bstr);
  SafeArrayDestroy(psa);
}

TEST(SafeArrayTest, LockedArrayIsNotDestroyed) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
  void* pvData = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &pvData), S_OK);
  // The slot takes this BSTR itself, not a copy, so the array owns it and the test must not free
  // it.
  static_cast<BSTR*>(pvData)[0] = SysAllocString(L"in place");
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The single lock taken by the access is already given back, so one more unlock is an error.
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayTest, OnlyBstrVectorsAreMade) {
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 3), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 3), nullptr);
}

}  // namespace
