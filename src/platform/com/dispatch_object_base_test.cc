/*
 * Two small classes built on the dispatch bases show what they inherit and what they can replace.
 * One takes the full automation base and can switch its error information off; the other takes
 * only the plain dispatch base and serves Invoke itself. Out values start out non-empty where the
 * test wants to see that a refused call clears them.
 */
#include "platform/com/dispatch_object_base.h"

#include <gtest/gtest.h>

namespace {

struct IWidget : IDispatch {
  virtual HRESULT Spin() = 0;
};
// Attaches the IID that __uuidof(IWidget) returns, which InterfaceSupportsErrorInfo compares
// against.
DECLARE_INTERFACE_UUID(IWidget, "5c0d9a7e-3f21-4b8e-9d64-0a1b2c3d4e50")

struct IGadget : IUnknown {
  virtual HRESULT Tick() = 0;
};
DECLARE_INTERFACE_UUID(IGadget, "5c0d9a7e-3f21-4b8e-9d64-0a1b2c3d4e51")

// An object that may be told to leave no error information, as the fakes can.
class CWidget final : public CComAutomationObjectBase<CWidget, IWidget, IGadget> {
 public:
  HRESULT Spin() override { return S_OK; }
  HRESULT Tick() override { return S_OK; }
  bool m_bLeavesErrorInfo = true;

 protected:
  // Replaces the base's constant true, so the answer can change during the object's life.
  bool LeavesErrorInfo() override { return m_bLeavesErrorInfo; }
};

// An event sink: serves Invoke itself, and no ISupportErrorInfo.
class CSink final : public CComDispatchObjectBase<CSink, IWidget> {
 public:
  HRESULT Spin() override { return S_OK; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    m_dispidLast = dispid;
    return S_OK;
  }
  // Starts at -1, so the 5 expected below can only come from Invoke.
  DISPID m_dispidLast = DISPID_UNKNOWN;
};

TEST(DispatchObjectBaseTest, LateBindingIsRefusedAndLeavesNoStaleOutValues) {
  CWidget* pWidget = new CWidget;
  IDispatch* pDispatch = static_cast<IWidget*>(pWidget);
  // The start value 7 shows that the refused call writes 0; a null pointer is accepted too, with
  // the same result.
  UINT ctinfo = 7;
  EXPECT_EQ(E_NOTIMPL, pDispatch->GetTypeInfoCount(&ctinfo));
  EXPECT_EQ(0u, ctinfo);
  EXPECT_EQ(E_NOTIMPL, pDispatch->GetTypeInfoCount(nullptr));
  // A non-null filler that is not called through; the refused call must replace it with null.
  ITypeInfo* pTypeInfo = reinterpret_cast<ITypeInfo*>(pWidget);
  EXPECT_EQ(E_NOTIMPL, pDispatch->GetTypeInfo(0, 0, &pTypeInfo));
  EXPECT_EQ(nullptr, pTypeInfo);
  DISPID dispid = 0;
  EXPECT_EQ(E_NOTIMPL, pDispatch->GetIDsOfNames(IID_NULL, nullptr, 0, 0, &dispid));
  EXPECT_EQ(E_NOTIMPL,
            pDispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
  pWidget->Release();

  CSink* pSink = new CSink;
  EXPECT_EQ(S_OK, static_cast<IWidget*>(pSink)->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, nullptr,
                                                       nullptr, nullptr, nullptr));
  EXPECT_EQ(5, pSink->m_dispidLast);
  // Non-null beforehand, so the check below shows that a failed query clears the pointer.
  void* pv = pSink;
  EXPECT_EQ(E_NOINTERFACE, pSink->QueryInterface(IID_ISupportErrorInfo, &pv));
  EXPECT_EQ(nullptr, pv);
  pSink->Release();
}

TEST(DispatchObjectBaseTest, ErrorInfoIsSupportedForTheMainInterfaceUnlessDenied) {
  CWidget* pWidget = new CWidget;
  ISupportErrorInfo* pSupport = nullptr;
  ASSERT_EQ(S_OK,
            pWidget->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&pSupport)));
  EXPECT_EQ(S_OK, pSupport->InterfaceSupportsErrorInfo(__uuidof(IWidget)));
  // The object implements IGadget, but as one of the Others, and only the main interface counts.
  EXPECT_EQ(S_FALSE, pSupport->InterfaceSupportsErrorInfo(__uuidof(IGadget)));
  // The IID must match exactly: IDispatch is refused although IWidget derives from it.
  EXPECT_EQ(S_FALSE, pSupport->InterfaceSupportsErrorInfo(IID_IDispatch));
  // Changed on the live object: the base asks LeavesErrorInfo on each call, so the same query now
  // gives S_FALSE.
  pWidget->m_bLeavesErrorInfo = false;
  EXPECT_EQ(S_FALSE, pSupport->InterfaceSupportsErrorInfo(__uuidof(IWidget)));
  pSupport->Release();
  pWidget->Release();
}

}  // namespace
