// The events of the FaxServer fax proxies through the thread's message
// queue, against a real faxsvc: one message per event, in the order the
// service sent them, and a wait that ends when the service goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/remote_value.h"
#include "platform/win32/error.h"
#include "platform/win32/message_queue.h"

namespace {

class FaxServerEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    // A bound on every wait of a test: its timer message fails the test.
    m_nGuardTimer = SetTimer(nullptr, 0, 20000, nullptr);
  }
  void TearDown() override {
    KillTimer(nullptr, m_nGuardTimer);
    m_sipListening = nullptr;
    if (m_pSink != nullptr) m_pSink->Release();
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  void Listen() {
    m_pSink = new CRecordingSink;
    ASSERT_EQ(S_OK, m_sipListening.CreateInstance(L"FaxComEx.FaxServer"));
    m_sipListening->Connect(L"");
    IConnectionPointContainerPtr sipContainer(m_sipListening);
    IConnectionPointPtr sipPoint;
    ASSERT_EQ(S_OK, sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint));
    DWORD dwCookie = 0;
    ASSERT_EQ(S_OK, sipPoint->Advise(m_pSink->GetUnknown(), &dwCookie));
    m_sipListening->ListenToServerEvents(static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(fsetIN_QUEUE | fsetOUT_QUEUE));
  }

  std::wstring SubmitTo(const wchar_t* szNumber) {
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
    sipDocument->PutBody(RemoteWideFromUtf8(BuiltBinary("sample.tif")).c_str());
    sipDocument->GetRecipients()->Add(szNumber);
    _variant_t vIds = sipDocument->ConnectedSubmit(m_sipListening);
    LONG lIndex = 0;
    BSTR bstrId = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(vIds.parray, &lIndex, &bstrId));
    std::wstring strId = bstrId != nullptr ? bstrId : L"";
    SysFreeString(bstrId);
    return strId;
  }

  CFaxsvcProcess m_service;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  UINT_PTR m_nGuardTimer = 0;
  IFaxServerPtr m_sipListening;
  CRecordingSink* m_pSink = nullptr;
};

TEST_F(FaxServerEventsTest, EachEventIsOneMessageOfTheLoop) {
  Listen();
  const std::wstring strId = SubmitTo(L"555");
  MSG msg;
  size_t nMessages = 0;
  while (!m_pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId)) {
    ASSERT_EQ(TRUE, GetMessage(&msg, nullptr, 0, 0)) << "last error " << GetLastError();
    ASSERT_EQ(static_cast<UINT>(WM_COMCALL), msg.message) << "the job did not leave the Outbox in time";
    const size_t nBefore = m_pSink->Events().size();
    DispatchMessage(&msg);
    EXPECT_EQ(nBefore + 1, m_pSink->Events().size()) << "one event per message";
    ++nMessages;
  }
  const std::vector<CEventRecord>& events = m_pSink->Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(nMessages, events.size());
  EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, events.front().dispid);
  for (size_t i = 1; i + 1 < events.size(); ++i)
    EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, events[i].dispid) << i;
  EXPECT_EQ(fjsCOMPLETED, events[events.size() - 2].lStatus);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_COMCALL, WM_COMCALL, PM_NOREMOVE));
}

TEST_F(FaxServerEventsTest, ServiceThatGoesAwayEndsTheWait) {
  Listen();
  // A fax proxy that does not listen is a source as well.
  IFaxServerPtr sipQuiet;
  ASSERT_EQ(S_OK, sipQuiet.CreateInstance(L"FaxComEx.FaxServer"));
  sipQuiet->Connect(L"");
  ASSERT_EQ(0, m_service.Stop());
  MSG msg;
  ASSERT_EQ(-1, GetMessage(&msg, nullptr, 0, 0)) << "message " << msg.message;
  EXPECT_EQ(1722u, GetLastError());
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &pInfo));
  _com_error error(HRESULT_FROM_WIN32(GetLastError()), pInfo, false);
  EXPECT_EQ(0u, std::wstring(static_cast<const wchar_t*>(error.Description()))
                    .rfind(L"The connection to the fax service was lost: ", 0))
      << static_cast<const wchar_t*>(error.Description());
  // The objects of a service that went away disconnect without complaint,
  // and the thread's queue waits for nothing of theirs any more.
  sipQuiet->Disconnect();
  m_sipListening->Disconnect();
  PostQuitMessage(0);
  EXPECT_EQ(FALSE, GetMessage(&msg, nullptr, 0, 0));
}

}  // namespace
