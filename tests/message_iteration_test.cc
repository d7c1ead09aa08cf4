// The archives' message iterators of the fax proxies against a real
// faxsvc whose Sent Items hold more messages than one batch: every message
// once and in order, its properties as the service holds them, and what the
// snapshot does not hold still reaching the service.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "service_protocol/fax_codes.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/remote_value.h"

namespace {

using faxsvc::CFaxJob;
using faxsvc::EFolder;

constexpr uint64_t kFirstId = (uint64_t{1} << 56) + 500;
constexpr int kMessages = 250;
// This one was never sent to its end; its TransmissionEnd fails.
constexpr int kUnended = 7;

std::wstring W(const _bstr_t& bstr) { return bstr.length() == 0 ? L"" : static_cast<const wchar_t*>(bstr); }
std::wstring IdOf(int n) { return RemoteWideFromUtf8(faxsvc::IdToText(kFirstId + static_cast<uint64_t>(n))); }

class MessageIterationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, mkdir(m_service.StateDirectory().c_str(), 0700));
    Fill();
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    ASSERT_EQ(S_OK, m_sipServer.CreateInstance(L"FaxComEx.FaxServer", nullptr, CLSCTX_SERVER));
    m_sipServer->Connect(L"");
    m_sipSentItems = m_sipServer->GetFolders()->GetOutgoingArchive();
  }
  void TearDown() override {
    m_sipSentItems = nullptr;
    m_sipServer = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
    m_pEnvironment.reset();
  }

  void Fill() {
    faxsvc::CFaxStore store;
    ASSERT_TRUE(store.Open(m_service.StateDirectory())) << store.Error();
    store.Groups().OpenBatch();
    for (int n = 0; n < kMessages; ++n) {
      CFaxJob job;
      job.m_nId = kFirstId + static_cast<uint64_t>(n);
      job.m_eFolder = EFolder::kSentItems;
      job.m_nStatus = service_protocol::kJobCompleted;
      job.m_nSubmissionId = job.m_nId;
      job.m_strRecipientNumber = "555 " + std::to_string(n);
      job.m_strTSID = "tsid " + std::to_string(n);
      job.m_strCSID = "csid " + std::to_string(n);
      job.m_strSubject = "subject " + std::to_string(n);
      job.m_strDeviceName = "Virtual Fax Modem 1";
      job.m_nPages = n % 5 + 1;
      job.m_nRetries = n % 3;
      job.m_nTransmissionStartMs = 1767225600000 + n * 1000;
      job.m_nTransmissionEndMs = n == kUnended ? 0 : job.m_nTransmissionStartMs + 500;
      ASSERT_TRUE(store.Jobs().Save(job)) << store.Error();
    }
    ASSERT_TRUE(store.Settings().SaveNextId(kFirstId + kMessages));
    ASSERT_TRUE(store.Groups().CommitBatch()) << store.Error();
  }
  // A faxsvc command such as {"fault", "Pages", "--fail", "0x80070005"}.
  void Control(const std::vector<std::string>& words) {
    ProcessResult result = m_service.Control(words);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }

  CFaxsvcProcess m_service;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  IFaxServerPtr m_sipServer;
  IFaxOutgoingArchivePtr m_sipSentItems;
};

TEST_F(MessageIterationTest, EveryMessageComesOnceInOrderWithThePropertiesTheServiceHolds) {
  IFaxOutgoingMessageIteratorPtr sipIterator = m_sipSentItems->GetMessages(100);
  int n = 0;
  while (!sipIterator->GetAtEOF()) {
    IFaxOutgoingMessagePtr sipMessage = sipIterator->GetMessage();
    ASSERT_LT(n, kMessages);
    SCOPED_TRACE("message " + std::to_string(n));
    ASSERT_EQ(IdOf(n), W(sipMessage->GetId()));
    // As the store holds it, and as the same message looked up by its ID.
    EXPECT_EQ(L"tsid " + std::to_wstring(n), W(sipMessage->GetTSID()));
    EXPECT_EQ(L"csid " + std::to_wstring(n), W(sipMessage->GetCSID()));
    EXPECT_EQ(L"subject " + std::to_wstring(n), W(sipMessage->GetSubject()));
    EXPECT_EQ(n % 5 + 1, sipMessage->GetPages());
    EXPECT_EQ(n % 3, sipMessage->GetRetries());
    IFaxOutgoingMessagePtr sipLookedUp = m_sipSentItems->GetMessage(IdOf(n).c_str());
    EXPECT_EQ(W(sipLookedUp->GetTSID()), W(sipMessage->GetTSID()));
    EXPECT_EQ(W(sipLookedUp->GetCSID()), W(sipMessage->GetCSID()));
    EXPECT_EQ(W(sipLookedUp->GetSubject()), W(sipMessage->GetSubject()));
    EXPECT_EQ(W(sipLookedUp->GetSubmissionId()), W(sipMessage->GetSubmissionId()));
    EXPECT_EQ(sipLookedUp->GetPages(), sipMessage->GetPages());
    EXPECT_EQ(sipLookedUp->GetRetries(), sipMessage->GetRetries());
    EXPECT_EQ(sipLookedUp->GetTransmissionStart(), sipMessage->GetTransmissionStart());
    if (n == kUnended) {
      _com_error expected = Raised([&] { sipLookedUp->GetTransmissionEnd(); });
      _com_error seen = Raised([&] { sipMessage->GetTransmissionEnd(); });
      EXPECT_EQ(expected.Error(), seen.Error());
      EXPECT_EQ(W(expected.Description()), W(seen.Description()));
    } else {
      EXPECT_EQ(sipLookedUp->GetTransmissionEnd(), sipMessage->GetTransmissionEnd());
    }
    // A second look at the same position gives the same message.
    EXPECT_EQ(IdOf(n), W(sipIterator->GetMessage()->GetId()));
    sipIterator->MoveNext();
    ++n;
  }
  EXPECT_EQ(kMessages, n);
  EXPECT_EQ(static_cast<HRESULT>(0x80070103), Raised([&] { sipIterator->MoveNext(); }).Error());
  EXPECT_EQ(static_cast<HRESULT>(0x80070103), Raised([&] { sipIterator->GetMessage(); }).Error());
}

TEST_F(MessageIterationTest, SnapshotRepliesAreAnsweredByTheClientObjectsAlone) {
  // Known by their form, a looked-up message's snapshot and a Prefetch
  // batch answer their reads even once the service is gone; only what they
  // do not hold needs it.
  IFaxOutgoingMessagePtr sipLookedUp = m_sipSentItems->GetMessage(IdOf(3).c_str());
  IFaxOutgoingMessageIteratorPtr sipIterator = m_sipSentItems->GetMessages(100);
  IFaxOutgoingMessagePtr sipFirst = sipIterator->GetMessage();
  m_service.Kill();
  EXPECT_EQ(IdOf(3), W(sipLookedUp->GetId()));
  EXPECT_EQ(4, sipLookedUp->GetPages());
  EXPECT_EQ(IdOf(0), W(sipFirst->GetId()));
  EXPECT_EQ(1, sipFirst->GetPages());
  EXPECT_TRUE(FAILED(Raised([&] { sipLookedUp->Delete(); }).Error()));
}

TEST_F(MessageIterationTest, WhatASnapshotLacksStillReachesTheService) {
  IFaxOutgoingMessageIteratorPtr sipIterator = m_sipSentItems->GetMessages(100);
  IFaxOutgoingMessagePtr sipFirst = sipIterator->GetMessage();
  sipIterator->MoveNext();
  IFaxOutgoingMessagePtr sipSecond = sipIterator->GetMessage();
  // Objects and methods are the message's service object's.
  EXPECT_EQ(L"555 0", W(sipFirst->GetRecipient()->GetFaxNumber()));
  sipSecond->Delete();
  EXPECT_EQ(FAX_E_MESSAGE_NOT_FOUND, Raised([&] { m_sipSentItems->GetMessage(IdOf(1).c_str()); }).Error());
  EXPECT_EQ(FAX_E_MESSAGE_NOT_FOUND, Raised([&] { sipSecond->Delete(); }).Error());
  // The iterator outlives neither the messages it gave nor their way to the service.
  sipIterator = nullptr;
  EXPECT_EQ(L"", W(sipFirst->GetSender()->GetName()));

  // A fault rule that waits for a property when the batch is read, or when
  // the message is looked up, leaves the property to the service, which
  // answers with the fault.
  Control({"fault", "OutgoingMessage.Pages", "--id", faxsvc::IdToText(kFirstId + 3), "--count", "2", "--fail",
           "0x80070005", "--description", "denied"});
  sipIterator = m_sipSentItems->GetMessages(100);
  for (int n = 0; n < 2; ++n) sipIterator->MoveNext();  // past 0 and 2: 1 is gone
  IFaxOutgoingMessagePtr sipFourth = sipIterator->GetMessage();
  IFaxOutgoingMessagePtr sipLookedUp = m_sipSentItems->GetMessage(IdOf(3).c_str());
  ASSERT_EQ(IdOf(3), W(sipFourth->GetId()));
  for (IFaxOutgoingMessagePtr& sipMessage : {std::ref(sipFourth), std::ref(sipLookedUp)}) {
    _com_error denied = Raised([&] { sipMessage->GetPages(); });
    EXPECT_EQ(static_cast<HRESULT>(0x80070005), denied.Error());
    EXPECT_EQ(L"denied", W(denied.Description()));
  }
  EXPECT_EQ(4, sipFourth->GetPages()) << "the fault was for two calls";
  EXPECT_EQ(4, sipLookedUp->GetPages());

  // So does a rule for the iterator's own members: its calls then go one by one.
  Control({"fault", "OutgoingMessageIterator.MoveNext", "--fail", "0x80004005", "--description", "stuck"});
  sipIterator = m_sipSentItems->GetMessages(100);
  _com_error stuck = Raised([&] { sipIterator->MoveNext(); });
  EXPECT_EQ(static_cast<HRESULT>(0x80004005), stuck.Error());
  EXPECT_EQ(L"stuck", W(stuck.Description()));
  sipIterator->MoveNext();
  EXPECT_EQ(IdOf(2), W(sipIterator->GetMessage()->GetId())) << "message 1 is deleted";
}

TEST_F(MessageIterationTest, RuleForTheMessagesIdIsAnsweredByTheServiceLikeAnyOtherRead) {
  Control({"fault", "OutgoingMessage.Id", "--null"});
  IFaxOutgoingMessageIteratorPtr sipIterator = m_sipSentItems->GetMessages(100);
  IFaxOutgoingMessagePtr sipFirst = sipIterator->GetMessage();
  EXPECT_EQ(L"", W(sipFirst->GetId())) << "the rule's null ID";
  EXPECT_EQ(L"tsid 0", W(sipFirst->GetTSID()));
  EXPECT_EQ(IdOf(0), W(sipFirst->GetId())) << "the rule was for one call";
  sipIterator->MoveNext();
  EXPECT_EQ(IdOf(1), W(sipIterator->GetMessage()->GetId()));

  // A rule for one message's ID: every message still comes, once and in order.
  Control({"fault", "OutgoingMessage.Id", "--id", faxsvc::IdToText(kFirstId + 150), "--fail", "0x80004005",
           "--description", "boom"});
  sipIterator = m_sipSentItems->GetMessages(100);
  int n = 0;
  for (; !sipIterator->GetAtEOF(); sipIterator->MoveNext(), ++n) {
    IFaxOutgoingMessagePtr sipMessage = sipIterator->GetMessage();
    ASSERT_LT(n, kMessages);
    if (n != 150) {
      ASSERT_EQ(IdOf(n), W(sipMessage->GetId()));
      continue;
    }
    _com_error boom = Raised([&] { sipMessage->GetId(); });
    EXPECT_EQ(static_cast<HRESULT>(0x80004005), boom.Error());
    EXPECT_EQ(L"boom", W(boom.Description()));
    EXPECT_EQ(L"subject 150", W(sipMessage->GetSubject()));
  }
  EXPECT_EQ(kMessages, n);
}

}  // namespace
