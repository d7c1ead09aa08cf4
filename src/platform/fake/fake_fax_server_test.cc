// Events the fake posts: delivered by the thread's message loop, one per
// message, to the servers that listened when they were posted.
#include "platform/fake/fake_fax_server.h"

#include <gtest/gtest.h>

#include "fax_event_recorder.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fake/fake_tick_clock.h"
#include "platform/win32/error.h"
#include "platform/win32/message_queue.h"

namespace {

class FakeFaxServerEventsTest : public ::testing::Test {
 protected:
  // The order matters: releasing the server runs its destructor, which unadvises the sink, and
  // only then are the test's own sink reference and the live object count settled.
  void TearDown() override {
    m_sipServer = nullptr;
    m_pSink->Release();
    EXPECT_EQ(0, m_fake.LiveObjects());
  }

  // Connect must precede ListenToServerEvents, which fails without a connection. The cookie is not
  // kept, because the server's destructor unadvises the sink. A failed ASSERT here leaves only
  // this helper, not the test that called it.
  void Listen(LONG lClasses) {
    m_sipServer = m_fake.NewServer();
    m_sipServer->Connect(L"");
    IConnectionPointContainerPtr sipContainer(m_sipServer);
    IConnectionPointPtr sipPoint;
    ASSERT_EQ(S_OK, sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint));
    DWORD dwCookie = 0;
    ASSERT_EQ(S_OK, sipPoint->Advise(m_pSink->GetUnknown(), &dwCookie));
    m_sipServer->ListenToServerEvents(static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(lClasses));
  }

  CFakeTickClock m_clock;
  CFakeFaxService m_fake;
  CRecordingSink* m_pSink = new CRecordingSink;
  IFaxServerPtr m_sipServer;
};

TEST_F(FakeFaxServerEventsTest, PostedEventsComeOneMessageEach) {
  Listen(fsetOUT_QUEUE);
  CFakeFaxJobStatusData status;
  status.Status = fjsRETRYING;
  status.ExtendedStatusCode = fjesBUSY;
  status.CurrentPage = 2;
  // The result counts servers, not sinks. With only fsetOUT_QUEUE in the mask, the three posts
  // give 1, 0 and 1, so two messages are due below.
  EXPECT_EQ(1, m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, L"a1", &status));
  EXPECT_EQ(0, m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, L"b1")) << "not listened for";
  EXPECT_EQ(1, m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, L"a1"));
  EXPECT_TRUE(m_pSink->Events().empty()) << "nothing arrives before the loop runs";

  MSG msg;
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_COMCALL), msg.message);
  DispatchMessage(&msg);
  ASSERT_EQ(1u, m_pSink->Events().size());
  const CEventRecord& changed = m_pSink->Events()[0];
  EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, changed.dispid);
  EXPECT_EQ(L"a1", changed.strJobId);
  EXPECT_EQ(fjsRETRYING, changed.lStatus);
  EXPECT_EQ(fjesBUSY, changed.lExtendedStatusCode);
  EXPECT_EQ(2, changed.lCurrentPage);
  EXPECT_EQ(static_cast<IDispatch*>(m_sipServer.GetInterfacePtr()), changed.pServer);
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  DispatchMessage(&msg);
  ASSERT_EQ(2u, m_pSink->Events().size());
  EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, m_pSink->Events()[1].dispid);
  // Two events were queued and two dispatched, so the server has nothing left to offer the loop.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(FakeFaxServerEventsTest, DisconnectDropsWhatWasPosted) {
  Listen(fsetIN_QUEUE | fsetOUT_QUEUE);
  EXPECT_EQ(1, m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, L"b1"));
  // Closing the connection clears the queue, so b1 is lost; b2 is then refused because the server
  // is no longer connected.
  m_sipServer->Disconnect();
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(0, m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, L"b2"));
  EXPECT_TRUE(m_pSink->Events().empty());
}

TEST_F(FakeFaxServerEventsTest, BrokenConnectionFailsTheLoopAfterItsEvents) {
  Listen(fsetIN_QUEUE);
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, L"b1");
  // The break leaves the queue alone, so b1 still arrives before the failure shows.
  m_fake.BreakConnections(RPC_S_SERVER_UNAVAILABLE_HR, L"The fax service went away.");
  MSG msg;
  ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0));
  DispatchMessage(&msg);
  EXPECT_EQ(1u, m_pSink->Events().size());
  EXPECT_EQ(-1, GetMessage(&msg, nullptr, 0, 0));
  // 1722 is 0x6BA, the low 16 bits of the HRESULT 0x800706BA.
  EXPECT_EQ(1722u, GetLastError());
  m_sipServer->Disconnect();
  // Gives GetMessage something to return, as it would otherwise wait. WM_QUIT makes it return
  // FALSE, where a break still in force would give -1.
  PostQuitMessage(0);
  EXPECT_EQ(FALSE, GetMessage(&msg, nullptr, 0, 0)) << "a disconnected server fails nothing";
}

}  // namespace
