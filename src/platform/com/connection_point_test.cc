/*
 * A small event source and two kinds of sink take a connection point through advising, firing and
 * unadvising. Counted fakes show how often a sink was called and when its last reference went.
 * Ownership runs one way: the source holds the point and the point holds the sinks, while the
 * pointers back are plain. The order of the Release calls at the end of a test therefore decides
 * what is destroyed when.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_counted_object.h"

namespace {

constexpr IID kEventsIid = GuidFromLiteral("2e037b27-cf8a-4abd-b1e0-5704943bea6f");

// An event source holding one connection point.
class CFakeSource final : public CComObjectBase<CFakeSource, IConnectionPointContainer> {
 public:
  // The point starts with one reference, which the source keeps until its destructor.
  CFakeSource() : m_pPoint(new CComConnectionPoint(this, kEventsIid)) {}

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    *ppCP = nullptr;
    if (!IsEqualIID(riid, kEventsIid)) return CONNECT_E_NOCONNECTION;
    m_pPoint->AddRef();
    *ppCP = m_pPoint;
    return S_OK;
  }
  // Borrowed: no AddRef, so the caller must not release it and must keep the source alive.
  CComConnectionPoint* Point() { return m_pPoint; }

 private:
  ~CFakeSource() override { m_pPoint->Release(); }

  CComConnectionPoint* m_pPoint;
};

// A sink that unadvises itself from inside its first event.
class CSelfRemovingSink final : public CComObjectBase<CSelfRemovingSink, IDispatch> {
 public:
  // The pointer is not counted, since the point already holds a reference to the sink and the two
  // would keep each other alive.
  CSelfRemovingSink(IConnectionPoint* pPoint) : m_pPoint(pPoint) {}
  // Advise writes the cookie straight into this field, so it is in place before the first event.
  DWORD m_dwCookie = 0;
  int m_nEvents = 0;

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++m_nEvents;
    // This drops the list's reference while Invoke is still running; the one FireInvoke took keeps
    // the sink alive until it returns.
    m_pPoint->Unadvise(m_dwCookie);
    return S_OK;
  }

 private:
  IConnectionPoint* m_pPoint;
};

TEST(ConnectionPointTest, AdviseFireUnadvise) {
  CFakeSource* pSource = new CFakeSource;
  IConnectionPoint* pPoint = nullptr;
  ASSERT_EQ(pSource->FindConnectionPoint(kEventsIid, &pPoint), S_OK);
  IID iid{};
  EXPECT_EQ(pPoint->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kEventsIid);
  IConnectionPointContainer* pContainer = nullptr;
  EXPECT_EQ(pPoint->GetConnectionPointContainer(&pContainer), S_OK);
  EXPECT_EQ(pContainer, static_cast<IConnectionPointContainer*>(pSource));
  // Gives back the reference that GetConnectionPointContainer added; otherwise the source would
  // survive its final Release below.
  pContainer->Release();

  ComCallCounts countsA, countsB;
  IDispatch* pSinkA = new CFakeCountedObject(&countsA);
  IDispatch* pSinkB = new CFakeCountedObject(&countsB);
  DWORD dwCookieA = 0, dwCookieB = 0;
  ASSERT_EQ(pPoint->Advise(pSinkA, &dwCookieA), S_OK);
  ASSERT_EQ(pPoint->Advise(pSinkB, &dwCookieB), S_OK);
  EXPECT_NE(dwCookieA, dwCookieB);
  EXPECT_EQ(pSource->Point()->GetConnectionCount(), 2u);

  EXPECT_EQ(pSource->Point()->FireInvoke(5, nullptr), S_OK);
  EXPECT_EQ(countsA.nInvoke, 1);
  EXPECT_EQ(countsB.dispidLast, 5);

  EXPECT_EQ(pPoint->Unadvise(dwCookieA), S_OK);
  EXPECT_EQ(pPoint->Unadvise(dwCookieA), CONNECT_E_NOCONNECTION);
  // The cookies handed out here are 1 and 2, so this value names no connection.
  EXPECT_EQ(pPoint->Unadvise(0xFEFEFEFE), CONNECT_E_NOCONNECTION);
  pSource->Point()->FireInvoke(6, nullptr);
  EXPECT_EQ(countsA.nInvoke, 1);
  EXPECT_EQ(countsB.nInvoke, 2);

  // Unadvise already dropped the list's reference to this sink, so the creation reference is its
  // last.
  pSinkA->Release();
  EXPECT_TRUE(countsA.bDestroyed);
  pSinkB->Release();
  EXPECT_FALSE(countsB.bDestroyed);  // still advised
  // Has to be given back before the source goes: a remaining reference would keep the point, and
  // with it the second sink, alive.
  pPoint->Release();
  pSource->Release();  // the source's end releases its sinks
  EXPECT_TRUE(countsB.bDestroyed);
}

TEST(ConnectionPointTest, SinkMayUnadviseInsideItsEvent) {
  CFakeSource* pSource = new CFakeSource;
  CSelfRemovingSink* pSink = new CSelfRemovingSink(pSource->Point());
  ASSERT_EQ(pSource->Point()->Advise(static_cast<IDispatch*>(pSink), &pSink->m_dwCookie), S_OK);
  EXPECT_EQ(pSource->Point()->FireInvoke(1, nullptr), S_OK);
  // The list is empty by now, so nothing is called and the result is still S_OK.
  EXPECT_EQ(pSource->Point()->FireInvoke(1, nullptr), S_OK);
  // The sink can still be read after removing itself because the test holds its creation
  // reference.
  EXPECT_EQ(pSink->m_nEvents, 1);
  EXPECT_EQ(pSource->Point()->GetConnectionCount(), 0u);
  pSink->Release();
  pSource->Release();
}

TEST(ConnectionPointTest, SinkWithoutDispatchIsRefused) {
  CFakeSource* pSource = new CFakeSource;
  // A source serves neither the event interface nor IDispatch, so both queries in Advise fail.
  CFakeSource* pNotASink = new CFakeSource;
  // Starts at 1 so that the 0 below proves that Advise clears it on failure.
  DWORD dwCookie = 1;
  EXPECT_EQ(pSource->Point()->Advise(static_cast<IConnectionPointContainer*>(pNotASink), &dwCookie),
            CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(dwCookie, 0u);
  IConnectionPoint* pPoint = reinterpret_cast<IConnectionPoint*>(pSource);
  EXPECT_EQ(pSource->FindConnectionPoint(IID_IDispatch, &pPoint), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(pPoint, nullptr);
  pNotASink->Release();
  pSource->Release();
}

}  // namespace
