/*
 * Tests apartment counting, class registration and object creation. Tests that depend on the
 * initialisation count run their body on a fresh thread, because the count is kept per thread and
 * would otherwise carry over between tests. The fixture registers one class whose factory counts
 * its runs, and the fake object records its destruction in a ComCallCounts, so the tests can see
 * both whether a factory ran and whether the references were given back.
 */
#include "platform/com/objbase.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/error_info.h"
#include "platform/fake/fake_counted_object.h"

namespace {

constexpr CLSID kTestClsid = GuidFromLiteral("6a1f0c55-31d2-4e0b-9a77-3c1e2d0b5f01");

// Runs f on a thread of its own, whose apartment starts uninitialised.
template <class F>
void OnFreshThread(F f) {
  std::thread thread(f);
  // Waiting here keeps the locals and the fixture that f captures by reference alive while it
  // runs.
  thread.join();
}

// Registers the test class for the life of a test.
class ObjbaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ComRegisterClass(L"Zentar.TestObject", kTestClsid, [this](IUnknown** ppUnk) {
                // Lets a test show that a failed creation never reached the factory.
                ++m_nCreated;
                *ppUnk = static_cast<IDispatch*>(new CFakeCountedObject(&m_counts));
                return S_OK;
              }),
              S_OK);
  }
  // The result is ignored because a test may have unregistered the class itself.
  void TearDown() override { ComUnregisterClass(kTestClsid); }

  ComCallCounts m_counts;
  int m_nCreated = 0;
};

TEST(CoInitializeTest, CountsPerThread) {
  OnFreshThread([] {
    EXPECT_EQ(ComThreadInitCount(), 0u);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // The refused call leaves the count alone, so the check below expects 3 from four calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(ComThreadInitCount(), 3u);
    OnFreshThread([] { EXPECT_EQ(ComThreadInitCount(), 0u); });
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(ComThreadInitCount(), 1u);
    CoUninitialize();
    EXPECT_EQ(ComThreadInitCount(), 0u);
    CoUninitialize();  // unpaired: ignored
    EXPECT_EQ(ComThreadInitCount(), 0u);
    // The unpaired call above did not push the count below zero, so this counts as a first
    // initialisation again.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    int nReserved = 0;
    EXPECT_EQ(CoInitialize(&nReserved), E_INVALIDARG);
  });
}

TEST(CoInitializeTest, LastUninitializeDropsErrorInfo) {
  OnFreshThread([] {
    CoInitialize(nullptr);
    ComReportError(GUID_NULL, nullptr, L"left behind", E_FAIL);
    CoUninitialize();
    IErrorInfo* perrinfo = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &perrinfo), S_FALSE);
  });
}

TEST_F(ObjbaseTest, RegisteredProgIdCreates) {
  OnFreshThread([this] {
    CoInitialize(nullptr);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"Zentar.TestObject", &clsid), S_OK);
    EXPECT_EQ(clsid, kTestClsid);
    ASSERT_EQ(CLSIDFromProgID(L"zentar.testobject", &clsid), S_OK);  // ProgIDs ignore case
    IDispatch* pDispatch = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&pDispatch)),
              S_OK);
    ASSERT_NE(pDispatch, nullptr);
    EXPECT_EQ(m_nCreated, 1);
    // The factory's own reference was released inside CoCreateInstance, so this is the last one.
    pDispatch->Release();
    EXPECT_TRUE(m_counts.bDestroyed);  // the creation reference was given back
    CoUninitialize();
  });
}

TEST_F(ObjbaseTest, FailuresOfCreation) {
  OnFreshThread([this] {
    // Any non-null value will do: it is never used as an object and only shows that
    // CoCreateInstance clears the output before it fails.
    IUnknown* pUnknown = reinterpret_cast<IUnknown*>(this);
    void** ppv = reinterpret_cast<void**>(&pUnknown);
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, ppv), CO_E_NOTINITIALIZED);
    EXPECT_EQ(pUnknown, nullptr);
    EXPECT_EQ(m_nCreated, 0);

    CoInitialize(nullptr);
    CLSID clsid = kTestClsid;
    EXPECT_EQ(CLSIDFromProgID(L"Zentar.NotRegistered", &clsid), static_cast<HRESULT>(0x800401F3));
    EXPECT_EQ(CLSIDFromProgID(L"Zentar.TestObjec", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(L"", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), CO_E_CLASSSTRING);
    // None of the failed lookups wrote to the output.
    EXPECT_EQ(clsid, kTestClsid);

    constexpr CLSID kUnknown = GuidFromLiteral("6a1f0c55-31d2-4e0b-9a77-3c1e2d0b5fff");
    EXPECT_EQ(CoCreateInstance(kUnknown, nullptr, CLSCTX_ALL, IID_IUnknown, ppv),
              static_cast<HRESULT>(0x80040154));
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, 0, IID_IUnknown, ppv), E_INVALIDARG);
    IUnknown* pOuter = static_cast<IDispatch*>(new CFakeCountedObject(&m_counts));
    EXPECT_EQ(CoCreateInstance(kTestClsid, pOuter, CLSCTX_ALL, IID_IUnknown, ppv), CLASS_E_NOAGGREGATION);
    pOuter->Release();
    // Every failure so far was found before the factory was called.
    EXPECT_EQ(m_nCreated, 0);

    // The object lacks the interface: it is made, then given up again.
    constexpr IID kOtherIid = GuidFromLiteral("6a1f0c55-31d2-4e0b-9a77-3c1e2d0b5f02");
    ComCallCounts counts;
    // Registering the same CLSID again replaces the fixture's factory. The separate counts show
    // the fate of this one object, apart from pOuter, which reported to m_counts.
    ComRegisterClass(L"Zentar.TestObject", kTestClsid, [&counts](IUnknown** ppUnk) {
      *ppUnk = static_cast<IDispatch*>(new CFakeCountedObject(&counts));
      return S_OK;
    });
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_SERVER, kOtherIid, ppv), E_NOINTERFACE);
    EXPECT_EQ(pUnknown, nullptr);
    EXPECT_TRUE(counts.bDestroyed);

    // A factory's failure is the caller's result.
    ComRegisterClass(L"Zentar.TestObject", kTestClsid, [](IUnknown** ppUnk) {
      *ppUnk = nullptr;
      return static_cast<HRESULT>(0x800706BA);
    });
    // The local server context still runs the factory in process, so its failure comes back
    // unchanged.
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, ppv),
              static_cast<HRESULT>(0x800706BA));
    CoUninitialize();
  });
}

TEST_F(ObjbaseTest, UnregisteringRemovesTheClass) {
  OnFreshThread([] {
    CoInitialize(nullptr);
    IUnknown* pUnknown = nullptr;
    void** ppv = reinterpret_cast<void**>(&pUnknown);

    // Without its ProgID the class is still there by CLSID.
    EXPECT_EQ(ComUnregisterProgId(L"ZENTAR.TESTOBJECT"), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(L"Zentar.TestObject", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, ppv), S_OK);
    pUnknown->Release();

    EXPECT_EQ(ComUnregisterClass(kTestClsid), S_OK);
    // The second attempt finds nothing and says so, which is why TearDown can repeat the call.
    EXPECT_EQ(ComUnregisterClass(kTestClsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_ALL, IID_IUnknown, ppv), REGDB_E_CLASSNOTREG);
    CoUninitialize();
  });
}

TEST_F(ObjbaseTest, ProgIdNamesOneClass) {
  constexpr CLSID kSecond = GuidFromLiteral("6a1f0c55-31d2-4e0b-9a77-3c1e2d0b5f03");
  // Takes the ProgID over from kTestClsid, whose CLSID entry stays. The factory is never run here,
  // so it can simply fail.
  ASSERT_EQ(ComRegisterClass(L"Zentar.TestObject", kSecond,
                             [](IUnknown**) { return E_FAIL; }),
            S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(L"Zentar.TestObject", &clsid), S_OK);
  EXPECT_EQ(clsid, kSecond);
  ComClassFactory factory;
  EXPECT_EQ(ComFindClass(kTestClsid, &factory), S_OK);  // still there by CLSID
  // A class cannot be registered with an empty factory.
  EXPECT_EQ(ComRegisterClass(L"Zentar.Empty", kSecond, ComClassFactory()), E_INVALIDARG);
  // TearDown removes only kTestClsid, so this second class has to be removed here.
  ComUnregisterClass(kSecond);
}

TEST(OleRunTest, AnyObjectRuns) {
  ComCallCounts counts;
  IDispatch* pObject = new CFakeCountedObject(&counts);
  EXPECT_EQ(OleRun(pObject), S_OK);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
  pObject->Release();
}

}  // namespace
