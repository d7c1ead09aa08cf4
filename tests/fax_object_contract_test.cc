// The contract of the fax object model that the program's unit tests take
// for granted: one typed suite, run against the in-process fake
// (CFakeFaxWorld) and against the fax proxies on a private faxsvc
// (CFaxsvcWorld). The fax proxies on the service are what a user meets,
// so where the two differ the fake is the one to follow.
//
// It lives with the end-to-end tests because half of it starts faxsvc, and
// because it holds the fake and the fax proxies side by side, which the
// folders of either keep apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "fake_fax_world.h"
#include "faxsvc_world.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "support/ansi_text.h"

namespace {

const HRESULT kNotFound = FAX_E_MESSAGE_NOT_FOUND;
const HRESULT kUnavailable = RPC_S_SERVER_UNAVAILABLE_HR;
const HRESULT kNoMoreItems = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
const wchar_t* const kNotConnected = L"The fax server is not connected.";
const wchar_t* const kClosed = L"The fax server connection of this object is closed.";
const wchar_t* const kNoInteger = L"The index of an item must be an integer.";

std::wstring W(const _bstr_t& bstr) {
  const wchar_t* psz = bstr;
  return psz != nullptr ? psz : L"";
}

std::string Hex(HRESULT hr) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
  return sz;
}

/// call must raise a _com_error with exactly hr and the description.
void ExpectFailure(HRESULT hr, const std::wstring& strDescription,
                   const std::function<void()>& call) {
  std::optional<_com_error> error = CaughtComError(call);
  ASSERT_TRUE(error) << "no _com_error was raised";
  EXPECT_EQ(Hex(hr), Hex(error->Error()));
  EXPECT_EQ(strDescription, W(error->Description()));
}

/// The job IDs ConnectedSubmit gave: a vector of BSTR from 0.
std::vector<std::wstring> IdsOf(const _variant_t& vIds) {
  std::vector<std::wstring> ids;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, vIds.vt);
  if (vIds.vt != (VT_ARRAY | VT_BSTR)) return ids;
  EXPECT_EQ(1u, SafeArrayGetDim(vIds.parray));
  LONG lLower = -1, lUpper = -2;
  SafeArrayGetLBound(vIds.parray, 1, &lLower);
  SafeArrayGetUBound(vIds.parray, 1, &lUpper);
  EXPECT_EQ(0, lLower);
  for (LONG i = lLower; i <= lUpper; ++i) {
    BSTR bstr = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(vIds.parray, &i, &bstr));
    ids.push_back(bstr != nullptr ? bstr : L"");
    SysFreeString(bstr);
  }
  return ids;
}

/// An ID as the service writes them: lower-case hexadecimal without leading
/// zeros, at least 2^56.
bool IsWellFormedId(const std::wstring& strId) {
  if (strId.size() < 15 || strId.size() > 16 || strId[0] == L'0') return false;
  for (wchar_t ch : strId)
    if (!((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f'))) return false;
  return true;
}

std::wstring Upper(std::wstring str) {
  for (wchar_t& ch : str)
    if (ch >= L'a' && ch <= L'f') ch = static_cast<wchar_t>(ch - L'a' + L'A');
  return str;
}

enum class EFolder { kOutbox, kSentItems, kIncoming, kInbox };

struct CFolderCase {
  EFolder eFolder;
  const char* pszName;
};

const CFolderCase kFolders[] = {
    {EFolder::kOutbox, "Outbox"},
    {EFolder::kSentItems, "Sent Items"},
    {EFolder::kIncoming, "Incoming"},
    {EFolder::kInbox, "Inbox"},
};

template <class World>
std::wstring AddTo(World& world, EFolder eFolder) {
  switch (eFolder) {
    case EFolder::kOutbox:
      return world.AddOutboxJob();
    case EFolder::kSentItems:
      return world.AddSentItem();
    case EFolder::kIncoming:
      return world.AddIncomingJob();
    case EFolder::kInbox:
      return world.AddInboxMessage();
  }
  return L"";
}

/// The ID of what GetJob or GetMessage of the folder finds for strId.
std::wstring LookUp(IFaxFolders* pFolders, EFolder eFolder, const std::wstring& strId) {
  switch (eFolder) {
    case EFolder::kOutbox:
      return W(pFolders->GetOutgoingQueue()->GetJob(strId.c_str())->GetId());
    case EFolder::kSentItems:
      return W(pFolders->GetOutgoingArchive()->GetMessage(strId.c_str())->GetId());
    case EFolder::kIncoming:
      return W(pFolders->GetIncomingQueue()->GetJob(strId.c_str())->GetId());
    case EFolder::kInbox:
      return W(pFolders->GetIncomingArchive()->GetMessage(strId.c_str())->GetId());
  }
  return L"";
}

/// Cancel (a job) or Delete (a message) of the fax with strId, as a call.
std::function<HRESULT()> Remover(IFaxFolders* pFolders, EFolder eFolder,
                                 const std::wstring& strId) {
  switch (eFolder) {
    case EFolder::kOutbox: {
      IFaxOutgoingJobPtr sipJob = pFolders->GetOutgoingQueue()->GetJob(strId.c_str());
      return [sipJob] { return sipJob->Cancel(); };
    }
    case EFolder::kSentItems: {
      IFaxOutgoingMessagePtr sipMessage = pFolders->GetOutgoingArchive()->GetMessage(strId.c_str());
      return [sipMessage] { return sipMessage->Delete(); };
    }
    case EFolder::kIncoming: {
      IFaxIncomingJobPtr sipJob = pFolders->GetIncomingQueue()->GetJob(strId.c_str());
      return [sipJob] { return sipJob->Cancel(); };
    }
    case EFolder::kInbox: {
      IFaxIncomingMessagePtr sipMessage = pFolders->GetIncomingArchive()->GetMessage(strId.c_str());
      return [sipMessage] { return sipMessage->Delete(); };
    }
  }
  return [] { return E_NOTIMPL; };
}

/// The IDs of a job collection in its order; positions outside it fail.
template <class IJobs>
std::vector<std::wstring> CollectionIds(IJobs* pJobs) {
  std::vector<std::wstring> ids;
  LONG lCount = pJobs->GetCount();
  for (LONG i = 1; i <= lCount; ++i) ids.push_back(W(pJobs->GetItem(i)->GetId()));
  const std::wstring strOf = L" of a collection of " + std::to_wstring(lCount);
  ExpectFailure(E_INVALIDARG, L"item 0" + strOf, [&] { pJobs->GetItem(0L); });
  ExpectFailure(E_INVALIDARG, L"item " + std::to_wstring(lCount + 1) + strOf,
                [&] { pJobs->GetItem(lCount + 1); });
  ExpectFailure(E_INVALIDARG, kNoInteger, [&] { pJobs->GetItem(L"1"); });
  return ids;
}

/// The IDs a message iterator walks; past the last one it fails.
template <class IIterator>
std::vector<std::wstring> IteratorIds(IIterator* pIterator) {
  std::vector<std::wstring> ids;
  while (pIterator->GetAtEOF() == VARIANT_FALSE && ids.size() < 100) {
    ids.push_back(W(pIterator->GetMessage()->GetId()));
    pIterator->MoveNext();
  }
  EXPECT_EQ(VARIANT_TRUE, pIterator->GetAtEOF());
  ExpectFailure(kNoMoreItems, L"the iterator is past the last message",
                [&] { pIterator->GetMessage(); });
  ExpectFailure(kNoMoreItems, L"the iterator is past the last message",
                [&] { pIterator->MoveNext(); });
  return ids;
}

/// The IDs of the folder as its collection or iterator gives them.
std::vector<std::wstring> ListIds(IFaxFolders* pFolders, EFolder eFolder, LONG lPrefetch) {
  switch (eFolder) {
    case EFolder::kOutbox:
      return CollectionIds(pFolders->GetOutgoingQueue()->GetJobs().GetInterfacePtr());
    case EFolder::kSentItems:
      return IteratorIds(pFolders->GetOutgoingArchive()->GetMessages(lPrefetch).GetInterfacePtr());
    case EFolder::kIncoming:
      return CollectionIds(pFolders->GetIncomingQueue()->GetJobs().GetInterfacePtr());
    case EFolder::kInbox:
      return IteratorIds(pFolders->GetIncomingArchive()->GetMessages(lPrefetch).GetInterfacePtr());
  }
  return {};
}

template <class World>
class FaxObjectContractTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  /// A new world; the test fails when it cannot start. Objects obtained in
  /// it go before it does.
  std::unique_ptr<World> StartWorld() {
    auto pWorld = std::make_unique<World>();
    std::string strError;
    if (!pWorld->Start(&strError)) {
      ADD_FAILURE() << World::kName << ": " << strError;
      return nullptr;
    }
    return pWorld;
  }

  static IFaxServerPtr NewServer() {
    IFaxServerPtr sipServer;
    EXPECT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer"));
    return sipServer;
  }
  static IFaxServerPtr ConnectedServer() {
    IFaxServerPtr sipServer = NewServer();
    if (sipServer) {
      EXPECT_EQ(S_OK, sipServer->Connect(L""));
    }
    return sipServer;
  }
  /// A document of the world's body for the numbers, at high priority.
  static IFaxDocumentPtr NewDocument(World& world, const std::vector<std::wstring>& numbers) {
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
    if (!sipDocument) return sipDocument;
    sipDocument->PutBody(world.BodyPath().c_str());
    sipDocument->PutPriority(fptHIGH);
    for (const std::wstring& strNumber : numbers)
      sipDocument->GetRecipients()->Add(strNumber.c_str());
    return sipDocument;
  }
};

struct CWorldNames {
  template <class World>
  static std::string GetName(int) {
    return World::kName;
  }
};

using Worlds = ::testing::Types<CFakeFaxWorld, CFaxsvcWorld>;
TYPED_TEST_SUITE(FaxObjectContractTest, Worlds, CWorldNames);

// Connect and disconnect.

TYPED_TEST(FaxObjectContractTest, ServerMembersNeedTheConnectionAndDisconnectIsAlwaysFine) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->NewServer();
  ASSERT_TRUE(sipServer);
  const std::vector<std::pair<const char*, std::function<void()>>> members = {
      {"GetFolders", [&] { sipServer->GetFolders(); }},
      {"GetDevices", [&] { sipServer->GetDevices(); }},
      {"ListenToServerEvents", [&] { sipServer->ListenToServerEvents(fsetOUT_QUEUE); }},
  };
  auto expectNotConnected = [&](const char* pszWhen) {
    for (const auto& member : members) {
      SCOPED_TRACE(std::string(member.first) + " " + pszWhen);
      ExpectFailure(kUnavailable, kNotConnected, member.second);
    }
  };
  auto expectConnected = [&](const char* pszWhen) {
    for (const auto& member : members) {
      SCOPED_TRACE(std::string(member.first) + " " + pszWhen);
      EXPECT_FALSE(CaughtComError(member.second));
    }
  };

  expectNotConnected("before Connect");
  EXPECT_EQ(S_OK, sipServer->Disconnect()) << "before Connect";
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  expectConnected("after Connect");
  EXPECT_EQ(2, sipServer->GetDevices()->GetCount());
  EXPECT_EQ(S_OK, sipServer->Disconnect());
  EXPECT_EQ(S_OK, sipServer->Disconnect()) << "the second time";
  expectNotConnected("after Disconnect");
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  expectConnected("after the second Connect");
  // Connecting a connected server is a new connection, not an error.
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  expectConnected("after Connect of a connected server");
}

TYPED_TEST(FaxObjectContractTest, ObjectsOfAnEndedConnectionFailForGood) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  const std::wstring strJobId = pWorld->AddOutboxJob();
  ASSERT_FALSE(strJobId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  IFaxOutgoingQueuePtr sipQueue = sipFolders->GetOutgoingQueue();
  IFaxOutgoingJobPtr sipJob = sipQueue->GetJob(strJobId.c_str());
  IFaxOutgoingJobsPtr sipJobs = sipQueue->GetJobs();
  IFaxRecipientPtr sipRecipient = sipJob->GetRecipient();
  IFaxIncomingArchivePtr sipArchive = sipFolders->GetIncomingArchive();
  IFaxIncomingMessageIteratorPtr sipIterator = sipArchive->GetMessages(100);
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  IFaxDevicePtr sipDevice = sipDevices->GetItem(1L);
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Folders.GetOutgoingQueue", [&] { sipFolders->GetOutgoingQueue(); }},
      {"OutgoingQueue.GetJob", [&] { sipQueue->GetJob(strJobId.c_str()); }},
      {"OutgoingQueue.Refresh", [&] { sipQueue->Refresh(); }},
      {"OutgoingJob.GetId", [&] { sipJob->GetId(); }},
      {"OutgoingJob.GetStatus", [&] { sipJob->GetStatus(); }},
      {"OutgoingJobs.GetCount", [&] { sipJobs->GetCount(); }},
      {"OutgoingJobs.GetItem", [&] { sipJobs->GetItem(1L); }},
      {"Recipient.GetFaxNumber", [&] { sipRecipient->GetFaxNumber(); }},
      {"IncomingArchive.GetMessages", [&] { sipArchive->GetMessages(100); }},
      {"IncomingMessageIterator.GetAtEOF", [&] { sipIterator->GetAtEOF(); }},
      {"Devices.GetCount", [&] { sipDevices->GetCount(); }},
      {"Device.GetDeviceName", [&] { sipDevice->GetDeviceName(); }},
      {"Device.PutTSID", [&] { sipDevice->PutTSID(L"4711"); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    EXPECT_FALSE(CaughtComError(call.second)) << "while connected";
  }

  EXPECT_EQ(S_OK, sipServer->Disconnect());
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.first) + " after Disconnect");
    ExpectFailure(kUnavailable, kClosed, call.second);
  }
  // A new connection gives new objects; the old ones stay closed.
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.first) + " after a new Connect");
    ExpectFailure(kUnavailable, kClosed, call.second);
  }
  EXPECT_EQ(strJobId,
            W(sipServer->GetFolders()->GetOutgoingQueue()->GetJob(strJobId.c_str())->GetId()));

  // The server's last Release ends its connection as Disconnect does.
  IFaxServerPtr sipReleased = this->ConnectedServer();
  IFaxFoldersPtr sipOrphan = sipReleased->GetFolders();
  sipReleased = nullptr;
  ExpectFailure(kUnavailable, kClosed, [&] { sipOrphan->GetOutgoingQueue(); });
}

TYPED_TEST(FaxObjectContractTest, OnlyTheLocalServerCanBeReached) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->NewServer();
  ExpectFailure(kUnavailable,
                L"the fax server \"faraway-host\" cannot be reached; only the local one can",
                [&] { sipServer->Connect(L"faraway-host"); });
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipServer->GetFolders(); });
  for (const wchar_t* pszLocal : {L"localhost", L".", L""}) {
    SCOPED_TRACE("Connect(\"" + WideToAnsi(pszLocal) + "\")");
    EXPECT_EQ(S_OK, sipServer->Connect(pszLocal));
    EXPECT_TRUE(sipServer->GetFolders());
  }
  // A failed Connect of a connected server leaves it without a connection.
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  EXPECT_TRUE(CaughtComError([&] { sipServer->Connect(L"faraway-host"); }));
  ExpectFailure(kUnavailable, kClosed, [&] { sipFolders->GetIncomingQueue(); });
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipServer->GetDevices(); });
}

// The four folders.

TYPED_TEST(FaxObjectContractTest, EachFolderFindsAndListsItsFaxesByTheirIds) {
  for (const CFolderCase& folder : kFolders) {
    SCOPED_TRACE(folder.pszName);
    // A world per folder: the Incoming jobs keep both modems busy.
    std::unique_ptr<TypeParam> pWorld = this->StartWorld();
    ASSERT_TRUE(pWorld);
    const std::wstring strFirst = AddTo(*pWorld, folder.eFolder);
    const std::wstring strSecond = AddTo(*pWorld, folder.eFolder);
    ASSERT_FALSE(strFirst.empty());
    ASSERT_FALSE(strSecond.empty());
    EXPECT_TRUE(IsWellFormedId(strFirst)) << strFirst;
    EXPECT_NE(strFirst, strSecond);

    IFaxServerPtr sipServer = this->ConnectedServer();
    IFaxFoldersPtr sipFolders = sipServer->GetFolders();
    EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, strFirst));
    EXPECT_EQ(strSecond, LookUp(sipFolders, folder.eFolder, strSecond));
    // An ID is a number: capitals and a leading zero find the same fax.
    EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, Upper(strFirst)));
    if (strFirst.size() < 16) {
      EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, L"0" + strFirst));
    }
    // Iterators read a message at a time here, the way a large archive is read.
    EXPECT_EQ((std::vector<std::wstring>{strFirst, strSecond}),
              ListIds(sipFolders, folder.eFolder, 1));
  }
}

TYPED_TEST(FaxObjectContractTest, CancelAndDeleteTakeTheFaxOutOfItsFolderOnce) {
  struct Case {
    EFolder eFolder;
    const wchar_t* pszLookUp;  // what a lookup then says, before the ID
    const wchar_t* pszAgain;   // what a second Cancel or Delete says
  };
  const Case cases[] = {
      {EFolder::kOutbox, L"The Outbox folder holds no job ", L"The Outbox holds no job "},
      {EFolder::kSentItems, L"The Sent Items folder holds no message ",
       L"The Sent Items folder holds no message "},
      {EFolder::kIncoming, L"The Incoming folder holds no job ",
       L"The Incoming queue holds no job "},
      {EFolder::kInbox, L"The Inbox folder holds no message ",
       L"The Inbox folder holds no message "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kFolders[static_cast<int>(c.eFolder)].pszName);
    std::unique_ptr<TypeParam> pWorld = this->StartWorld();
    ASSERT_TRUE(pWorld);
    const std::wstring strKept = AddTo(*pWorld, c.eFolder);
    const std::wstring strGone = AddTo(*pWorld, c.eFolder);
    ASSERT_FALSE(strKept.empty());
    ASSERT_FALSE(strGone.empty());
    IFaxServerPtr sipServer = this->ConnectedServer();
    IFaxFoldersPtr sipFolders = sipServer->GetFolders();
    std::function<HRESULT()> remove = Remover(sipFolders, c.eFolder, strGone);
    EXPECT_EQ(S_OK, remove());
    ExpectFailure(kNotFound, c.pszLookUp + strGone,
                  [&] { LookUp(sipFolders, c.eFolder, strGone); });
    ExpectFailure(kNotFound, c.pszAgain + strGone, [&] { remove(); });
    EXPECT_EQ(std::vector<std::wstring>{strKept}, ListIds(sipFolders, c.eFolder, 100));
  }
}

TYPED_TEST(FaxObjectContractTest, EmptyFoldersListNothingAndFindNoId) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  struct Case {
    EFolder eFolder;
    const wchar_t* pszId;
    const wchar_t* pszDescription;
  };
  // Queues name the ID as it was asked for, archives as the number it is.
  const Case cases[] = {
      {EFolder::kOutbox, L"1234567890abcde", L"The Outbox folder holds no job 1234567890abcde"},
      {EFolder::kOutbox, L"1234567890ABCDE", L"The Outbox folder holds no job 1234567890ABCDE"},
      {EFolder::kOutbox, L"no such id", L"no job or message has the ID \"no such id\""},
      {EFolder::kSentItems, L"1234567890abcde",
       L"The Sent Items folder holds no message 1234567890abcde"},
      {EFolder::kSentItems, L"01234567890ABCDE",
       L"The Sent Items folder holds no message 1234567890abcde"},
      {EFolder::kSentItems, L"", L"no job or message has the ID \"\""},
      {EFolder::kIncoming, L"1234567890abcde", L"The Incoming folder holds no job 1234567890abcde"},
      {EFolder::kIncoming, L"12345678901234567",
       L"no job or message has the ID \"12345678901234567\""},
      {EFolder::kInbox, L"1234567890abcde", L"The Inbox folder holds no message 1234567890abcde"},
      {EFolder::kInbox, L"0x1234", L"no job or message has the ID \"0x1234\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kFolders[static_cast<int>(c.eFolder)].pszName + (" " + WideToAnsi(c.pszId)));
    ExpectFailure(kNotFound, c.pszDescription, [&] { LookUp(sipFolders, c.eFolder, c.pszId); });
  }
  for (const CFolderCase& folder : kFolders) {
    SCOPED_TRACE(folder.pszName);
    EXPECT_EQ(std::vector<std::wstring>(), ListIds(sipFolders, folder.eFolder, 100));
  }
  ExpectFailure(E_INVALIDARG, L"the prefetch size must be at least 1",
                [&] { sipFolders->GetOutgoingArchive()->GetMessages(0); });
  ExpectFailure(E_INVALIDARG, L"the prefetch size must be at least 1",
                [&] { sipFolders->GetIncomingArchive()->GetMessages(-1); });
}

// Submission.

TYPED_TEST(FaxObjectContractTest, ConnectedSubmitQueuesOneJobPerRecipientUnderOneSubmission) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  pWorld->HoldOutbox();
  IFaxServerPtr sipServer = this->ConnectedServer();
  std::vector<std::wstring> queued;
  for (const std::vector<std::wstring>& numbers :
       {std::vector<std::wstring>{L"555"}, std::vector<std::wstring>{L"556", L"557", L"558"}}) {
    SCOPED_TRACE(testing::Message() << numbers.size() << " recipients");
    IFaxDocumentPtr sipDocument = this->NewDocument(*pWorld, numbers);
    std::vector<std::wstring> ids = IdsOf(sipDocument->ConnectedSubmit(sipServer));
    ASSERT_EQ(numbers.size(), ids.size());
    IFaxOutgoingQueuePtr sipOutbox = sipServer->GetFolders()->GetOutgoingQueue();
    std::wstring strSubmissionId;
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(IsWellFormedId(ids[i])) << ids[i];
      for (const std::wstring& strEarlier : queued) EXPECT_NE(strEarlier, ids[i]);
      queued.push_back(ids[i]);
      IFaxOutgoingJobPtr sipJob = sipOutbox->GetJob(ids[i].c_str());
      EXPECT_EQ(ids[i], W(sipJob->GetId()));
      EXPECT_EQ(numbers[i], W(sipJob->GetRecipient()->GetFaxNumber()));
      // Pending; the service also says why (no line may send).
      EXPECT_NE(0, sipJob->GetStatus() & fjsPENDING) << sipJob->GetStatus();
      EXPECT_EQ(fptHIGH, sipJob->GetPriority());
      // A job that has not been sent has no end time to give.
      ExpectFailure(E_INVALIDARG, L"The transmission of " + ids[i] + L" has not ended",
                    [&] { sipJob->GetTransmissionEnd(); });
      if (i == 0) strSubmissionId = W(sipJob->GetSubmissionId());
      EXPECT_EQ(strSubmissionId, W(sipJob->GetSubmissionId()));
    }
    EXPECT_TRUE(IsWellFormedId(strSubmissionId)) << strSubmissionId;
    for (const std::wstring& strId : ids) EXPECT_NE(strSubmissionId, strId);
    // The Outbox lists every job so far, in the order they were queued.
    EXPECT_EQ(queued, CollectionIds(sipOutbox->GetJobs().GetInterfacePtr()));
  }
}

TYPED_TEST(FaxObjectContractTest, ConnectedSubmitRefusesADocumentWithoutRecipientOrServer) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDocumentPtr sipNobody = this->NewDocument(*pWorld, {});
  ExpectFailure(E_INVALIDARG, L"The document has no recipients",
                [&] { sipNobody->ConnectedSubmit(sipServer); });

  IFaxDocumentPtr sipDocument = this->NewDocument(*pWorld, {L"555"});
  IFaxServerPtr sipUnconnected = this->NewServer();
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipDocument->ConnectedSubmit(sipUnconnected); });
  EXPECT_EQ(S_OK, sipServer->Disconnect());
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipDocument->ConnectedSubmit(sipServer); });
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  EXPECT_EQ(0, sipServer->GetFolders()->GetOutgoingQueue()->GetJobs()->GetCount());
}

// Devices.

TYPED_TEST(FaxObjectContractTest, DevicesOfANewServiceByAnyIntegerPosition) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  ASSERT_EQ(2, sipDevices->GetCount());
  struct Device {
    _variant_t vIndex;
    const wchar_t* pszName;
    const wchar_t* pszTSID;
  };
  const Device devices[] = {
      {_variant_t(1L), L"Virtual Fax Modem 1", L"101"},
      {_variant_t(static_cast<short>(2)), L"Virtual Fax Modem 2", L"102"},
      {_variant_t(static_cast<unsigned char>(1)), L"Virtual Fax Modem 1", L"101"},
      {_variant_t(2LL), L"Virtual Fax Modem 2", L"102"},
  };
  for (const Device& device : devices) {
    SCOPED_TRACE(testing::Message() << "vt " << device.vIndex.vt);
    IFaxDevicePtr sipDevice = sipDevices->GetItem(device.vIndex);
    ASSERT_TRUE(sipDevice);
    EXPECT_EQ(device.pszName, W(sipDevice->GetDeviceName()));
    EXPECT_EQ(device.pszTSID, W(sipDevice->GetTSID()));
    EXPECT_EQ(fdrmAUTO_ANSWER, sipDevice->GetReceiveMode());
    EXPECT_EQ(VARIANT_TRUE, sipDevice->GetSendEnabled());
    EXPECT_EQ(VARIANT_FALSE, sipDevice->GetSendingNow());
    EXPECT_EQ(VARIANT_FALSE, sipDevice->GetReceivingNow());
    EXPECT_EQ(VARIANT_FALSE, sipDevice->GetRingingNow());
  }
  struct Refused {
    _variant_t vIndex;
    const wchar_t* pszDescription;
  };
  const Refused refused[] = {
      {_variant_t(0L), L"device 0 of 2"},
      {_variant_t(3L), L"device 3 of 2"},
      {_variant_t(-1L), L"device -1 of 2"},
      {_variant_t(L"1"), kNoInteger},
      {_variant_t(1.0), kNoInteger},
      {_variant_t(1LL << 40), kNoInteger},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(testing::Message() << "vt " << r.vIndex.vt);
    ExpectFailure(E_INVALIDARG, r.pszDescription, [&] { sipDevices->GetItem(r.vIndex); });
  }
}

TYPED_TEST(FaxObjectContractTest, DeviceSettingsLastOnlyAfterSave) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDevicePtr sipDevice = sipServer->GetDevices()->GetItem(2L);
  sipDevice->PutTSID(L"4711");
  sipDevice->PutReceiveMode(fdrmMANUAL_ANSWER);
  EXPECT_EQ(L"4711", W(sipDevice->GetTSID())) << "the object holds what was written";
  EXPECT_EQ(L"102", W(sipServer->GetDevices()->GetItem(2L)->GetTSID()));
  EXPECT_EQ(S_OK, sipDevice->Save());
  IFaxDevicePtr sipSaved = sipServer->GetDevices()->GetItem(2L);
  EXPECT_EQ(L"4711", W(sipSaved->GetTSID()));
  EXPECT_EQ(fdrmMANUAL_ANSWER, sipSaved->GetReceiveMode());
  EXPECT_EQ(L"101", W(sipServer->GetDevices()->GetItem(1L)->GetTSID()));
}

// Faults on purpose.

TYPED_TEST(FaxObjectContractTest, InjectedFailuresReachTheCallerForOneCall) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  pWorld->HoldOutbox();
  const std::wstring strJobId = pWorld->AddOutboxJob();
  ASSERT_FALSE(strJobId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  IFaxOutgoingQueuePtr sipQueue = sipFolders->GetOutgoingQueue();
  IFaxOutgoingJobPtr sipJob = sipQueue->GetJob(strJobId.c_str());
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  TypeParam& world = *pWorld;
  struct Case {
    const char* pszMember;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"IFaxServer.Folders", [&] { sipServer->GetFolders(); }},
      {"IFaxServer.GetDevices", [&] { sipServer->GetDevices(); }},
      {"IFaxServer.ListenToServerEvents", [&] { sipServer->ListenToServerEvents(fsetOUT_QUEUE); }},
      {"IFaxFolders.OutgoingQueue", [&] { sipFolders->GetOutgoingQueue(); }},
      {"IFaxFolders.IncomingQueue", [&] { sipFolders->GetIncomingQueue(); }},
      {"IFaxFolders.OutgoingArchive", [&] { sipFolders->GetOutgoingArchive(); }},
      {"IFaxFolders.IncomingArchive", [&] { sipFolders->GetIncomingArchive(); }},
      {"IFaxOutgoingQueue.GetJob", [&] { sipQueue->GetJob(strJobId.c_str()); }},
      {"IFaxOutgoingQueue.GetJobs", [&] { sipQueue->GetJobs(); }},
      {"IFaxOutgoingQueue.Refresh", [&] { sipQueue->Refresh(); }},
      {"IFaxOutgoingJobs.Count", [&] { sipQueue->GetJobs()->GetCount(); }},
      {"IFaxOutgoingJobs.Item", [&] { sipQueue->GetJobs()->GetItem(1L); }},
      {"IFaxOutgoingJob.Status", [&] { sipJob->GetStatus(); }},
      {"IFaxOutgoingJob.Recipient", [&] { sipJob->GetRecipient(); }},
      {"IFaxIncomingQueue.GetJobs", [&] { sipFolders->GetIncomingQueue()->GetJobs(); }},
      {"IFaxIncomingArchive.GetMessages", [&] { sipFolders->GetIncomingArchive()->GetMessages(); }},
      {"IFaxOutgoingMessageIterator.AtEOF",
       [&] { sipFolders->GetOutgoingArchive()->GetMessages()->GetAtEOF(); }},
      {"IFaxDevices.Count", [&] { sipDevices->GetCount(); }},
      {"IFaxDevices.Item", [&] { sipDevices->GetItem(2L); }},
      {"IFaxDevice.DeviceName", [&] { sipDevices->GetItem(1L)->GetDeviceName(); }},
      {"IFaxDevice.Save", [&] { sipDevices->GetItem(1L)->Save(); }},
      {"IFaxDocument.ConnectedSubmit",
       [&] { this->NewDocument(world, {L"555"})->ConnectedSubmit(sipServer); }},
      {"IFaxServer.Disconnect", [&] { this->ConnectedServer()->Disconnect(); }},
      {"IFaxServer.Connect", [&] { this->NewServer()->Connect(L""); }},
  };
  HRESULT hr = FAX_E_SRV_OUTOFMEMORY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszMember);
    const std::wstring strDescription =
        L"Injected into " + AnsiToWide(c.pszMember) + L" on purpose.";
    world.Fail(c.pszMember, hr, strDescription);
    ExpectFailure(hr, strDescription, c.call);
    // The fault was for one call; the next one goes through.
    EXPECT_FALSE(CaughtComError(c.call));
    hr = hr == FAX_E_RECIPIENTS_LIMIT ? FAX_E_SRV_OUTOFMEMORY : hr + 1;
  }
  // A failed Disconnect leaves the connection as it was.
  world.Fail("IFaxServer.Disconnect", E_FAIL, L"stuck");
  ExpectFailure(E_FAIL, L"stuck", [&] { sipServer->Disconnect(); });
  EXPECT_EQ(strJobId, W(sipQueue->GetJob(strJobId.c_str())->GetId()));
}

TYPED_TEST(FaxObjectContractTest, InjectedFailuresForOneIdSpareTheOthers) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  const std::wstring strFirst = pWorld->AddOutboxJob();
  const std::wstring strSecond = pWorld->AddOutboxJob();
  ASSERT_FALSE(strFirst.empty());
  ASSERT_FALSE(strSecond.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxOutgoingQueuePtr sipQueue = sipServer->GetFolders()->GetOutgoingQueue();

  pWorld->Fail("IFaxOutgoingQueue.GetJob", kNotFound, L"gone", strSecond);
  EXPECT_EQ(strFirst, W(sipQueue->GetJob(strFirst.c_str())->GetId()));
  ExpectFailure(kNotFound, L"gone", [&] { sipQueue->GetJob(strSecond.c_str()); });
  EXPECT_EQ(strSecond, W(sipQueue->GetJob(strSecond.c_str())->GetId()));

  IFaxOutgoingJobPtr sipFirst = sipQueue->GetJob(strFirst.c_str());
  IFaxOutgoingJobPtr sipSecond = sipQueue->GetJob(strSecond.c_str());
  pWorld->Fail("IFaxOutgoingJob.Status", E_INVALIDARG, L"no status", strFirst);
  EXPECT_EQ(fjsPENDING, sipSecond->GetStatus());
  ExpectFailure(E_INVALIDARG, L"no status", [&] { sipFirst->GetStatus(); });
  EXPECT_EQ(fjsPENDING, sipFirst->GetStatus());
}

TYPED_TEST(FaxObjectContractTest, InjectedNullResultsComeBackNullAndDoNothing) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  pWorld->HoldOutbox();
  const std::wstring strJobId = pWorld->AddOutboxJob();
  ASSERT_FALSE(strJobId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  IFaxOutgoingQueuePtr sipQueue = sipFolders->GetOutgoingQueue();
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  struct Case {
    const char* pszMember;
    std::function<bool()> isNull;
  };
  const std::vector<Case> cases = {
      {"IFaxServer.Folders", [&] { return !sipServer->GetFolders(); }},
      {"IFaxFolders.OutgoingQueue", [&] { return !sipFolders->GetOutgoingQueue(); }},
      {"IFaxOutgoingQueue.GetJob", [&] { return !sipQueue->GetJob(strJobId.c_str()); }},
      {"IFaxOutgoingQueue.GetJobs", [&] { return !sipQueue->GetJobs(); }},
      {"IFaxIncomingArchive.GetMessages",
       [&] { return !sipFolders->GetIncomingArchive()->GetMessages(); }},
      {"IFaxDevices.Item", [&] { return !sipDevices->GetItem(1L); }},
      {"IFaxDevice.DeviceName",
       [&] { return sipDevices->GetItem(1L)->GetDeviceName().GetBSTR() == nullptr; }},
      {"IFaxOutgoingJob.Recipient",
       [&] { return !sipQueue->GetJob(strJobId.c_str())->GetRecipient(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszMember);
    pWorld->ReturnNull(c.pszMember);
    EXPECT_TRUE(c.isNull());
    EXPECT_FALSE(c.isNull()) << "the next call";
  }
  // A submission with a null result queues nothing.
  pWorld->ReturnNull("IFaxDocument.ConnectedSubmit");
  _variant_t vIds = this->NewDocument(*pWorld, {L"555"})->ConnectedSubmit(sipServer);
  EXPECT_EQ(VT_EMPTY, vIds.vt);
  EXPECT_EQ(std::vector<std::wstring>{strJobId},
            CollectionIds(sipQueue->GetJobs().GetInterfacePtr()));
}

TYPED_TEST(FaxObjectContractTest, InjectedSFalsePassesThroughAndDoesNothing) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  pWorld->HoldOutbox();
  const std::wstring strJobId = pWorld->AddOutboxJob();
  ASSERT_FALSE(strJobId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxOutgoingQueuePtr sipQueue = sipServer->GetFolders()->GetOutgoingQueue();

  pWorld->ReturnFalse("IFaxOutgoingQueue.Refresh");
  EXPECT_EQ(S_FALSE, sipQueue->Refresh());
  pWorld->ReturnFalse("IFaxServer.ListenToServerEvents");
  EXPECT_EQ(S_FALSE, sipServer->ListenToServerEvents(fsetNONE));

  pWorld->ReturnFalse("IFaxOutgoingQueue.Retries");
  LONG lRetries = -1;
  EXPECT_EQ(S_FALSE, sipQueue->get_Retries(&lRetries));
  EXPECT_EQ(0, lRetries) << "an S_FALSE read gives no value";
  EXPECT_EQ(3, sipQueue->GetRetries());

  pWorld->ReturnFalse("IFaxOutgoingQueue.GetJob");
  IFaxOutgoingJob* pJob = nullptr;
  EXPECT_EQ(S_FALSE, sipQueue->raw_GetJob(_bstr_t(strJobId.c_str()), &pJob));
  EXPECT_EQ(nullptr, pJob);

  // A job that refuses to be cancelled stays.
  IFaxOutgoingJobPtr sipJob = sipQueue->GetJob(strJobId.c_str());
  pWorld->ReturnFalse("IFaxOutgoingJob.Cancel");
  EXPECT_EQ(S_FALSE, sipJob->Cancel());
  EXPECT_EQ(strJobId, W(sipQueue->GetJob(strJobId.c_str())->GetId()));

  // A Save that says S_FALSE saved nothing.
  IFaxDevicePtr sipDevice = sipServer->GetDevices()->GetItem(1L);
  sipDevice->PutTSID(L"4711");
  pWorld->ReturnFalse("IFaxDevice.Save");
  EXPECT_EQ(S_FALSE, sipDevice->Save());
  EXPECT_EQ(L"101", W(sipServer->GetDevices()->GetItem(1L)->GetTSID()));

  // A submission that says S_FALSE queued nothing.
  IFaxDocumentPtr sipDocument = this->NewDocument(*pWorld, {L"555"});
  pWorld->ReturnFalse("IFaxDocument.ConnectedSubmit");
  VARIANT vIds;
  VariantInit(&vIds);
  EXPECT_EQ(S_FALSE, sipDocument->raw_ConnectedSubmit(sipServer, &vIds));
  EXPECT_EQ(VT_EMPTY, vIds.vt);
  EXPECT_EQ(std::vector<std::wstring>{strJobId},
            CollectionIds(sipQueue->GetJobs().GetInterfacePtr()));

  // Whatever the service makes of it, the client end of the connection closes.
  pWorld->ReturnFalse("IFaxServer.Disconnect");
  EXPECT_EQ(S_FALSE, sipServer->Disconnect());
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipServer->GetFolders(); });
  ExpectFailure(kUnavailable, kClosed, [&] { sipQueue->GetJobs(); });
}

}  // namespace
