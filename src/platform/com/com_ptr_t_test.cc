/*
 * Reference counting is checked by numbers: fakes record AddRef, Release and destruction in a
 * ComCallCounts, and Held gives the balance after each step of a smart pointer's life. The counts
 * live outside the fake, so they can still be read after it is destroyed. The later tests go on to
 * interface conversion and creation by class, where a lambda registered under kPtrTestClsid makes
 * the fakes. Those tests have to unregister it before they end, because the lambda refers to their
 * local counts.
 */
#include "platform/com/com_ptr_t.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/com/comdef.h"
#include "platform/fake/fake_counted_object.h"

namespace {

constexpr CLSID kPtrTestClsid = GuidFromLiteral("9b0c1d2e-3f40-4a5b-8c6d-7e8f90a1b2c3");

// Balance of references taken through the smart pointer: AddRef - Release,
// not counting the creation reference.
int Held(const ComCallCounts& counts) { return counts.nAddRef - counts.nRelease; }

TEST(ComPtrTest, ConstructionFromRawPointer) {
  ComCallCounts counts;
  IDispatch* pRaw = new CFakeCountedObject(&counts);
  {
    IDispatchPtr sip(pRaw);  // a reference of its own
    EXPECT_EQ(Held(counts), 1);
    EXPECT_EQ(sip.GetInterfacePtr(), pRaw);
    // The copy takes its own reference (1 to 2), while the move below hands that reference on, so
    // the balance stays at 2 and the source is empty.
    IDispatchPtr sipCopy(sip);
    EXPECT_EQ(Held(counts), 2);
    IDispatchPtr sipMoved(std::move(sipCopy));
    EXPECT_EQ(Held(counts), 2);
    EXPECT_FALSE(sipCopy);
    EXPECT_TRUE(sipMoved == sip);
  }
  EXPECT_EQ(Held(counts), 0);
  // A balance of 0 does not mean destroyed: the creation reference still belongs to pRaw, and the
  // next pointer takes it over.
  EXPECT_FALSE(counts.bDestroyed);
  IDispatchPtr sipOwner(pRaw, false);  // takes over the creation reference
  EXPECT_EQ(Held(counts), 0);
  sipOwner = nullptr;
  EXPECT_TRUE(counts.bDestroyed);
}

TEST(ComPtrTest, AssignmentReleasesTheOldObject) {
  ComCallCounts countsA, countsB;
  IDispatchPtr sipA(new CFakeCountedObject(&countsA), false);
  IDispatchPtr sipB(new CFakeCountedObject(&countsB), false);
  // The only reference to the first object goes, which destroys it; the second object now has two
  // owners, its creation reference plus one.
  sipA = sipB;
  EXPECT_TRUE(countsA.bDestroyed);
  EXPECT_EQ(Held(countsB), 1);
  sipA = sipA;  // self-assignment keeps the reference
  EXPECT_EQ(Held(countsB), 1);
  // sipA now holds the last reference, so the object outlives the pointer that first owned it.
  sipB.Release();
  sipB.Release();  // empty: nothing happens
  EXPECT_FALSE(countsB.bDestroyed);
  // Detach gives the reference to pRaw without a Release, and Attach takes it back without an
  // AddRef, so the balance is still 0 afterwards.
  IDispatch* pRaw = sipA.Detach();
  EXPECT_FALSE(sipA);
  EXPECT_FALSE(countsB.bDestroyed);
  sipA.Attach(pRaw);
  EXPECT_EQ(Held(countsB), 0);
  sipA.Attach(nullptr);
  EXPECT_TRUE(countsB.bDestroyed);
}

TEST(ComPtrTest, AddressOfReleasesForOutParameter) {
  ComCallCounts counts;
  IDispatchPtr sip(new CFakeCountedObject(&counts), false);
  // Taking the address empties the pointer first. Otherwise a callee writing through pp would
  // overwrite the held pointer and its reference would be lost.
  IDispatch** pp = &sip;
  EXPECT_TRUE(counts.bDestroyed);
  EXPECT_EQ(*pp, nullptr);
  ComCallCounts countsNew;
  *pp = new CFakeCountedObject(&countsNew);
  // The object written through pp belongs to sip with its creation reference, so clearing sip
  // destroys it.
  EXPECT_TRUE(sip);
  sip = nullptr;
  EXPECT_TRUE(countsNew.bDestroyed);
}

TEST(ComPtrTest, ArrowOnEmptyPointerRaisesEPointer) {
  IDispatchPtr sip;
  EXPECT_FALSE(sip);
  EXPECT_TRUE(!sip);
  EXPECT_TRUE(sip == nullptr);
  // Caught by hand because the error code and error info are checked too, which EXPECT_THROW
  // cannot do.
  try {
    UINT n = 0;
    sip->GetTypeInfoCount(&n);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
  }
  EXPECT_THROW(*sip, _com_error);
  // Unlike Release, which does nothing on an empty pointer, an explicit AddRef raises.
  EXPECT_THROW(sip.AddRef(), _com_error);
}

TEST(ComPtrTest, ConversionBetweenInterfaces) {
  ComCallCounts counts;
  IDispatchPtr sipDispatch(new CFakeCountedObject(&counts), false);
  {
    IUnknownPtr sipUnknown(sipDispatch);  // base interface: shared
    EXPECT_EQ(Held(counts), 1);
    ISupportErrorInfoPtr sipSupport(sipUnknown);  // by QueryInterface
    EXPECT_TRUE(sipSupport);
    EXPECT_EQ(Held(counts), 2);
    IConnectionPointPtr sipNone(sipUnknown);  // not supported: empty
    EXPECT_FALSE(sipNone);
    EXPECT_EQ(Held(counts), 2);
    // A non-null start value that is not called through; it shows that the failed query overwrites
    // the pointer with null.
    IErrorInfo* pInfo = reinterpret_cast<IErrorInfo*>(&counts);
    EXPECT_EQ(sipDispatch.QueryInterface(IID_IErrorInfo, pInfo), E_NOINTERFACE);
    EXPECT_EQ(pInfo, nullptr);
    ISupportErrorInfo* pSupport = nullptr;
    EXPECT_EQ(sipDispatch.QueryInterface(IID_ISupportErrorInfo, &pSupport), S_OK);
    // The raw pointer received a counted reference, which has to be given back by hand for the
    // balance to return to 0.
    pSupport->Release();
  }
  EXPECT_EQ(Held(counts), 0);
  IDispatchPtr sipEmpty;
  IUnknown* pUnknown = nullptr;
  // An empty pointer reports this by return value and does not throw, unlike the arrow operator.
  EXPECT_EQ(sipEmpty.QueryInterface(IID_IUnknown, pUnknown), E_POINTER);
}

const IID& SupportErrorInfoIid() { return IID_ISupportErrorInfo; }

TEST(ComPtrTest, TypeAsksForTheIidItWasDeclaredWith) {
  // An IUnknown pointer type declared with another IID holds that interface.
  typedef _com_ptr_t<_com_IIID<IUnknown, &SupportErrorInfoIid>> CSupportAsUnknownPtr;
  ComCallCounts counts;
  IDispatchPtr sipDispatch(new CFakeCountedObject(&counts), false);
  ISupportErrorInfo* pSupport = nullptr;
  ASSERT_EQ(sipDispatch.QueryInterface(IID_ISupportErrorInfo, &pSupport), S_OK);
  {
    CSupportAsUnknownPtr sip(sipDispatch);
    // The fake has a separate IUnknown base for each interface, so the two addresses differ
    // although the object is the same. This shows which interface the pointer holds.
    EXPECT_EQ(sip.GetInterfacePtr(), static_cast<IUnknown*>(pSupport));
    EXPECT_NE(sip.GetInterfacePtr(), static_cast<IUnknown*>(sipDispatch.GetInterfacePtr()));
    EXPECT_TRUE(IsEqualIID(CSupportAsUnknownPtr::GetIID(), IID_ISupportErrorInfo));
  }
  pSupport->Release();
  EXPECT_EQ(Held(counts), 0);

  ComRegisterClass(L"Zentar.PtrTest", kPtrTestClsid, [&counts](IUnknown** ppUnk) {
    *ppUnk = static_cast<IDispatch*>(new CFakeCountedObject(&counts));
    return S_OK;
  });
  CoInitialize(nullptr);
  CSupportAsUnknownPtr sipCreated;
  ASSERT_EQ(sipCreated.CreateInstance(kPtrTestClsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  // The stored pointer is the ISupportErrorInfo one typed as IUnknown, so the cast only restores
  // its type. With the pointer of another interface the call would go through the wrong vtable.
  ISupportErrorInfo* pCreated = reinterpret_cast<ISupportErrorInfo*>(sipCreated.GetInterfacePtr());
  EXPECT_EQ(pCreated->InterfaceSupportsErrorInfo(GUID_NULL), S_OK);
  // Releases the object while counts and the COM initialization still exist.
  sipCreated = nullptr;
  ComUnregisterClass(kPtrTestClsid);
  CoUninitialize();
}

TEST(ComPtrTest, CreateInstanceByProgIdAndClsid) {
  ComCallCounts counts;
  ComRegisterClass(L"Zentar.PtrTest", kPtrTestClsid, [&counts](IUnknown** ppUnk) {
    *ppUnk = static_cast<IDispatch*>(new CFakeCountedObject(&counts));
    return S_OK;
  });
  CoInitialize(nullptr);
  IDispatchPtr sip;
  EXPECT_EQ(sip.CreateInstance("Zentar.PtrTest"), S_OK);
  EXPECT_TRUE(sip);
  // A string in braces is read as a CLSID, in either letter case. The pointer is still full here,
  // so the new object replaces the first, which is released.
  EXPECT_EQ(sip.CreateInstance(L"{9B0C1D2E-3F40-4A5B-8C6D-7E8F90A1B2C3}", nullptr, CLSCTX_INPROC_SERVER), S_OK);
  EXPECT_EQ(sip.CreateInstance(kPtrTestClsid, nullptr, CLSCTX_SERVER), S_OK);
  sip = nullptr;
  // Three objects were made; each got back its creation reference and every
  // reference taken on the way (the IUnknown of an out-of-process creation too).
  EXPECT_EQ(counts.nRelease - counts.nAddRef, 3);
  EXPECT_TRUE(counts.bDestroyed);

  EXPECT_EQ(sip.CreateInstance("Zentar.NotThere"), CO_E_CLASSSTRING);
  // The last group has 11 hex digits where 12 are needed, so the text is no CLSID. It fails with
  // the same code as the unknown name above.
  EXPECT_EQ(sip.CreateInstance(L"{9B0C1D2E-3F40-4A5B-8C6D-7E8F90A1B2C}"), CO_E_CLASSSTRING);
  ComUnregisterClass(kPtrTestClsid);
  // A well-formed CLSID without a registration gets a different code from an unreadable string.
  EXPECT_EQ(sip.CreateInstance(kPtrTestClsid), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(sip);
  CoUninitialize();
}

}  // namespace
