/*
 * Checks the QueryInterface, identity and reference counting that CComObjectBase supplies, using a
 * small object with two listed interfaces and one answered by hand. Each query adds a reference
 * that the test must release, and the object reports its own destruction through a flag, so the
 * final counts show whether the queries balanced. A second test checks the interface ids that
 * __uuidof gives.
 */
#include "platform/com/unknwn.h"

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace {

// Deriving from IDispatch is what lets CTestObject answer IID_IDispatch although its interface
// list names only ITestEvents.
struct ITestEvents : IDispatch {
  virtual HRESULT Ping() = 0;
};
DECLARE_INTERFACE_UUID(ITestEvents, "8f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0")

struct ITearOff : IUnknown {};
DECLARE_INTERFACE_UUID(ITearOff, "8f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f1")

class CTestObject final : public CComObjectBase<CTestObject, ITestEvents, ISupportErrorInfo> {
 public:
  explicit CTestObject(bool* pbDestroyed) : m_pbDestroyed(pbDestroyed) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
  HRESULT Ping() override { return S_OK; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

  // ITearOff is answered by hand, with the object's own identity.
  bool QueryOtherInterface(REFIID riid, void** ppv) {
    // The base class asks here only after its listed interfaces and IDispatch have failed to
    // match. This member must stay public: the base detects it with a requires expression, and an
    // inaccessible one would simply count as absent.
    if (!IsEqualIID(riid, __uuidof(ITearOff))) return false;
    AddRef();
    *ppv = GetUnknown();
    return true;
  }

 private:
  // Runs from the last Release. The flag belongs to the test and must outlive the object.
  ~CTestObject() override { *m_pbDestroyed = true; }
  bool* m_pbDestroyed;
};

TEST(ComObjectBaseTest, QueryInterfaceAnswersItsInterfacesWithOneIdentity) {
  bool bDestroyed = false;
  CTestObject* pObject = new CTestObject(&bDestroyed);
  IUnknown* pIdentity = pObject->GetUnknown();

  const IID* answered[] = {&IID_IUnknown, &IID_IDispatch, &__uuidof(ITestEvents), &IID_ISupportErrorInfo,
                           &__uuidof(ITearOff)};
  for (const IID* piid : answered) {
    void* pv = nullptr;
    ASSERT_EQ(pObject->QueryInterface(*piid, &pv), S_OK) << GuidToString(*piid).size();
    IUnknown* pAsked = static_cast<IUnknown*>(pv);
    // The pointer was stored as ISupportErrorInfo*, so it is cast back to that type before it is
    // converted to its IUnknown base.
    if (IsEqualIID(*piid, IID_ISupportErrorInfo)) pAsked = static_cast<ISupportErrorInfo*>(pv);
    IUnknown* pBack = nullptr;
    // The object contains one IUnknown base per listed interface, so raw pointers may differ; only
    // the answer to IID_IUnknown can be compared as identity.
    ASSERT_EQ(pAsked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)), S_OK);
    EXPECT_EQ(pBack, pIdentity);
    pBack->Release();
    pAsked->Release();
  }
  // A non-null start value shows that a failed query resets the pointer.
  void* pv = pObject;
  EXPECT_EQ(pObject->QueryInterface(IID_IErrorInfo, &pv), E_NOINTERFACE);
  EXPECT_EQ(pv, nullptr);
  EXPECT_EQ(pObject->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Each pass of the loop took two references and released two, so only the creator's is left and
  // this call gives 2.
  EXPECT_EQ(pObject->AddRef(), 2u);
  EXPECT_EQ(pObject->Release(), 1u);
  EXPECT_FALSE(bDestroyed);
  EXPECT_EQ(pObject->Release(), 0u);
  EXPECT_TRUE(bDestroyed);
}

TEST(ComObjectBaseTest, UuidOfFindsTheDeclaredIid) {
  EXPECT_EQ(__uuidof(ITestEvents), GuidFromLiteral("8f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"));
  EXPECT_EQ(__uuidof(IDispatch), IID_IDispatch);
  EXPECT_EQ(__uuidof(IUnknown), IID_IUnknown);
  EXPECT_EQ(__uuidof(const ITearOff), __uuidof(ITearOff));
  // The table of ids above stores such addresses, which needs __uuidof to name one lasting object.
  EXPECT_EQ(&__uuidof(ITestEvents), &__uuidof(ITestEvents));
}

}  // namespace
