#include "events/fax_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fake/fake_tick_clock.h"
#include "platform/win32/message_queue.h"
#include "support/exception.h"

namespace {

// A sink whose handlers note how they were called, and may fail.
class CNotingEvents : public CFaxEvents {
 public:
  // The base destructor may throw, but the fixture holds this class as a member and derives from
  // testing::Test, whose destructor may not. Without noexcept here the fixture's own destructor
  // would be looser than the one it overrides and would not compile.
  ~CNotingEvents() noexcept override = default;

  // The leading digit tells the six handlers apart in the record.
  void OnIncomingJobAdded(IFaxServer* pServer, BSTR bstrJobId) override { Note("1", pServer, bstrJobId); }
  void OnIncomingJobRemoved(IFaxServer* pServer, BSTR bstrJobId) override { Note("2", pServer, bstrJobId); }
  void OnIncomingJobChanged(IFaxServer* pServer, BSTR bstrJobId, IFaxJobStatus* pStatus) override {
    Note("3", pServer, bstrJobId, pStatus);
  }
  void OnOutgoingJobAdded(IFaxServer* pServer, BSTR bstrJobId) override { Note("4", pServer, bstrJobId); }
  void OnOutgoingJobRemoved(IFaxServer* pServer, BSTR bstrJobId) override {
    Note("5", pServer, bstrJobId);
    // Thrown as a pointer, so whoever finally catches it must delete it. The call is noted first
    // and thus appears in the record even though it fails.
    if (m_bFail) throw new CException(L"removal failed");
  }
  void OnOutgoingJobChanged(IFaxServer* pServer, BSTR bstrJobId, IFaxJobStatus* pStatus) override {
    Note("6", pServer, bstrJobId, pStatus);
  }

  // Makes the protected cookie visible to the tests.
  bool IsAdvised() const { return m_dwCookie != kNotAdvised; }

  std::vector<std::string> m_calls;
  bool m_bFail = false;

 private:
  // Builds entries such as "6 server o1 status 64"; the status part appears only when a status was
  // passed.
  void Note(const char* szDispid, IFaxServer* pServer, BSTR bstrJobId, IFaxJobStatus* pStatus = nullptr) {
    std::string strCall = std::string(szDispid) + " " + (pServer != nullptr ? "server " : "no server ");
    // Narrows character by character, which is enough for the plain ASCII IDs used here; a null ID
    // adds nothing.
    for (const wchar_t* p = bstrJobId; p != nullptr && *p != L'\0'; ++p) strCall += static_cast<char>(*p);
    if (pStatus != nullptr) strCall += " status " + std::to_string(pStatus->GetStatus());
    m_calls.push_back(strCall);
  }
};

class FaxEventsTest : public ::testing::Test {
 protected:
  // Invoke with the arguments given first to last.
  HRESULT Invoke(DISPID dispid, std::vector<VARIANT> args, std::vector<DISPID> named = {}) {
    std::vector<VARIANT> rgvarg(args.rbegin(), args.rend());
    DISPPARAMS params = {rgvarg.data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(rgvarg.size()),
                         static_cast<UINT>(named.size())};
    return m_events.Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &m_uArgErr);
  }
  // Borrowed arguments, as a caller passes them.
  static VARIANT Argument(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
  }
  static VARIANT Dispatch(IDispatch* p) {
    VARIANT v = Argument(VT_DISPATCH);
    v.pdispVal = p;
    return v;
  }
  static VARIANT Text(BSTR bstr) {
    VARIANT v = Argument(VT_BSTR);
    v.bstrVal = bstr;
    return v;
  }

  // Members are destroyed in reverse order, so m_events disconnects while the clock, the fake and
  // its registration still exist. Keep it declared after them.
  CFakeTickClock m_clock;
  CFakeFaxService m_fake;
  CFakeFaxRegistration m_registration{m_fake};
  CNotingEvents m_events;
  // 99 is no argument index, so a value written by Invoke can be told from an untouched one.
  UINT m_uArgErr = 99;
};

TEST_F(FaxEventsTest, AnswersAsItsOwnDispatchInterface) {
  void* pv = nullptr;
  for (const IID& iid : {IID_IUnknown, IID_IDispatch, __uuidof(IFaxServerNotify)}) {
    // Reset on each pass, so a pointer left from the previous IID can't satisfy the check.
    pv = nullptr;
    EXPECT_EQ(S_OK, m_events.QueryInterface(iid, &pv));
    EXPECT_EQ(static_cast<IFaxServerNotify*>(&m_events), pv);
  }
  // pv still holds the sink from the loop, so the null check below proves that a refusal clears
  // it.
  EXPECT_EQ(E_NOINTERFACE, m_events.QueryInterface(__uuidof(IFaxServer), &pv));
  EXPECT_EQ(nullptr, pv);
  EXPECT_EQ(E_POINTER, m_events.QueryInterface(IID_IDispatch, nullptr));
  EXPECT_EQ(1u, m_events.AddRef());
  EXPECT_EQ(1u, m_events.Release());
  EXPECT_EQ(1u, m_events.Release()) << "nothing is counted";
  UINT nCount = 0;
  EXPECT_EQ(E_NOTIMPL, m_events.GetTypeInfoCount(&nCount));
  EXPECT_EQ(E_NOTIMPL, m_events.GetTypeInfo(0, 0, nullptr));
  EXPECT_EQ(E_NOTIMPL, m_events.GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr));
}

TEST_F(FaxEventsTest, ConnectsAServerOfItsOwnForTheQueueEvents) {
  m_events.ConnectServerEvents();
  // The order is part of the check: the server is connected before the sink is advised, and the
  // sink is advised before events are asked for.
  EXPECT_EQ((std::vector<std::string>{"FaxServer.CreateInstance", "IFaxServer.Connect",
                                      "IConnectionPointContainer.FindConnectionPoint", "IConnectionPoint.Advise",
                                      "IFaxServer.ListenToServerEvents"}),
            m_fake.CallNames());
  EXPECT_EQ(L"3", m_fake.Calls().back().strArgument) << "incoming and outgoing queue";
  EXPECT_EQ(1, m_fake.ConnectedServers());
  EXPECT_EQ(1, m_fake.AdvisedSinks());
  EXPECT_EQ(100u, m_clock.WaitedMs()) << "the pause after asking for the events";

  // The stored server pointer makes the second call return at once.
  m_events.ConnectServerEvents();
  EXPECT_EQ(1, m_fake.ServersCreated()) << "connected once";

  m_events.DisconnectServerEvents();
  // The first call has reset the cookie and the pointer, so this one finds nothing to do and
  // Unadvise is counted once.
  m_events.DisconnectServerEvents();
  EXPECT_EQ(1, m_fake.CountCalls("IConnectionPoint.Unadvise"));
  EXPECT_EQ(0, m_fake.AdvisedSinks());
  EXPECT_EQ(0, m_fake.CountCalls("IFaxServer.Disconnect")) << "the source is released, not disconnected";
  EXPECT_EQ(0, m_fake.LiveObjects());
}

TEST_F(FaxEventsTest, FailingStepsAreRaisedAndLeaveNothingConnected) {
  struct Case {
    const char* szMember;
    HRESULT hr;
  } cases[] = {
      {"FaxServer.CreateInstance", REGDB_E_CLASSNOTREG},
      {"IFaxServer.Connect", RPC_S_SERVER_UNAVAILABLE_HR},
      {"IFaxServer.ListenToServerEvents", E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    // Each case gets its own fake, so a failure set up for one step does not carry over to the
    // next case.
    CFakeFaxService fake;
    CFakeFaxRegistration registration(fake);
    fake.Fail(c.szMember, c.hr);
    {
      // When ListenToServerEvents fails, the server is already stored and the sink advised; only
      // the destructor undoes that. The block therefore has to end before the counts are checked.
      CNotingEvents events;
      EXPECT_EQ(c.hr, ErrorOf([&] { events.ConnectServerEvents(); })) << c.szMember;
    }
    EXPECT_EQ(0, fake.AdvisedSinks()) << c.szMember;
    EXPECT_EQ(0, fake.LiveObjects()) << c.szMember;
  }
}

TEST_F(FaxEventsTest, SinkWhoseAdviseFailedStillConnects) {
  // A failed Advise is not raised. The server stays connected with the cookie at kNotAdvised, so
  // disconnecting must release it without calling Unadvise.
  m_fake.Fail("IConnectionPoint.Advise", CONNECT_E_ADVISELIMIT);
  m_events.ConnectServerEvents();
  EXPECT_FALSE(m_events.IsAdvised());
  EXPECT_EQ(1, m_fake.CountCalls("IFaxServer.ListenToServerEvents"));
  m_events.DisconnectServerEvents();
  EXPECT_EQ(0, m_fake.CountCalls("IConnectionPoint.Unadvise")) << "nothing to unadvise";
}

TEST_F(FaxEventsTest, EventsReachTheirHandlersThroughTheMessageLoop) {
  m_events.ConnectServerEvents();
  CFakeFaxJobStatusData status;
  status.Status = fjsRETRYING;
  // Posting only queues the event; the handler runs when the loop below dispatches the message.
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, L"i1");
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, L"o1", &status);
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ((std::vector<std::string>{"1 server i1", "6 server o1 status 64"}), m_events.m_calls);
}

TEST_F(FaxEventsTest, ArgumentsComeInDeclarationOrder) {
  IFaxServerPtr sipServer = m_fake.NewServer();
  _bstr_t bstrId(L"a7");
  // Positional arguments stand last first; named ones carry their position.
  EXPECT_EQ(S_OK, Invoke(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, {Dispatch(sipServer), Text(bstrId)}));
  // Built by hand because the helper would reverse the list. Named arguments come first:
  // rgNamed[0] = 1 makes rgvarg[0] the job ID. One positional argument is left, so parameter 0 is
  // read from rgvarg[2 - 1 - 0], the server.
  std::vector<VARIANT> named = {Text(bstrId), Dispatch(sipServer)};
  DISPID rgNamed[] = {1};
  DISPPARAMS params = {named.data(), rgNamed, 2, 1};
  EXPECT_EQ(S_OK, m_events.Invoke(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, IID_NULL, 0, DISPATCH_METHOD, &params,
                                  nullptr, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"5 server a7", "1 server a7"}), m_events.m_calls);
}

TEST_F(FaxEventsTest, UnknownEventChangesNothingAndBadArgumentsAreRefused) {
  IFaxServerPtr sipServer = m_fake.NewServer();
  _bstr_t bstrId(L"a7");
  EXPECT_EQ(S_OK, Invoke(7, {Dispatch(sipServer), Text(bstrId)})) << "an archive event";
  // The DISPID is looked up before the arguments, so an event without a handler succeeds even with
  // none.
  EXPECT_EQ(S_OK, Invoke(0, {}));
  // A change event needs three arguments; with two, index 2 is out of range and the handler is not
  // called.
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, Invoke(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, {Dispatch(sipServer), Text(bstrId)}));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, Invoke(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, {Dispatch(sipServer), Dispatch(sipServer)}));
  // The index counts parameters as declared, not places in the reversed array: 1 is the job ID.
  EXPECT_EQ(1u, m_uArgErr);
  EXPECT_TRUE(m_events.m_calls.empty());
}

TEST_F(FaxEventsTest, HandlerErrorIsKeptAndEndsTheWait) {
  m_events.ConnectServerEvents();
  m_events.m_bFail = true;
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, L"o1");
  // Already queued when the first handler fails, so it tests that disconnecting also stops events
  // that were posted before.
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, L"o2");
  MSG msg;
  BOOL bRet;
  while ((bRet = GetMessage(&msg, nullptr, 0, 0)) > 0) DispatchMessage(&msg);
  // GetMessage returns 0 for the quit message, whose wParam is the 1 that Invoke passed to
  // PostQuitMessage.
  EXPECT_EQ(FALSE, bRet);
  EXPECT_EQ(1u, msg.wParam);
  EXPECT_EQ((std::vector<std::string>{"5 server o1"}), m_events.m_calls) << "disconnected after the error";
  EXPECT_FALSE(m_events.IsAdvised());
  ASSERT_TRUE(m_events.HandlerFailed());
  EXPECT_EQ(L"removal failed", CExceptionMessageOf([&] { m_events.RaiseHandlerError(); }));
  // Raising hands the error over and clears it first, so it can't be raised twice or freed again
  // by the destructor.
  EXPECT_FALSE(m_events.HandlerFailed());
}

}  // namespace
