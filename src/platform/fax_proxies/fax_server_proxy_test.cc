// The fax object model's fax proxies against a real faxsvc on a private
// socket: connection, submission on the virtual line, the four folders,
// devices, events, and the faults only the service's replies can carry, seen
// through the throwing wrappers as the program sees them. What the proxies
// share with the fake (settings held until Save, injected failures, null
// results and S_FALSE) is held by the contract suite, which runs on both.
#include "platform/fax_proxies/fax_server_proxy.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/remote_value.h"
#include "tiff_pages.h"

namespace {

std::wstring W(const _bstr_t& bstr) { return static_cast<const wchar_t*>(bstr); }

std::wstring SamplePath() { return RemoteWideFromUtf8(BuiltBinary("sample.tif")); }

// Unpacks the one-dimensional, zero-based BSTR array of job ids that a submission returns.
// Mismatches are recorded with EXPECT, which does not stop the test, because ASSERT cannot be used
// in a function that returns a value; callers that need an id check the size first.
std::vector<std::wstring> IdsOf(const _variant_t& vIds) {
  std::vector<std::wstring> ids;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, vIds.vt);
  // The EXPECT above lets the function run on, so this return keeps parray from being read out of
  // a variant that holds something else.
  if (vIds.vt != (VT_ARRAY | VT_BSTR)) return ids;
  EXPECT_EQ(1u, SafeArrayGetDim(vIds.parray));
  // Bounds of 0 and -1 make the loop run zero times if the bound calls leave them untouched. An
  // empty array gives the same pair.
  LONG lLower = 0, lUpper = -1;
  SafeArrayGetLBound(vIds.parray, 1, &lLower);
  SafeArrayGetUBound(vIds.parray, 1, &lUpper);
  EXPECT_EQ(0, lLower);
  for (LONG i = lLower; i <= lUpper; ++i) {
    BSTR bstr = nullptr;
    // SafeArrayGetElement hands out a copy of the BSTR, which belongs to this loop and is freed
    // below; SysFreeString accepts null.
    SafeArrayGetElement(vIds.parray, &i, &bstr);
    ids.push_back(bstr != nullptr ? bstr : L"");
    SysFreeString(bstr);
  }
  return ids;
}

// Gives each test a service process of its own, a control link to steer it and a connected server
// proxy. The members are destroyed in reverse order of declaration, so the process outlives the
// links and the environment variable that point to it.
class FaxServerClientTest : public ::testing::Test {
 protected:
  explicit FaxServerClientTest(std::vector<std::string> serviceArgs = {})
      : m_service(std::move(serviceArgs)) {}

  // The order matters: the socket path is exported only once the service runs, and NewServer finds
  // the service through that variable. Classes are registered after CoInitialize and before the
  // first CreateInstance. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment =
        std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    ASSERT_EQ(0, m_service.Connect(m_control, "control"));
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    m_sipServer = NewServer();
    ASSERT_TRUE(m_sipServer);
  }
  // Undoes SetUp backwards. The server proxy has to go while its classes are registered and COM is
  // still initialised.
  void TearDown() override {
    m_sipServer = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
    m_pEnvironment.reset();
  }

  // The empty server name makes Connect use ZENTAR_FAX_SERVICE. A refused connection is thrown as
  // _com_error, while a failed CreateInstance is recorded and gives a null pointer.
  IFaxServerPtr NewServer(bool bConnect = true) {
    IFaxServerPtr sipServer;
    EXPECT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer", nullptr, CLSCTX_SERVER));
    if (sipServer && bConnect) sipServer->Connect(L"");
    return sipServer;
  }

  // A faxsvc command such as {"fault", "GetJob", "--null"}.
  void Control(std::vector<std::string> words) {
    std::vector<service_protocol::CValue> args;
    args.push_back(service_protocol::CValue::StringArray(words));
    // The command travels on the test's own link, not through the proxies under test.
    service_protocol::CReply reply =
        m_control.Get(service_protocol::kControlHandle, "Command", std::move(args));
    // ASSERT leaves only this helper: the test is marked as failed, but its body goes on after the
    // call.
    ASSERT_EQ(0, reply.hr) << words[0] << ": " << reply.strDescription;
  }

  // Builds a one-body document with high priority and submits it on the fixture's server, giving
  // one job id for each number. Failures are thrown by the wrappers, so tests that expect one wrap
  // this call in Raised.
  _variant_t Submit(const std::wstring& strBody, const std::vector<std::wstring>& numbers) {
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
    sipDocument->PutBody(strBody.c_str());
    sipDocument->PutPriority(fptHIGH);
    for (const std::wstring& strNumber : numbers)
      sipDocument->GetRecipients()->Add(strNumber.c_str());
    return sipDocument->ConnectedSubmit(m_sipServer);
  }

  // A server that listens to both queues with the sink advised on it.
  IFaxServerPtr ListeningServer(CRecordingSink* pSink, DWORD* pdwCookie) {
    IFaxServerPtr sipServer = NewServer();
    IConnectionPointContainer* pContainer = nullptr;
    EXPECT_EQ(S_OK, sipServer->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&pContainer)));
    IConnectionPoint* pPoint = nullptr;
    EXPECT_EQ(S_OK, pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint));
    // The sink is advised before listening is switched on, so the first event already finds it.
    // The cookie is what Unadvise needs later.
    EXPECT_EQ(S_OK, pPoint->Advise(pSink->GetUnknown(), pdwCookie));
    // Only the two local references are dropped here; the connection made by Advise stays.
    pPoint->Release();
    pContainer->Release();
    sipServer->ListenToServerEvents(
        static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(fsetIN_QUEUE | fsetOUT_QUEUE));
    return sipServer;
  }

  CFaxsvcProcess m_service;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  service_protocol::CServiceLink m_control;
  IFaxServerPtr m_sipServer;
};

class FaxSubmissionTest : public FaxServerClientTest {
 protected:
  // A session slow enough that a job can be looked at while it is being received.
  FaxSubmissionTest() : FaxServerClientTest({"--pace", "20", "--route", "200"}) {}
};

// Follows one fax from both ends. The submission returns only the outgoing job's id, so the sink's
// callback picks up the incoming job's id from its added event, and the archive checks below
// depend on it.
TEST_F(FaxSubmissionTest, FaxFromModem1To102EndsInSentItemsAndInboxWithTheStationIds) {
  // The test owns the sink through the reference it was created with, and gives that up with the
  // Release at the end.
  CRecordingSink* pSink = new CRecordingSink;
  DWORD dwCookie = 0;
  IFaxServerPtr sipEvents = ListeningServer(pSink, &dwCookie);
  IFaxFoldersPtr sipFolders = m_sipServer->GetFolders();

  std::wstring strIncomingId;
  std::wstring strIncomingTSID;
  pSink->OnEvent([&](const CEventRecord& record) {
    if (record.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED) strIncomingId = record.strJobId;
    // The caller's TSID is known from the session's phase B on, when the first page comes.
    if (record.dispid != DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED ||
        record.lExtendedStatusCode != fjesRECEIVING || !strIncomingTSID.empty())
      return;
    // The job is read while it is still in the Incoming queue, since later it is found only in the
    // archive. An exception must not escape through the sink into the event dispatch, so it is
    // turned into a test failure.
    try {
      strIncomingTSID =
          W(sipFolders->GetIncomingQueue()->GetJob(record.strJobId.c_str())->GetTSID());
    } catch (const _com_error& e) {
      ADD_FAILURE() << "the Incoming job cannot be read: " << std::hex << e.Error();
    }
  });

  std::vector<std::wstring> ids = IdsOf(Submit(SamplePath(), {L"102"}));
  ASSERT_EQ(1u, ids.size());
  const std::wstring strId = ids[0];
  // The two halves of the call end separately, and the archives are read only after both jobs have
  // left their queues. The test for an empty id keeps the last condition from searching before the
  // incoming job is known.
  ASSERT_TRUE(WaitUntil([&] {
    return pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId) &&
           !strIncomingId.empty() &&
           pSink->Saw(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, strIncomingId);
  })) << "events seen: "
      << pSink->Events().size();
  EXPECT_EQ(L"101", strIncomingTSID);

  // Events come for the server that listens, in the order things happened.
  const std::vector<CEventRecord>& events = pSink->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, events.front().dispid);
  EXPECT_EQ(strId, events.front().strJobId);
  // Each transmitting event overwrites this flag, so the last one decides: a first event with page
  // 0 followed by one with page 1 passes, the reverse fails.
  bool bSawChange = false;
  for (const CEventRecord& record : events) {
    // The fax was submitted through m_sipServer, yet the events must name the server that listens.
    // Both sides are compared as IDispatch pointers.
    EXPECT_EQ(static_cast<IDispatch*>(sipEvents.GetInterfacePtr()), record.pServer);
    EXPECT_EQ(IsFaxJobChangedEvent(record.dispid), record.bHasStatus);
    if (record.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED &&
        record.lStatus == fjsINPROGRESS && record.lExtendedStatusCode == fjesTRANSMITTING)
      bSawChange = record.lCurrentPage >= 1;
  }
  EXPECT_TRUE(bSawChange) << "no change event of the transmission with its page";

  IFaxOutgoingMessagePtr sipSent = sipFolders->GetOutgoingArchive()->GetMessage(strId.c_str());
  EXPECT_EQ(strId, W(sipSent->GetId()));
  EXPECT_EQ(L"102", W(sipSent->GetCSID()));
  EXPECT_EQ(L"101", W(sipSent->GetTSID()));
  EXPECT_EQ(L"102", W(sipSent->GetRecipient()->GetFaxNumber()));
  EXPECT_EQ(L"", W(sipSent->GetSender()->GetName()));
  EXPECT_EQ(fptHIGH, sipSent->GetPriority());
  EXPECT_EQ(L"Virtual Fax Modem 1", W(sipSent->GetDeviceName()));
  EXPECT_GT(sipSent->GetPages(), 0);
  // Start and end may be equal, as a short session can fall within the resolution of the times.
  EXPECT_GE(sipSent->GetTransmissionEnd(), sipSent->GetTransmissionStart());

  IFaxIncomingMessagePtr sipReceived =
      sipFolders->GetIncomingArchive()->GetMessage(strIncomingId.c_str());
  EXPECT_EQ(L"101", W(sipReceived->GetTSID()));
  EXPECT_EQ(L"102", W(sipReceived->GetCSID()));
  EXPECT_EQ(L"Virtual Fax Modem 2", W(sipReceived->GetDeviceName()));
  EXPECT_EQ(sipSent->GetPages(), sipReceived->GetPages());

  // The received image, as the session wrote it, comes into a file the client opened.
  CTempDir dir;
  std::string strCopy = dir.File("copy.tif");
  EXPECT_EQ(S_OK, sipReceived->CopyTiff(RemoteWideFromUtf8(strCopy).c_str()));
  std::vector<CTiffPage> sent, received;
  std::string strError;
  // Both files are decoded and compared page by page, so a difference in how the two TIFFs are
  // encoded does not count.
  ASSERT_TRUE(ReadTiffPages(BuiltBinary("sample.tif"), sent, strError)) << strError;
  ASSERT_TRUE(ReadTiffPages(strCopy, received, strError)) << strError;
  EXPECT_EQ(3u, received.size());
  EXPECT_TRUE(sent == received) << "the pages arrive pixel for pixel";

  // Iterating Sent Items finds the fax and ends with ERROR_NO_MORE_ITEMS.
  IFaxOutgoingMessageIteratorPtr sipIterator = sipFolders->GetOutgoingArchive()->GetMessages(100);
  // Counting through to the end, instead of stopping at the first hit, also catches a fax that was
  // archived twice.
  int nFound = 0;
  while (sipIterator->GetAtEOF() == VARIANT_FALSE) {
    if (W(sipIterator->GetMessage()->GetId()) == strId) ++nFound;
    sipIterator->MoveNext();
  }
  EXPECT_EQ(1, nFound);
  // 0x80070103 is the HRESULT form of Win32 error 259 (0x103), ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(static_cast<HRESULT>(0x80070103), Raised([&] { sipIterator->MoveNext(); }).Error());

  // Deleted, it is not found any more.
  sipSent->Delete();
  // Looked up afresh through the folder, so the answer comes from the archive and not from the
  // sipSent proxy that did the deleting.
  _com_error e = Raised([&] { sipFolders->GetOutgoingArchive()->GetMessage(strId.c_str()); });
  EXPECT_EQ(FAX_E_MESSAGE_NOT_FOUND, e.Error());

  IConnectionPointContainer* pContainer = nullptr;
  ASSERT_EQ(S_OK, sipEvents->QueryInterface(IID_IConnectionPointContainer,
                                            reinterpret_cast<void**>(&pContainer)));
  IConnectionPoint* pPoint = nullptr;
  ASSERT_EQ(S_OK, pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint));
  EXPECT_EQ(S_OK, pPoint->Unadvise(dwCookie));
  pPoint->Release();
  pContainer->Release();
  pSink->Release();
}

// Holds a job in the Outbox by making its number never answer, reads it there, and then cancels
// it. The removed event marks the point from which the job must be gone.
TEST_F(FaxServerClientTest, OutboxJobShowsWhatWasSubmittedAndCancelEndsIt) {
  CRecordingSink* pSink = new CRecordingSink;
  DWORD dwCookie = 0;
  IFaxServerPtr sipEvents = ListeningServer(pSink, &dwCookie);
  // Nobody answers 777, so the job stays in the Outbox.
  Control({"line", "777", "no-answer"});
  std::vector<std::wstring> ids = IdsOf(Submit(SamplePath(), {L"777"}));
  ASSERT_EQ(1u, ids.size());

  IFaxOutgoingQueuePtr sipOutbox = m_sipServer->GetFolders()->GetOutgoingQueue();
  IFaxOutgoingJobPtr sipJob = sipOutbox->GetJob(ids[0].c_str());
  EXPECT_EQ(ids[0], W(sipJob->GetId()));
  EXPECT_EQ(L"777", W(sipJob->GetRecipient()->GetFaxNumber()));
  EXPECT_EQ(L"", W(sipJob->GetSender()->GetTSID()));
  EXPECT_EQ(fptHIGH, sipJob->GetPriority());
  EXPECT_NE(L"", W(sipJob->GetSubmissionId()));
  EXPECT_GT(sipJob->GetPages(), 0);
  EXPECT_GT(sipJob->GetSubmissionTime(), 0);
  // The job has not been transmitted, so it has no end time, and the property raises an error
  // instead of giving a zero date.
  EXPECT_EQ(E_INVALIDARG, Raised([&] { sipJob->GetTransmissionEnd(); }).Error());
  // A job's sender is the service's copy; it cannot be written.
  EXPECT_EQ(static_cast<HRESULT>(0x80020003),
            Raised([&] { sipJob->GetSender()->PutTSID(L"1"); }).Error());
  // Collections count from 1, so the only job is item 1.
  IFaxOutgoingJobsPtr sipJobs = sipOutbox->GetJobs();
  ASSERT_EQ(1, sipJobs->GetCount());
  EXPECT_EQ(ids[0], W(sipJobs->GetItem(1L)->GetId()));

  EXPECT_EQ(S_OK, sipJob->Cancel());
  // The not-found checks wait for the removed event, as a successful Cancel alone does not show
  // that the job has left the queue.
  ASSERT_TRUE(
      WaitUntil([&] { return pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, ids[0]); }));
  EXPECT_EQ(FAX_E_MESSAGE_NOT_FOUND, Raised([&] { sipOutbox->GetJob(ids[0].c_str()); }).Error());
  // The proxy outlives its job: sipJob is still a valid object, but a second Cancel has nothing
  // left to act on.
  EXPECT_EQ(FAX_E_MESSAGE_NOT_FOUND, Raised([&] { sipJob->Cancel(); }).Error());
  // The sink is not unadvised here; the listening server is dropped first and the test's own
  // reference to the sink after it.
  sipEvents = nullptr;
  pSink->Release();
}

TEST_F(FaxServerClientTest, IncomingJobIsReadAndCopiedWhileItIsReceived) {
  // A slow session keeps the fax in the Incoming queue while it is looked at.
  Control({"timing", "--pace", "5"});
  CRecordingSink* pSink = new CRecordingSink;
  DWORD dwCookie = 0;
  IFaxServerPtr sipEvents = ListeningServer(pSink, &dwCookie);
  // The ids are not needed, but IdsOf still checks the shape of the returned array.
  IdsOf(Submit(SamplePath(), {L"102"}));
  // From its first page on the job has the TSID the session carried.
  std::wstring strIncomingId;
  // Each poll scans all recorded events again. Waiting for a receiving event, and not just for the
  // job to be added, is what makes the TSID check below hold.
  ASSERT_TRUE(WaitUntil([&] {
    for (const CEventRecord& record : pSink->Events())
      if (record.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED && record.lExtendedStatusCode == fjesRECEIVING)
        strIncomingId = record.strJobId;
    return !strIncomingId.empty();
  }));
  IFaxIncomingQueuePtr sipIncoming = m_sipServer->GetFolders()->GetIncomingQueue();
  IFaxIncomingJobPtr sipJob = sipIncoming->GetJob(strIncomingId.c_str());
  EXPECT_EQ(strIncomingId, W(sipJob->GetId()));
  EXPECT_EQ(L"101", W(sipJob->GetTSID()));
  EXPECT_EQ(L"102", W(sipJob->GetCSID()));
  EXPECT_EQ(fjtRECEIVE, sipJob->GetJobType());
  IFaxIncomingJobsPtr sipJobs = sipIncoming->GetJobs();
  ASSERT_EQ(1, sipJobs->GetCount());
  EXPECT_EQ(strIncomingId, W(sipJobs->GetItem(1L)->GetId()));

  // The directory does not exist, so creating the file fails with "No such file or directory",
  // which is reported as 0x80070002, the HRESULT form of ERROR_FILE_NOT_FOUND (2).
  _com_error e = Raised([&] { sipJob->CopyTiff(L"/nonexistent/zentar/copy.tif"); });
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), e.Error());
  EXPECT_EQ(L"The file /nonexistent/zentar/copy.tif cannot be written: No such file or directory.",
            W(e.Description()));
  // The service's own refusal (no complete image yet) reaches the caller as it is.
  CTempDir dir;
  e = Raised([&] { sipJob->CopyTiff(RemoteWideFromUtf8(dir.File("partial.tif")).c_str()); });
  EXPECT_EQ(FAX_E_FILE_ACCESS_DENIED, e.Error());
  EXPECT_NE(L"", W(e.Description()));

  // Cancelling ends the slowed session, so the test need not wait for all its pages.
  EXPECT_EQ(S_OK, sipJob->Cancel());
  ASSERT_TRUE(WaitUntil(
      [&] { return pSink->Saw(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, strIncomingId); }));
  sipEvents = nullptr;
  pSink->Release();
}

// Covers two separate refusals: a body that cannot be opened, and one that opens but holds no fax
// image.
TEST_F(FaxServerClientTest, BodiesThatAreMissingOrNoFaxImageAreRefused) {
  _com_error e = Raised([&] { Submit(L"/nonexistent/zentar/fax.tif", {L"102"}); });
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), e.Error());
  EXPECT_EQ(
      L"The body file /nonexistent/zentar/fax.tif cannot be opened: No such file or directory.",
      W(e.Description()));

  CTempDir dir;
  WriteFileBytes(dir.File("note.txt"), "not a fax\n");
  e = Raised([&] { Submit(RemoteWideFromUtf8(dir.File("note.txt")), {L"102"}); });
  // 0x8007000D is the HRESULT form of Win32 error 13, ERROR_INVALID_DATA.
  EXPECT_EQ(static_cast<HRESULT>(0x8007000D), e.Error());
  EXPECT_NE(L"", W(e.Description()));
}

TEST_F(FaxServerClientTest, ASubmissionThatFailsOnTheWayQueuesNothing) {
  // The submission goes to the service in one piece; its steps still fail one by one.
  Control({"fault", "Document.Subject", "--put", "--fail", "0x80070005", "--description", "no subject here"});
  _com_error e = Raised([&] { Submit(SamplePath(), {L"102", L"103"}); });
  EXPECT_EQ(static_cast<HRESULT>(0x80070005), e.Error());
  EXPECT_EQ(L"no subject here", W(e.Description()));
  // The fault strikes while the document's subject is being set, before the submission itself, so
  // neither of the two recipients may have become a job.
  EXPECT_EQ(0, m_sipServer->GetFolders()->GetOutgoingQueue()->GetJobs()->GetCount());
  // The same submission is repeated with no command in between, which shows that the fault is
  // spent after one use. Two recipients give two ids and two jobs.
  std::vector<std::wstring> ids = IdsOf(Submit(SamplePath(), {L"102", L"103"}));
  EXPECT_EQ(2u, ids.size());
  EXPECT_EQ(2, m_sipServer->GetFolders()->GetOutgoingQueue()->GetJobs()->GetCount());
}

TEST_F(FaxServerClientTest, NullRepliesReadAsEmptyValuesOrLeaveASubmissionNothingToSubmitWith) {
  // A null reply for a value the interface cannot give as null reads as its empty value.
  Control({"fault", "Device.TSID", "--null"});
  // The length is asked of the _bstr_t itself, which gives 0 for a null BSTR as well as for an
  // empty one.
  EXPECT_EQ(0u, m_sipServer->GetDevices()->GetItem(1L)->GetTSID().length());
  Control({"fault", "Devices.Count", "--null"});
  EXPECT_EQ(0, m_sipServer->GetDevices()->GetCount());
  // A null object inside the submission leaves the document nothing to submit with.
  Control({"fault", "Server.CreateDocument", "--null"});
  _com_error e = Raised([&] { Submit(SamplePath(), {L"102"}); });
  // A null object is not taken for success: the caller gets E_POINTER, with the member that gave
  // nothing named in the description.
  EXPECT_EQ(E_POINTER, e.Error());
  EXPECT_EQ(L"The fax service gave no object for CreateDocument.", W(e.Description()));
}

TEST_F(FaxServerClientTest, RefusalsOfTheServicesOwnChecksReachTheCaller) {
  IFaxDevicePtr sipDevice = m_sipServer->GetDevices()->GetItem(2L);
  // The text has 21 characters, one more than the 20 a fax station id can hold.
  _com_error e = Raised([&] { sipDevice->PutTSID(L"123456789012345678901"); });
  EXPECT_EQ(E_INVALIDARG, e.Error());
  EXPECT_NE(L"", W(e.Description()));
}

// Sets up two sinks: one on a server that listens, one on m_sipServer, which is connected and
// advised but never calls ListenToServerEvents. The job is submitted through the quiet server, so
// even the submitter must hear nothing.
TEST_F(FaxServerClientTest, ServersGetOnlyTheirOwnEventsAndNoneBeforeTheyListen) {
  CRecordingSink* pSink = new CRecordingSink;
  DWORD dwCookie = 0;
  IFaxServerPtr sipListening = ListeningServer(pSink, &dwCookie);
  CRecordingSink* pQuiet = new CRecordingSink;
  IConnectionPointContainer* pContainer = nullptr;
  ASSERT_EQ(S_OK, m_sipServer->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&pContainer)));
  IConnectionPoint* pPoint = nullptr;
  // The container offers a connection point for the event interface only; asking for IFaxServer,
  // which the object implements but does not fire, is refused.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, pContainer->FindConnectionPoint(__uuidof(IFaxServer), &pPoint));
  ASSERT_EQ(S_OK, pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint));
  DWORD dwQuietCookie = 0;
  EXPECT_EQ(S_OK, pPoint->Advise(pQuiet->GetUnknown(), &dwQuietCookie));

  std::vector<std::wstring> ids = IdsOf(Submit(SamplePath(), {L"555"}));
  ASSERT_EQ(1u, ids.size());
  // By the time the listening sink has seen the job removed, the quiet one would have had its
  // events too, so its empty list means something.
  ASSERT_TRUE(
      WaitUntil([&] { return pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, ids[0]); }));
  EXPECT_TRUE(pQuiet->Events().empty());
  // Zero shows that no event is still waiting to be handed out after the check above.
  EXPECT_EQ(0, FaxComExDispatchPendingEvents());

  EXPECT_EQ(S_OK, pPoint->Unadvise(dwQuietCookie));
  pPoint->Release();
  pContainer->Release();
  sipListening = nullptr;
  pQuiet->Release();
  pSink->Release();
}

// Does without the fixture, which would start a service. The class registration and COM calls are
// therefore made here.
TEST(FaxServerClientStartTest,
     ConnectWithNoServiceListeningAndNoneToStartGivesRpcServerUnavailable) {
  CTempDir dir;
  // Both the socket and the service binary are paths in a new temporary directory where nothing
  // was created, so connecting fails and so does starting a service.
  CScopedEnvironment environment("ZENTAR_FAX_SERVICE", dir.File("faxsvc.sock").c_str());
  FaxComExSetServiceBinary(dir.File("faxsvc"));
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ASSERT_EQ(S_OK, FaxComExRegisterClasses());
  {
    // The inner block releases the server proxy and the error object before the classes are
    // unregistered and COM is shut down.
    IFaxServerPtr sipServer;
    ASSERT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer"));
    _com_error e = Raised([&] { sipServer->Connect(L""); });
    EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE_HR, e.Error());
    std::wstring strDescription = W(e.Description());
    // A result of 0 means the description starts with this text; the check after it wants the path
    // of the binary that could not be started.
    EXPECT_EQ(0u, strDescription.find(L"The fax service cannot be reached: ")) << strDescription;
    EXPECT_NE(std::wstring::npos, strDescription.find(RemoteWideFromUtf8(dir.File("faxsvc"))))
        << strDescription;
  }
  // The binary path is kept for the whole process, so it is cleared for tests that run later.
  FaxComExSetServiceBinary("");
  FaxComExUnregisterClasses();
  CoUninitialize();
}

}  // namespace
