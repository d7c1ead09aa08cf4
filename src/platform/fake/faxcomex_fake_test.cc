// Tests of the fake fax object model where it has logic of its own: the
// behaviour table, submission, snapshots, events and registration. What it
// shares with the fax proxies on the service (settings held until Save,
// injected failures, S_FALSE) is held by the contract suite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "platform/com/dispatch_object_base.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"

namespace {

/// An IFaxServerNotify sink that records what reaches it.
class CRecordingSink final : public CComDispatchObjectBase<CRecordingSink, IFaxServerNotify> {
 public:
  // Fields that an event does not carry keep their defaults. The -1 values are none of the codes
  // defined for status, extended status or page, so a test can tell "not delivered" from a real 0
  // such as fjesNONE. pServer holds no reference and serves only for comparing identity.
  struct Event {
    DISPID dispid = 0;
    UINT cArgs = 0;
    IDispatch* pServer = nullptr;
    std::wstring strJobId;
    LONG lStatus = -1;
    LONG lExtendedStatusCode = -1;
    std::wstring strExtendedStatus;
    LONG lCurrentPage = -1;
  };

  // IDispatch passes arguments last to first, so args[n - 1] is the first one. With three
  // arguments, args[2] is the server, args[1] the job ID and args[0] the status. The vt checks
  // come before the union is read, so an event of another shape is still recorded, with its dispid
  // and count only.
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    Event event;
    event.dispid = dispid;
    event.cArgs = pParams->cArgs;
    const VARIANT* args = pParams->rgvarg;
    UINT n = pParams->cArgs;
    if (n >= 2 && args[n - 1].vt == VT_DISPATCH && args[n - 2].vt == VT_BSTR) {
      event.pServer = args[n - 1].pdispVal;
      event.strJobId = args[n - 2].bstrVal;
    }
    if (n == 3 && args[0].vt == VT_DISPATCH) {
      // Asks the object for IFaxJobStatus; the pointer stays null if it does not have it. The
      // values are copied now, so the record does not depend on the status object outliving the
      // call.
      IFaxJobStatusPtr sipStatus(IDispatchPtr(args[0].pdispVal));
      if (sipStatus) {
        event.lStatus = sipStatus->GetStatus();
        event.lExtendedStatusCode = sipStatus->GetExtendedStatusCode();
        event.strExtendedStatus = static_cast<const wchar_t*>(sipStatus->GetExtendedStatus());
        event.lCurrentPage = sipStatus->GetCurrentPage();
      }
    }
    // Recorded before the hook runs, so the hook finds this event in m_events and may unadvise the
    // sink or drop the server.
    m_events.push_back(event);
    if (m_onEvent) m_onEvent();
    return S_OK;
  }

  std::vector<Event> m_events;
  // Runs inside Invoke, while the fake is still delivering the event. Empty unless a test sets it.
  std::function<void()> m_onEvent;
};

// The fake is a member, so it exists before SetUp and is destroyed after TearDown. Smart pointers
// local to a test body are gone by the time TearDown counts live objects, so a count above 0 means
// a reference was leaked.
class FakeFaxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    EXPECT_EQ(m_fake.LiveObjects(), 0);
    CoUninitialize();
  }

  // This Connect is recorded like one made by the test itself; tests that count or fail Connect
  // use NewServer instead.
  IFaxServerPtr NewConnectedServer() {
    IFaxServerPtr sipServer = m_fake.NewServer();
    sipServer->Connect(L"");
    return sipServer;
  }
  /// Advises sink on server; returns the cookie.
  DWORD Advise(IFaxServer* pServer, CRecordingSink* pSink) {
    // The temporary pointer takes a reference of its own, so the caller's stays untouched. The
    // checks here are EXPECT because gtest's ASSERT macros return without a value and cannot be
    // used in a function that gives back a cookie.
    IConnectionPointContainerPtr sipContainer(IFaxServerPtr{pServer});
    IConnectionPointPtr sipPoint;
    EXPECT_EQ(sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint), S_OK);
    DWORD dwCookie = 0;
    EXPECT_EQ(sipPoint->Advise(pSink->GetUnknown(), &dwCookie), S_OK);
    return dwCookie;
  }

  CFakeFaxService m_fake;
};

// Four calls show the order: the newer rule answers calls 1 and 2 and is then spent, the older one
// without a limit answers call 3, and with the rules cleared call 4 succeeds. CountCalls includes
// the failed calls, hence 4, while ConnectCalls counts only the one that connected.
TEST_F(FakeFaxServiceTest, NewestFittingRuleDecidesUntilItIsSpent) {
  IFaxServerPtr sipServer = m_fake.NewServer();
  m_fake.Fail("IFaxServer.Connect", E_ACCESSDENIED);
  m_fake.Fail("IFaxServer.Connect", 0x800706BE).Times(2);
  EXPECT_EQ(ErrorOf([&] { sipServer->Connect(L""); }), static_cast<HRESULT>(0x800706BE));
  EXPECT_EQ(ErrorOf([&] { sipServer->Connect(L""); }), static_cast<HRESULT>(0x800706BE));
  EXPECT_EQ(ErrorOf([&] { sipServer->Connect(L""); }), E_ACCESSDENIED);
  m_fake.Behaviour().ClearRules();
  EXPECT_EQ(ErrorOf([&] { sipServer->Connect(L""); }), S_OK);
  EXPECT_EQ(m_fake.CountCalls("IFaxServer.Connect"), 4);
  EXPECT_EQ(m_fake.ConnectCalls(), 1);
}

TEST_F(FakeFaxServiceTest, ForIdLimitsARuleToOneObjectOrLookup) {
  m_fake.AddOutboxJob(L"a1").Pages = 3;
  m_fake.AddOutboxJob(L"a2").Pages = 4;
  // What ForId compares depends on the member: the job's own ID for a job property, the ID asked
  // for in GetJob, and the index written as text for get_Item.
  m_fake.Fail("IFaxOutgoingJob.get_Pages", E_FAIL).ForId(L"a2");
  m_fake.Fail("IFaxOutgoingQueue.GetJob", 0x800706BA).ForId(L"a3");
  m_fake.ReturnNull("IFaxOutgoingJobs.get_Item").ForId(L"1");
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxOutgoingQueuePtr sipQueue = sipServer->GetFolders()->GetOutgoingQueue();

  EXPECT_EQ(sipQueue->GetJob(L"a1")->GetPages(), 3);
  IFaxOutgoingJobPtr sipJob2 = sipQueue->GetJob(L"a2");
  EXPECT_EQ(ErrorOf([&] { sipJob2->GetPages(); }), E_FAIL);
  EXPECT_EQ(ErrorOf([&] { sipQueue->GetJob(L"a3"); }), static_cast<HRESULT>(0x800706BA));
  // No rule fits a4, so this is the answer of an ordinary lookup that finds nothing, unlike the
  // injected code for a3.
  EXPECT_EQ(ErrorOf([&] { sipQueue->GetJob(L"a4"); }), FAX_E_MESSAGE_NOT_FOUND);

  IFaxOutgoingJobsPtr sipJobs = sipQueue->GetJobs();
  // ReturnNull is a success with no object: nothing is raised and the pointer is empty. Item 2
  // still comes through, since the rule names index 1 only.
  EXPECT_FALSE(sipJobs->GetItem(1));
  EXPECT_TRUE(sipJobs->GetItem(2)->GetId() == L"a2");
}

TEST_F(FakeFaxServiceTest, PropertyNameWithoutPrefixCoversReadAndWrite) {
  m_fake.AddDevice(L"Virtual Fax Modem 1");
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxDevicePtr sipDevice = sipServer->GetDevices()->GetItem(1);
  // With put_ the rule leaves the read alone; the bare name on the next line catches both
  // directions.
  m_fake.Fail("IFaxDevice.put_SendEnabled", E_ACCESSDENIED);
  m_fake.Fail("IFaxDevice.ReceiveMode", E_HANDLE);

  EXPECT_EQ(ErrorOf([&] { sipDevice->GetSendEnabled(); }), S_OK);
  EXPECT_EQ(ErrorOf([&] { sipDevice->PutSendEnabled(VARIANT_FALSE); }), E_ACCESSDENIED);
  EXPECT_EQ(ErrorOf([&] { sipDevice->GetReceiveMode(); }), E_HANDLE);
  EXPECT_EQ(ErrorOf([&] { sipDevice->PutReceiveMode(fdrmNO_ANSWER); }), E_HANDLE);
  // Calls that a rule made fail are listed too, in call order. The dot in the filter keeps out the
  // IFaxDevices calls that led to the device.
  EXPECT_EQ(m_fake.CallNames("IFaxDevice."),
            (std::vector<std::string>{"IFaxDevice.get_SendEnabled", "IFaxDevice.put_SendEnabled",
                                      "IFaxDevice.get_ReceiveMode", "IFaxDevice.put_ReceiveMode"}));
}

TEST_F(FakeFaxServiceTest, RulesThatCouldNeverFireAreRefused) {
  // In order: a misspelt member, a wrapper's name instead of the member's, Fail with a success
  // code, ReturnCode with a failure code, null for a number, null for a name that also covers a
  // write, null for a method without a result, and a success code for a creation. Refusing them
  // when the rule is added keeps a typing error from passing as a test in which nothing failed.
  const std::vector<std::function<void()>> rules = {
      [&] { m_fake.Fail("IFaxServer.Conect", E_FAIL); },
      [&] { m_fake.Fail("IFaxServer.GetFolders", E_FAIL); },
      [&] { m_fake.Fail("IFaxServer.Connect", S_FALSE); },
      [&] { m_fake.ReturnCode("IFaxServer.Connect", E_FAIL); },
      [&] { m_fake.ReturnNull("IFaxOutgoingJob.get_Pages"); },
      [&] { m_fake.ReturnNull("IFaxDocument.Body"); },
      [&] { m_fake.ReturnNull("IFaxServer.Connect"); },
      [&] { m_fake.ReturnCode("FaxServer.CreateInstance", S_FALSE); },
  };
  // The index is printed on failure, as the lambdas cannot be told apart otherwise.
  for (size_t i = 0; i < rules.size(); ++i) EXPECT_THROW(rules[i](), std::invalid_argument) << i;
  // And the forms that are fine.
  m_fake.ReturnNull("IFaxDocument.get_Body");
  // The bare name is accepted here, while IFaxDocument.Body is not, because that one includes
  // put_Body.
  m_fake.ReturnNull("IFaxServer.Folders");
  m_fake.ReturnNull("IConnectionPointContainer.FindConnectionPoint");
  m_fake.ReturnCode("IFaxDevice.put_TSID", S_FALSE);
  m_fake.Fail("FaxDocument.CreateInstance", REGDB_E_CLASSNOTREG);
}

TEST_F(FakeFaxServiceTest, OnCallRunsBeforeTheResultIsDecided) {
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxOutgoingQueuePtr sipQueue = sipServer->GetFolders()->GetOutgoingQueue();
  // The job does not exist when GetJob is called; the action adds it and the same call finds it.
  // Times(1) keeps later lookups from adding it again.
  m_fake.OnCall("IFaxOutgoingQueue.GetJob", [&] { m_fake.AddOutboxJob(L"late"); }).Times(1);
  EXPECT_TRUE(sipQueue->GetJob(L"late")->GetId() == L"late");
  EXPECT_EQ(m_fake.Outbox().size(), 1u);

  // A rule added by an action already decides the call that ran it.
  m_fake.OnCall("IFaxOutgoingQueue.Refresh",
                [&] { m_fake.Fail("IFaxOutgoingQueue.Refresh", E_FAIL); });
  EXPECT_EQ(ErrorOf([&] { sipQueue->Refresh(); }), E_FAIL);
}

TEST_F(FakeFaxServiceTest, ConnectedSubmitQueuesOneJobPerRecipientAndGivesTheirIds) {
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxDocumentPtr sipDocument = m_fake.NewDocument();
  sipDocument->PutBody(L"/tmp/sample.tif");
  sipDocument->PutPriority(fptHIGH);
  // The same number three times: equal recipients are not merged, so three jobs are expected.
  for (int i = 0; i < 3; ++i) sipDocument->GetRecipients()->Add(L"102", _bstr_t());

  _variant_t vJobIds = sipDocument->ConnectedSubmit(sipServer);

  ASSERT_EQ(vJobIds.vt, VT_ARRAY | VT_BSTR);
  // Starting at -1 makes a bounds call that sets nothing show up in the checks. The upper bound is
  // inclusive, so 0 to 2 means three IDs.
  LONG lLower = -1, lUpper = -1;
  SafeArrayGetLBound(vJobIds.parray, 1, &lLower);
  SafeArrayGetUBound(vJobIds.parray, 1, &lUpper);
  EXPECT_EQ(lLower, 0);
  ASSERT_EQ(lUpper, 2);
  // Must hold before the loop, which moves through the outbox in step with the array and would
  // otherwise run past its end.
  ASSERT_EQ(m_fake.Outbox().size(), 3u);
  auto itJob = m_fake.Outbox().begin();
  for (LONG i = 0; i <= lUpper; ++i, ++itJob) {
    BSTR bstrId = nullptr;
    // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
    ASSERT_EQ(SafeArrayGetElement(vJobIds.parray, &i, &bstrId), S_OK);
    EXPECT_EQ(std::wstring(bstrId), itJob->Id);
    SysFreeString(bstrId);
    EXPECT_EQ(itJob->Recipient.FaxNumber, L"102");
    EXPECT_EQ(itJob->Priority, fptHIGH);
    // The jobs of one broadcast share a submission ID but have job IDs of their own.
    EXPECT_EQ(itJob->SubmissionId, m_fake.Outbox().front().SubmissionId);
    // 2^56 is 16^14, written in hexadecimal as a 1 and fourteen zeros, which makes fifteen digits.
    EXPECT_GE(itJob->Id.size(), 15u) << "IDs are at least 2^56";
  }
  EXPECT_NE(m_fake.Outbox().front().Id, m_fake.Outbox().back().Id);

  const CFakeFaxDocumentData& document = m_fake.Documents().front();
  EXPECT_EQ(m_fake.Documents().size(), 1u);
  // One submission with three recipients counts once here and in Submissions(); only the job IDs
  // are per recipient.
  EXPECT_EQ(document.nSubmissions, 1);
  EXPECT_EQ(document.Recipients.size(), 3u);
  EXPECT_EQ(document.SubmittedJobIds.size(), 3u);
  EXPECT_EQ(document.Body, L"/tmp/sample.tif");
  EXPECT_EQ(m_fake.Submissions(), 1);
}

TEST_F(FakeFaxServiceTest, ConnectedSubmitRefusesWhatCannotBeSent) {
  IFaxServerPtr sipConnected = NewConnectedServer();
  IFaxServerPtr sipUnconnected = m_fake.NewServer();
  IFaxDocumentPtr sipEmpty = m_fake.NewDocument();
  IFaxDocumentPtr sipDocument = m_fake.NewDocument();
  // With a recipient in place, the refusals of this document below can only come from the server
  // argument.
  sipDocument->GetRecipients()->Add(L"102");

  EXPECT_EQ(ErrorOf([&] { sipEmpty->ConnectedSubmit(sipConnected); }), E_INVALIDARG);
  EXPECT_EQ(ErrorOf([&] { sipDocument->ConnectedSubmit(sipUnconnected); }),
            RPC_S_SERVER_UNAVAILABLE_HR);
  EXPECT_EQ(ErrorOf([&] { sipDocument->ConnectedSubmit(nullptr); }), E_POINTER);
  // A refused submission leaves no trace: neither a job nor a count.
  EXPECT_TRUE(m_fake.Outbox().empty());
  EXPECT_EQ(m_fake.Submissions(), 0);

  // A null result submits nothing, as the service passes the call over.
  m_fake.ReturnNull("IFaxDocument.ConnectedSubmit");
  // VT_EMPTY instead of an array: a caller has to check the type before it reads parray.
  EXPECT_EQ(sipDocument->ConnectedSubmit(sipConnected).vt, VT_EMPTY);
  EXPECT_TRUE(m_fake.Outbox().empty());
  EXPECT_EQ(m_fake.Submissions(), 0);
}

TEST_F(FakeFaxServiceTest, RecipientsStopAtTheBroadcastLimit) {
  // The temporary document pointer is released at the end of this statement; the recipients stay
  // usable without it.
  IFaxRecipientsPtr sipRecipients = m_fake.NewDocument()->GetRecipients();
  for (LONG i = 0; i < FAX_MAX_RECIPIENTS; ++i) sipRecipients->Add(L"102");
  // Add number 1001 fails, and the count below shows that it added nothing.
  EXPECT_EQ(ErrorOf([&] { sipRecipients->Add(L"102"); }), FAX_E_RECIPIENTS_LIMIT);
  EXPECT_EQ(sipRecipients->GetCount(), FAX_MAX_RECIPIENTS);
}

TEST_F(FakeFaxServiceTest, WritesThroughEverySenderObjectReachTheDocument) {
  IFaxDocumentPtr sipDocument = m_fake.NewDocument();
  EXPECT_TRUE(sipDocument->GetSender()->GetName() == L"Name");
  // GetSender is called anew for each write, so this also shows that no written value stays behind
  // in one sender object.
  sipDocument->GetSender()->PutName(L"");
  sipDocument->GetSender()->PutZipCode(L"");
  IFaxRecipientPtr sipRecipient = sipDocument->GetRecipients()->Add(L"101", L"first");
  sipRecipient->PutName(L"renamed");

  const CFakeFaxDocumentData& document = m_fake.Documents().front();
  EXPECT_EQ(document.Sender.Name, L"");
  EXPECT_EQ(document.Sender.ZipCode, L"");
  // A field that was not written keeps its default.
  EXPECT_EQ(document.Sender.City, L"City");
  EXPECT_EQ(document.Recipients.at(0).Name, L"renamed");
  EXPECT_EQ(m_fake.CallNames("IFaxSender.put_"),
            (std::vector<std::string>{"IFaxSender.put_Name", "IFaxSender.put_ZipCode"}));
  // The last recorded call is the recipient's put_Name; the value written is kept with the call as
  // text.
  EXPECT_EQ(m_fake.Calls().back().strArgument, L"renamed");
}

TEST_F(FakeFaxServiceTest, JobCollectionsAreSnapshotsAndCancelRemovesTheJob) {
  m_fake.AddOutboxJob(L"b1");
  m_fake.AddOutboxJob(L"b2");
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxOutgoingQueuePtr sipQueue = sipServer->GetFolders()->GetOutgoingQueue();
  // Taken before the Cancel, so it holds b1 and b2 to the end of the test while the outbox shrinks
  // to b2.
  IFaxOutgoingJobsPtr sipJobs = sipQueue->GetJobs();

  IFaxOutgoingJobPtr sipJob = sipJobs->GetItem(1);
  EXPECT_EQ(sipJob->Cancel(), S_OK);
  EXPECT_EQ(sipJobs->GetCount(), 2);
  EXPECT_TRUE(sipJobs->GetItem(1)->GetId() == L"b1");
  ASSERT_EQ(m_fake.Outbox().size(), 1u);
  EXPECT_EQ(m_fake.Outbox().front().Id, L"b2");
  EXPECT_EQ(ErrorOf([&] { sipQueue->GetJob(L"b1"); }), FAX_E_MESSAGE_NOT_FOUND);
  // The job object outlives its job: a second Cancel reaches the service and fails there, because
  // the ID is gone.
  EXPECT_EQ(ErrorOf([&] { sipJob->Cancel(); }), FAX_E_MESSAGE_NOT_FOUND);
}

TEST_F(FakeFaxServiceTest, MessageIteratorEndsWithNoMoreItems) {
  m_fake.AddInboxMessage(L"c1");
  m_fake.AddInboxMessage(L"c2");
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxIncomingMessageIteratorPtr sipIterator =
      sipServer->GetFolders()->GetIncomingArchive()->GetMessages();
  std::vector<std::wstring> deleted;
  // A new iterator already stands on the first message, so GetMessage comes before MoveNext.
  // Deleting c1 does not shift the walk, and c2 is still visited next.
  while (sipIterator->GetAtEOF() == VARIANT_FALSE) {
    IFaxIncomingMessagePtr sipMessage = sipIterator->GetMessage();
    deleted.push_back(static_cast<const wchar_t*>(sipMessage->GetId()));
    sipMessage->Delete();
    sipIterator->MoveNext();
  }
  EXPECT_EQ(deleted, (std::vector<std::wstring>{L"c1", L"c2"}));
  EXPECT_TRUE(m_fake.Inbox().empty());
  const HRESULT hrNoMoreItems = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(ErrorOf([&] { sipIterator->GetMessage(); }), hrNoMoreItems);
  // The MoveNext after c2 succeeded and reached the end; only a further one fails. The failed call
  // is recorded all the same.
  EXPECT_EQ(ErrorOf([&] { sipIterator->MoveNext(); }), hrNoMoreItems);
  EXPECT_EQ(m_fake.Calls().back().strMember, "IFaxIncomingMessageIterator.MoveNext");
}

TEST_F(FakeFaxServiceTest, CopyTiffWritesTheImageOrFails) {
  // The length is needed because of the zero byte: 4 bytes up to and including it plus 10 for
  // "fake image" make 14. Without it the string would end after "II*".
  std::string strImage("II*\0fake image", 14);
  m_fake.AddIncomingJob(L"d1").TiffImage = strImage;
  IFaxServerPtr sipServer = NewConnectedServer();
  IFaxIncomingJobPtr sipJob = sipServer->GetFolders()->GetIncomingQueue()->GetJob(L"d1");
  // The process ID keeps test runs in parallel from writing to the same file.
  std::string strPath =
      ::testing::TempDir() + "faxcomex_fake_copy_" + std::to_string(getpid()) + ".tif";

  EXPECT_EQ(sipJob->CopyTiff(strPath.c_str()), S_OK);
  std::ifstream file(strPath, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), strImage);
  std::remove(strPath.c_str());

  // Only failure as such is checked, not a particular code.
  EXPECT_TRUE(FAILED(ErrorOf([&] { sipJob->CopyTiff(L"/nonexistent-dir/x.tif"); })));
}

TEST_F(FakeFaxServiceTest, ServerNeedsItsConnection) {
  IFaxServerPtr sipServer = m_fake.NewServer();
  // Creating a server does not connect it, and its objects cannot be reached before Connect or
  // after Disconnect.
  EXPECT_EQ(ErrorOf([&] { sipServer->GetFolders(); }), RPC_S_SERVER_UNAVAILABLE_HR);
  sipServer->Connect(L"");
  EXPECT_EQ(m_fake.ConnectedServers(), 1);
  EXPECT_TRUE(sipServer->GetFolders());
  sipServer->Disconnect();
  EXPECT_EQ(m_fake.ConnectedServers(), 0);
  EXPECT_EQ(ErrorOf([&] { sipServer->GetDevices(); }), RPC_S_SERVER_UNAVAILABLE_HR);
  // A Disconnect with nothing to end is no call of the service's.
  EXPECT_EQ(ErrorOf([&] { sipServer->Disconnect(); }), S_OK);
  // Two calls were made, but only the one that ended a connection counts.
  EXPECT_EQ(m_fake.DisconnectCalls(), 1);
}

TEST_F(FakeFaxServiceTest, EventsReachTheSinksOfServersListeningForTheirClass) {
  // A new sink starts with one reference, which belongs to the test. It keeps the sink readable
  // after its server is gone and is given back by Release at the end.
  auto* pSinkBoth = new CRecordingSink;
  auto* pSinkIncoming = new CRecordingSink;
  auto* pSinkDeaf = new CRecordingSink;
  IFaxServerPtr sipBoth = NewConnectedServer();
  IFaxServerPtr sipIncoming = NewConnectedServer();
  IFaxServerPtr sipDeaf = NewConnectedServer();
  Advise(sipBoth, pSinkBoth);
  Advise(sipIncoming, pSinkIncoming);
  Advise(sipDeaf, pSinkDeaf);
  // Combining two flags gives an integer (1 | 2 = 3), which C++ does not turn back into the
  // enumeration without a cast.
  sipBoth->ListenToServerEvents(
      static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(fsetIN_QUEUE | fsetOUT_QUEUE));
  sipIncoming->ListenToServerEvents(fsetIN_QUEUE);

  CFakeFaxJobStatusData status;
  status.Status = fjsRETRYING;
  status.ExtendedStatusCode = fjesBUSY;
  status.ExtendedStatus = L"busy";
  status.CurrentPage = 2;
  // The result is the number of sinks reached. Only sipBoth listens for the outgoing queue, so 1;
  // two servers listen for the incoming queue, so 2. sipDeaf has a sink but never asked for
  // events, so it is not counted.
  EXPECT_EQ(m_fake.FireOutgoingJobChanged(L"e1", status), 1);
  EXPECT_EQ(m_fake.FireIncomingJobAdded(L"e2"), 2);

  ASSERT_EQ(pSinkBoth->m_events.size(), 2u);
  const CRecordingSink::Event& changed = pSinkBoth->m_events[0];
  EXPECT_EQ(changed.dispid, DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED);
  EXPECT_EQ(changed.cArgs, 3u);
  EXPECT_EQ(changed.pServer, static_cast<IDispatch*>(sipBoth.GetInterfacePtr()));
  EXPECT_EQ(changed.strJobId, L"e1");
  EXPECT_EQ(changed.lStatus, fjsRETRYING);
  EXPECT_EQ(changed.lExtendedStatusCode, fjesBUSY);
  EXPECT_EQ(changed.strExtendedStatus, L"busy");
  EXPECT_EQ(changed.lCurrentPage, 2);
  EXPECT_EQ(pSinkBoth->m_events[1].dispid, DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED);
  EXPECT_EQ(pSinkBoth->m_events[1].cArgs, 2u);
  ASSERT_EQ(pSinkIncoming->m_events.size(), 1u);
  EXPECT_EQ(pSinkIncoming->m_events[0].strJobId, L"e2");
  EXPECT_TRUE(pSinkDeaf->m_events.empty());

  // Disconnecting ends the events of that server.
  sipBoth->Disconnect();
  // Down from 2 to 1: sipIncoming is still connected and listening.
  EXPECT_EQ(m_fake.FireIncomingJobRemoved(L"e2"), 1);
  // No sink was unadvised; releasing the servers is enough to end their connections.
  sipBoth = sipIncoming = sipDeaf = nullptr;
  EXPECT_EQ(m_fake.AdvisedSinks(), 0);
  pSinkBoth->Release();
  pSinkIncoming->Release();
  pSinkDeaf->Release();
}

TEST_F(FakeFaxServiceTest, SinkMayUnadviseAndDropItsServerWhileAnEventIsDelivered) {
  auto* pSink = new CRecordingSink;
  IFaxServerPtr sipServer = NewConnectedServer();
  DWORD dwCookie = Advise(sipServer, pSink);
  sipServer->ListenToServerEvents(fsetOUT_QUEUE);
  // Captures by reference, so the hook clears the test's own sipServer. It can, as the variable
  // outlives the delivery.
  pSink->m_onEvent = [&] {
    IConnectionPointContainerPtr sipContainer(sipServer);
    IConnectionPointPtr sipPoint;
    sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint);
    EXPECT_EQ(sipPoint->Unadvise(dwCookie), S_OK);
    // The point and the container refer to the server as well, so they go first; otherwise the
    // release of sipServer would not be the last one.
    sipPoint = nullptr;
    sipContainer = nullptr;
    sipServer = nullptr;  // the last reference of the program
  };
  // The sink was reached, so it counts although it unadvised itself during the call. The next
  // event finds nobody.
  EXPECT_EQ(m_fake.FireOutgoingJobRemoved(L"f1"), 1);
  EXPECT_EQ(m_fake.FireOutgoingJobRemoved(L"f2"), 0);
  EXPECT_EQ(pSink->m_events.size(), 1u);
  pSink->Release();
}

TEST_F(FakeFaxServiceTest, AdviseCanBeMadeToFail) {
  auto* pSink = new CRecordingSink;
  IFaxServerPtr sipServer = NewConnectedServer();
  m_fake.Fail("IConnectionPoint.Advise", CONNECT_E_ADVISELIMIT);
  IConnectionPointContainerPtr sipContainer(sipServer);
  IConnectionPointPtr sipPoint;
  ASSERT_EQ(sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint), S_OK);
  DWORD dwCookie = 1;
  // Connection point calls return their HRESULT instead of raising it, so ErrorOf is not needed
  // here.
  EXPECT_EQ(sipPoint->Advise(pSink->GetUnknown(), &dwCookie), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(m_fake.AdvisedSinks(), 0);
  // The server offers IFaxServerNotify as an event interface; asking for its own interface finds
  // no connection point.
  EXPECT_EQ(sipContainer->FindConnectionPoint(__uuidof(IFaxServer), &sipPoint),
            CONNECT_E_NOCONNECTION);
  sipPoint = nullptr;
  sipContainer = nullptr;
  sipServer = nullptr;
  pSink->Release();
}

TEST_F(FakeFaxServiceTest, RegistrationMakesTheProgIdsReachTheFakeForItsLifetime) {
  CLSID clsid{};
  // An unknown ProgID fails when the name is looked up, before a class is involved.
  EXPECT_EQ(CLSIDFromProgID(L"FaxComEx.FaxServer", &clsid), CO_E_CLASSSTRING);
  {
    // Declared first in the block and therefore destroyed last, after the pointers created through
    // it have been released.
    CFakeFaxRegistration registration(m_fake);
    IFaxServerPtr sipServer;
    EXPECT_EQ(sipServer.CreateInstance("FaxComEx.FaxServer"), S_OK);
    ASSERT_TRUE(sipServer);
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(sipDocument.CreateInstance("FaxComEx.FaxDocument"), S_OK);
    EXPECT_EQ(m_fake.ServersCreated(), 1);
    EXPECT_EQ(m_fake.Documents().size(), 1u);

    m_fake.Fail("FaxServer.CreateInstance", FAX_E_SRV_OUTOFMEMORY).Times(1);
    IFaxServerPtr sipSecond;
    EXPECT_EQ(sipSecond.CreateInstance("FaxComEx.FaxServer"), FAX_E_SRV_OUTOFMEMORY);
    EXPECT_FALSE(sipSecond);
  }
  IFaxServerPtr sipServer;
  EXPECT_EQ(sipServer.CreateInstance("FaxComEx.FaxServer"), CO_E_CLASSSTRING);
  // By CLSID the name lookup is skipped, so the missing class itself is reported, with a different
  // code than above.
  EXPECT_EQ(sipServer.CreateInstance(CLSID_FaxServer), REGDB_E_CLASSNOTREG);
}

TEST_F(FakeFaxServiceTest, RegistrationPutsBackTheClassItReplaced) {
  // The earlier class answers with a code used nowhere else in the test, so the result of
  // CreateInstance tells which registration was reached.
  const HRESULT hrMarker = static_cast<HRESULT>(0x8004CAFE);
  ASSERT_EQ(ComRegisterClass(L"FaxComEx.FaxServer", CLSID_FaxServer,
                             [=](IUnknown**) { return hrMarker; }),
            S_OK);
  {
    // With these flags only the server class is taken over; the document's ProgID stays unknown.
    CFakeFaxRegistration registration(m_fake, true, false);
    IFaxServerPtr sipServer;
    EXPECT_EQ(sipServer.CreateInstance("FaxComEx.FaxServer"), S_OK);
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(sipDocument.CreateInstance("FaxComEx.FaxDocument"), CO_E_CLASSSTRING);
  }
  IFaxServerPtr sipServer;
  EXPECT_EQ(sipServer.CreateInstance("FaxComEx.FaxServer"), hrMarker);
  // Registrations last beyond the test body, and the test above expects the ProgID to be unknown
  // when it starts.
  EXPECT_EQ(ComUnregisterClass(CLSID_FaxServer), S_OK);
}

}  // namespace
