// Changing a busy device against a real faxsvc: the program's client waits,
// with a wait of its own, until the device's job has stopped, then changes
// the device. Run in process, as the device flows would run it, so that the
// only listener of the wait's lines is the wait itself.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "event_lines.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "events/fax_service_client_wait_events.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/fax_proxies/remote_value.h"
#include "platform/win32/message_queue.h"
#include "process_runner.h"
#include "service_events_fixture.h"
#include "support/my_file.h"

namespace {

// A source of the thread's queue with one call, a faxsvc command, taken by
// the first loop that asks: the wait's own.
class CCommandInTheWait final : public CMessageSource {
 public:
  CCommandInTheWait(const CFaxsvcProcess& service, std::vector<std::string> words)
      : m_service(service), m_words(std::move(words)) {
    AddMessageSource(this);
  }
  ~CCommandInTheWait() { RemoveMessageSource(this); }
  bool Ran() const { return m_bRan; }

  int WaitFd() override { return -1; }
  bool HasCall() override { return !m_bRan; }
  void RunCall() override {
    m_bRan = true;
    ProcessResult result = m_service.Control(m_words);
    EXPECT_EQ(0, result.nExitCode) << result.strStderr;
  }
  HRESULT SourceFailure(std::wstring&) override { return S_OK; }

 private:
  const CFaxsvcProcess& m_service;
  std::vector<std::string> m_words;
  bool m_bRan = false;
};

class BusyDeviceE2eTest : public CServiceEventsE2eTest {
 protected:
  // A caller that waits long for an answer keeps the calling modem busy.
  BusyDeviceE2eTest() : CServiceEventsE2eTest({"--no-answer", "30000"}) {}

  void SetUp() override {
    CServiceEventsE2eTest::SetUp();
    SetFaxDeviceBusyWait(&WaitUntilFaxJobStops);
  }

  void TearDown() override {
    SetFaxDeviceBusyWait(nullptr);
    CServiceEventsE2eTest::TearDown();
  }
};

TEST_F(BusyDeviceE2eTest, ChangingABusyDeviceWaitsForItsJobThenChangesIt) {
  ASSERT_EQ(0, m_service.Control({"device", "set", "102", "--receive-mode", "manual"}).nExitCode);
  IFaxDocumentPtr sipDocument;
  ASSERT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
  sipDocument->PutBody(RemoteWideFromUtf8(BuiltBinary("sample.tif")).c_str());
  sipDocument->GetRecipients()->Add(L"102");
  sipDocument->ConnectedSubmit(m_sipServer);
  // Modem 1 dials modem 2, which rings until it is told to answer.
  ASSERT_TRUE(WaitUntil([&] {
    for (const CEventRecord& event : m_pSink->Events())
      if (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED && event.lExtendedStatusCode == fjesDIALING)
        return true;
    return false;
  })) << m_service.Log();
  FaxComExDispatchPendingEvents();
  const size_t nFrom = m_pSink->Events().size();

  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  {
    CFaxServiceClient client(OutputNone);
    ASSERT_EQ(VARIANT_TRUE, client.GetFaxServer()->GetDevices()->GetItem(1L)->GetSendingNow());
    CCommandInTheWait answer(m_service, {"answer", "102"});
    EXPECT_TRUE(client.ConfigureFaxDevices(fdrmNO_ANSWER, false, 1, std::wstring(), false));
    EXPECT_TRUE(answer.Ran());
  }

  // The wait printed what its own connection saw, up to the first job that stopped.
  size_t nStop = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (size_t i = nFrom; i < m_pSink->Events().size(); ++i) {
      const CEventRecord& event = m_pSink->Events()[i];
      if (event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED ||
          event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED ||
          (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED &&
           (event.lStatus == fjsRETRYING || event.lStatus == fjsRETRIES_EXCEEDED))) {
        nStop = i;
        return true;
      }
    }
    return false;
  }));
  std::string strExpected = "Waiting, when job will be stopped...\nTime-out value: 60 seconds.\n";
  for (size_t i = nFrom; i <= nStop; ++i) strExpected += EventLines(m_pSink->Events()[i]);
  EXPECT_EQ(strExpected, console.str());
  EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, m_pSink->Events()[nStop].dispid)
      << "the fax went through once modem 2 answered";

  IFaxDevicesPtr sipDevices = m_sipServer->GetDevices();
  EXPECT_EQ(fdrmNO_ANSWER, sipDevices->GetItem(1L)->GetReceiveMode());
  EXPECT_EQ(VARIANT_FALSE, sipDevices->GetItem(1L)->GetSendEnabled());
  EXPECT_EQ(fdrmMANUAL_ANSWER, sipDevices->GetItem(2L)->GetReceiveMode()) << "only the device asked for changed";
}

}  // namespace
