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
#include "fax_event_recorder.h"
#include "faxsvc_world.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/win32/local_time.h"
#include "platform/win32/message_queue.h"
#include "support/ansi_text.h"

namespace {

const HRESULT kNotFound = FAX_E_MESSAGE_NOT_FOUND;
const HRESULT kUnavailable = RPC_S_SERVER_UNAVAILABLE_HR;
// What a message iterator raises once it stands past its last message, from GetMessage as well as
// from MoveNext.
const HRESULT kNoMoreItems = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
// Raised by the server object itself while it has no connection. Objects obtained through a
// connection that has ended say kClosed instead, with the same HRESULT, so only the description
// tells the two cases apart.
const wchar_t* const kNotConnected = L"The fax server is not connected.";
const wchar_t* const kClosed = L"The fax server connection of this object is closed.";
// Raised for an index of the wrong type. An integer outside the collection gets a description that
// names the position and the count instead.
const wchar_t* const kNoInteger = L"The index of an item must be an integer.";

// A _bstr_t without a string converts to a null pointer, from which a std::wstring must not be
// built. Null and empty therefore read alike here; a test that has to tell them apart looks at
// GetBSTR() itself.
std::wstring W(const _bstr_t& bstr) {
  const wchar_t* psz = bstr;
  return psz != nullptr ? psz : L"";
}

// HRESULTs are compared as text so that a failed expectation prints them in the usual form,
// E_INVALIDARG as 0x80070057 and not as a negative decimal. The buffer needs 11 characters: "0x",
// eight digits and the terminator.
std::string Hex(HRESULT hr) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
  return sz;
}

/// call must raise a _com_error with exactly hr and the description.
void ExpectFailure(HRESULT hr, const std::wstring& strDescription,
                   const std::function<void()>& call) {
  std::optional<_com_error> error = CaughtComError(call);
  // ASSERT leaves only this function, so the calling test goes on after the failure. It also keeps
  // the lines below from reading an error that is not there.
  ASSERT_TRUE(error) << "no _com_error was raised";
  EXPECT_EQ(Hex(hr), Hex(error->Error()));
  EXPECT_EQ(strDescription, W(error->Description()));
}

/// The job IDs ConnectedSubmit gave: a vector of BSTR from 0.
std::vector<std::wstring> IdsOf(const _variant_t& vIds) {
  std::vector<std::wstring> ids;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, vIds.vt);
  // With any other type parray is not a valid array, so the function stops at an empty list.
  // Callers check the number of IDs, which fails the test there as well.
  if (vIds.vt != (VT_ARRAY | VT_BSTR)) return ids;
  EXPECT_EQ(1u, SafeArrayGetDim(vIds.parray));
  // The start values describe an empty range: should the bounds not be read, the loop runs from -1
  // to -2, which is not at all.
  LONG lLower = -1, lUpper = -2;
  SafeArrayGetLBound(vIds.parray, 1, &lLower);
  SafeArrayGetUBound(vIds.parray, 1, &lUpper);
  EXPECT_EQ(0, lLower);
  for (LONG i = lLower; i <= lUpper; ++i) {
    BSTR bstr = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(vIds.parray, &i, &bstr));
    ids.push_back(bstr != nullptr ? bstr : L"");
    // SafeArrayGetElement hands out a copy of the BSTR, which belongs to the caller and has to be
    // freed in each round.
    SysFreeString(bstr);
  }
  return ids;
}

/// An ID as the service writes them: lower-case hexadecimal without leading
/// zeros, at least 2^56.
bool IsWellFormedId(const std::wstring& strId) {
  // 2^56 is a 1 followed by 14 zeros in hexadecimal, so the smallest ID has 15 digits, and 16
  // digits are all that 64 bits can fill. The length is tested first, so strId[0] is there to be
  // read.
  if (strId.size() < 15 || strId.size() > 16 || strId[0] == L'0') return false;
  for (wchar_t ch : strId)
    if (!((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f'))) return false;
  return true;
}

// Changes only the letters an ID can hold, so "12ab" becomes "12AB" and digits stay. Used to ask
// for an ID in a spelling the service does not write itself.
std::wstring Upper(std::wstring str) {
  for (wchar_t& ch : str)
    if (ch >= L'a' && ch <= L'f') ch = static_cast<wchar_t>(ch - L'a' + L'A');
  return str;
}

// The values double as positions in kFolders: tests that carry only an EFolder cast it to an index
// to get the folder's name. A new folder must take the same place in both.
enum class EFolder { kOutbox, kSentItems, kIncoming, kInbox };

struct CFolderCase {
  EFolder eFolder;
  const char* pszName;
};

// In the order of EFolder, which the casts to an index rely on.
const CFolderCase kFolders[] = {
    {EFolder::kOutbox, "Outbox"},
    {EFolder::kSentItems, "Sent Items"},
    {EFolder::kIncoming, "Incoming"},
    {EFolder::kInbox, "Inbox"},
};

template <class World>
std::wstring AddTo(World& world, EFolder eFolder) {
  // Two calls for the same folder give two faxes in a known order. For Incoming each call leaves a
  // reception under way that occupies a modem, while for the Inbox the reception has been
  // completed. An empty ID means that the world could not add the fax.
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
  // The ID comes from the object that was found and not from the argument, so a test sees how the
  // service itself writes it: a lookup in capitals gives back lower case. A failure at any step of
  // the chain raises its _com_error through to the caller.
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
  // The fax is looked up now, not when the returned function runs, so it must still be in its
  // folder at this point. The function shares ownership of the object through the captured smart
  // pointer. That lets a test call it a second time, when the fax has gone and a new lookup would
  // fail before Cancel or Delete was reached.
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
  // Reached only by a value outside the enumerators. The caller still gets a function it can call,
  // and its result does not pass for S_OK.
  return [] { return E_NOTIMPL; };
}

/// The IDs of a job collection in its order; positions outside it fail.
template <class IJobs>
std::vector<std::wstring> CollectionIds(IJobs* pJobs) {
  std::vector<std::wstring> ids;
  // Positions run from 1 to the count, as in Automation collections. The count also enters the
  // expected descriptions: for two jobs they are "item 0 of a collection of 2" and "item 3 of a
  // collection of 2".
  LONG lCount = pJobs->GetCount();
  for (LONG i = 1; i <= lCount; ++i) ids.push_back(W(pJobs->GetItem(i)->GetId()));
  const std::wstring strOf = L" of a collection of " + std::to_wstring(lCount);
  // The two neighbours of the valid range are tried on every collection that is listed. An empty
  // one has no valid position at all, so there 0 and 1 are both refused.
  ExpectFailure(E_INVALIDARG, L"item 0" + strOf, [&] { pJobs->GetItem(0L); });
  ExpectFailure(E_INVALIDARG, L"item " + std::to_wstring(lCount + 1) + strOf,
                [&] { pJobs->GetItem(lCount + 1); });
  // A string is refused for its type even when its text would be a valid position.
  ExpectFailure(E_INVALIDARG, kNoInteger, [&] { pJobs->GetItem(L"1"); });
  return ids;
}

/// The IDs a message iterator walks; past the last one it fails.
template <class IIterator>
std::vector<std::wstring> IteratorIds(IIterator* pIterator) {
  std::vector<std::wstring> ids;
  // The limit of 100 ends the walk of an iterator that never reaches its end; the expectation
  // after the loop then reports it. The faxes of a test stay far below that number.
  while (pIterator->GetAtEOF() == VARIANT_FALSE && ids.size() < 100) {
    ids.push_back(W(pIterator->GetMessage()->GetId()));
    pIterator->MoveNext();
  }
  EXPECT_EQ(VARIANT_TRUE, pIterator->GetAtEOF());
  // Holds for an empty folder too, whose iterator is at the end before any MoveNext. Both calls
  // must raise the error and not merely return nothing, or a loop without an AtEOF test would go
  // on.
  ExpectFailure(kNoMoreItems, L"the iterator is past the last message",
                [&] { pIterator->GetMessage(); });
  ExpectFailure(kNoMoreItems, L"the iterator is past the last message",
                [&] { pIterator->MoveNext(); });
  return ids;
}

/// The IDs of the folder as its collection or iterator gives them.
std::vector<std::wstring> ListIds(IFaxFolders* pFolders, EFolder eFolder, LONG lPrefetch) {
  // Only the archives read in portions, so lPrefetch has no effect for the two queues. The raw
  // pointers passed on stay valid because the temporary smart pointers live until the whole return
  // expression has been evaluated. The checks inside CollectionIds and IteratorIds run with every
  // listing.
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

/// Delivers the thread's messages, which carry the queue events of either
/// world, until done() holds; false when the guard timer ends the wait first.
bool DeliverUntil(const std::function<bool()>& done) {
  // Without a window the system picks the timer's ID and returns it, so the return value is what
  // identifies the guard. Its message also wakes GetMessage, which would otherwise block for good
  // when no event comes.
  const UINT_PTR nGuard = SetTimer(nullptr, 0, 20000, nullptr);
  // Tested before the first GetMessage, since the events may have been delivered already and no
  // further message would then arrive before the guard's.
  bool bDone = done();
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 for an error; both end the wait, with the result of the
  // last test.
  while (!bDone && GetMessage(&msg, nullptr, 0, 0) > 0) {
    // Only the guard's own timer ends the wait. Messages of other timers are dispatched like the
    // rest, as a world may depend on them.
    if (msg.message == WM_TIMER && msg.wParam == nGuard) break;
    DispatchMessage(&msg);
    bDone = done();
  }
  KillTimer(nullptr, nGuard);
  return bDone;
}

// An unlisted DISPID turns into "?", which matches none of the expected lines and so shows up in
// the comparison.
const char* EventName(DISPID dispid) {
  switch (dispid) {
    case DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED: return "IncomingJobAdded";
    case DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED: return "IncomingJobRemoved";
    case DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED: return "IncomingJobChanged";
    case DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED: return "OutgoingJobAdded";
    case DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED: return "OutgoingJobRemoved";
    case DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED: return "OutgoingJobChanged";
  }
  return "?";
}

/// The events from position nFrom on, one line each: its kind, the job by
/// strRole when it is strId, and a change's status (hexadecimal), extended
/// status code and text, and page.
std::vector<std::string> EventLines(const CRecordingSink& sink, size_t nFrom, const std::wstring& strId,
                                    const std::string& strRole) {
  // A change of status 2 with extended code 5 and no text on page 0 reads: IncomingJobChanged fax
  // 0x2 5 "" page 0. An event of another job keeps that job's ID in the line, so a stray event is
  // visible in a failed comparison and is not taken for one of the expected fax.
  std::vector<std::string> lines;
  for (size_t i = nFrom; i < sink.Events().size(); ++i) {
    const CEventRecord& record = sink.Events()[i];
    std::string strLine = EventName(record.dispid);
    strLine += " " + (record.strJobId == strId ? strRole : WideToAnsi(record.strJobId));
    if (record.bHasStatus) {
      // Holds the numbers and the opening quotation mark only. The extended status has no fixed
      // length and is therefore appended as a string, followed by the closing mark.
      char sz[64];
      std::snprintf(sz, sizeof sz, " 0x%lx %ld \"", static_cast<long>(record.lStatus),
                    static_cast<long>(record.lExtendedStatusCode));
      strLine += sz + WideToAnsi(record.strExtendedStatus) + "\" page " + std::to_string(record.lCurrentPage);
    }
    lines.push_back(strLine);
  }
  return lines;
}

// The current time as an Automation date: whole days, with the time of day as the fraction. It is
// local time, the same clock from which the fake takes its time stamps.
DATE LocalNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  DATE date = 0;
  SystemTimeToVariantTime(&st, &date);
  return date;
}

/// A document of the world's body for the numbers, at high priority.
template <class World>
IFaxDocumentPtr NewDocument(World& world, const std::vector<std::wstring>& numbers) {
  IFaxDocumentPtr sipDocument;
  EXPECT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
  // The failure is recorded already; the null pointer goes back so that nothing is called through
  // it here.
  if (!sipDocument) return sipDocument;
  sipDocument->PutBody(world.BodyPath().c_str());
  // Differs from the normal priority, so a test can see that the value travels with the
  // submission. An empty list of numbers is allowed and leaves a document without recipients.
  sipDocument->PutPriority(fptHIGH);
  for (const std::wstring& strNumber : numbers)
    sipDocument->GetRecipients()->Add(strNumber.c_str());
  return sipDocument;
}

// Each test runs once per world, with TypeParam as the world's class. The tests hold the world and
// the COM objects in local variables: the world is declared first and so destroyed last, and all
// of them are gone before TearDown closes COM.
template <class World>
class FaxObjectContractTest : public ::testing::Test {
 protected:
  // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when COM is already initialized on
  // the thread. That result still counts as an initialization, so the CoUninitialize of TearDown
  // is due in either case.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }

  /// A new world; the test fails when it cannot start. Objects obtained in
  /// it go before it does.
  std::unique_ptr<World> StartWorld() {
    // A function that returns a value cannot use ASSERT. It records the failure and returns null,
    // and the test ends itself with ASSERT_TRUE(pWorld).
    auto pWorld = std::make_unique<World>();
    std::string strError;
    if (!pWorld->Start(&strError)) {
      ADD_FAILURE() << World::kName << ": " << strError;
      return nullptr;
    }
    return pWorld;
  }

  // A server object that has not been connected, for the tests of what happens before or without
  // Connect.
  static IFaxServerPtr NewServer() {
    IFaxServerPtr sipServer;
    EXPECT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer"));
    return sipServer;
  }
  // Each call gives a separate object with its own connection, so a test can change something
  // through one server and watch it through another. The empty name stands for the local server.
  static IFaxServerPtr ConnectedServer() {
    IFaxServerPtr sipServer = NewServer();
    if (sipServer) {
      EXPECT_EQ(S_OK, sipServer->Connect(L""));
    }
    return sipServer;
  }
};

// Gives the instances of the suite readable names, such as FaxObjectContractTest/Fake, where
// GoogleTest would otherwise use the position of the type in the list.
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
  // The calls are kept as functions that capture the server by reference, so the same three can be
  // repeated in each state of the one object.
  const std::vector<std::pair<const char*, std::function<void()>>> members = {
      {"GetFolders", [&] { sipServer->GetFolders(); }},
      {"GetDevices", [&] { sipServer->GetDevices(); }},
      {"ListenToServerEvents", [&] { sipServer->ListenToServerEvents(fsetOUT_QUEUE); }},
  };
  // The trace names the member and the moment. Without it a failure inside the loop would point at
  // the same line for all members and all states.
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
  // Shows that the connection leads to real data and not just to calls that raise nothing: a new
  // service has two modems.
  EXPECT_EQ(2, sipServer->GetDevices()->GetCount());
  EXPECT_EQ(S_OK, sipServer->Disconnect());
  EXPECT_EQ(S_OK, sipServer->Disconnect()) << "the second time";
  // After two calls of Disconnect the server is in the same state as before its first Connect,
  // down to the description of the error.
  expectNotConnected("after Disconnect");
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  expectConnected("after the second Connect");
  // Connecting a connected server is a new connection, not an error.
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  expectConnected("after Connect of a connected server");
}

// Takes objects from several depths below the server, from the folders down to the recipient of
// one job, and expects the end of the connection to close them all. The objects themselves stay
// alive through the test's references; only their calls fail.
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
  // The table runs three times: while connected, after Disconnect and after a new Connect. It
  // mixes reads, lookups and a write. The write sets a TSID without saving it, so it leaves the
  // device of the service as it was.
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
  // The first pass shows that each call works, so the failures that follow can only come from the
  // end of the connection.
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
  // The server object is the same and connected again, so an implementation that only asked
  // whether the server has a connection would wrongly let these calls through. Each object has to
  // remember which connection it came from.
  for (const auto& call : calls) {
    SCOPED_TRACE(std::string(call.first) + " after a new Connect");
    ExpectFailure(kUnavailable, kClosed, call.second);
  }
  // The job itself outlived the connection: what closed were the client's objects, not what the
  // service holds.
  EXPECT_EQ(strJobId,
            W(sipServer->GetFolders()->GetOutgoingQueue()->GetJob(strJobId.c_str())->GetId()));

  // The server's last Release ends its connection as Disconnect does.
  IFaxServerPtr sipReleased = this->ConnectedServer();
  IFaxFoldersPtr sipOrphan = sipReleased->GetFolders();
  // Drops the test's only reference to this server. The folders object is held on purpose, since
  // it must not keep the connection open.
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
  // The refused Connect was the first one on this object, so there is no connection that could
  // have remained.
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipServer->GetFolders(); });
  // The three spellings of the local server are tried in a row on one object without a Disconnect
  // between them, so the second and the third also reconnect a connected server.
  for (const wchar_t* pszLocal : {L"localhost", L".", L""}) {
    SCOPED_TRACE("Connect(\"" + WideToAnsi(pszLocal) + "\")");
    EXPECT_EQ(S_OK, sipServer->Connect(pszLocal));
    EXPECT_TRUE(sipServer->GetFolders());
  }
  // A failed Connect of a connected server leaves it without a connection.
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  // The old connection is given up even though no new one comes about. That is why the folders
  // obtained before say kClosed, while the server itself says kNotConnected.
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
    // Two faxes are the fewest that show an order. The first is the older one, and the listing
    // below must give them in that order.
    const std::wstring strFirst = AddTo(*pWorld, folder.eFolder);
    const std::wstring strSecond = AddTo(*pWorld, folder.eFolder);
    ASSERT_FALSE(strFirst.empty());
    ASSERT_FALSE(strSecond.empty());
    EXPECT_TRUE(IsWellFormedId(strFirst)) << strFirst;
    // Without this check a service that gave both faxes one ID would pass the lookups that follow.
    EXPECT_NE(strFirst, strSecond);

    IFaxServerPtr sipServer = this->ConnectedServer();
    IFaxFoldersPtr sipFolders = sipServer->GetFolders();
    EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, strFirst));
    EXPECT_EQ(strSecond, LookUp(sipFolders, folder.eFolder, strSecond));
    // An ID is a number: capitals and a leading zero find the same fax.
    EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, Upper(strFirst)));
    // Only a 15-digit ID has room for a leading zero. With 16 digits the zero would make 17
    // characters, a length that is refused as no ID at all.
    if (strFirst.size() < 16) {
      EXPECT_EQ(strFirst, LookUp(sipFolders, folder.eFolder, L"0" + strFirst));
    }
    // Iterators read a message at a time here, the way a large archive is read.
    EXPECT_EQ((std::vector<std::wstring>{strFirst, strSecond}),
              ListIds(sipFolders, folder.eFolder, 1));
  }
}

TYPED_TEST(FaxObjectContractTest, CancelAndDeleteTakeTheFaxOutOfItsFolderOnce) {
  // The lookup and the repeated removal fail with the same HRESULT but come from different
  // objects. Their wording differs for the queues ("The Outbox folder holds no job" against "The
  // Outbox holds no job") and is the same for the archives.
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
    // Uses the folder's value as its position in kFolders, so the trace names the folder.
    SCOPED_TRACE(kFolders[static_cast<int>(c.eFolder)].pszName);
    std::unique_ptr<TypeParam> pWorld = this->StartWorld();
    ASSERT_TRUE(pWorld);
    const std::wstring strKept = AddTo(*pWorld, c.eFolder);
    // The later fax is removed and the earlier one kept. The listing at the end then shows that
    // the removal took exactly the fax it was asked to take.
    const std::wstring strGone = AddTo(*pWorld, c.eFolder);
    ASSERT_FALSE(strKept.empty());
    ASSERT_FALSE(strGone.empty());
    IFaxServerPtr sipServer = this->ConnectedServer();
    IFaxFoldersPtr sipFolders = sipServer->GetFolders();
    // Has to be made before the removal, because it looks the fax up. The same function then
    // serves for both attempts.
    std::function<HRESULT()> remove = Remover(sipFolders, c.eFolder, strGone);
    EXPECT_EQ(S_OK, remove());
    ExpectFailure(kNotFound, c.pszLookUp + strGone,
                  [&] { LookUp(sipFolders, c.eFolder, strGone); });
    // The object is still held and its connection is open, so the error is that the fax has gone
    // and not that the object is closed.
    ExpectFailure(kNotFound, c.pszAgain + strGone, [&] { remove(); });
    EXPECT_EQ(std::vector<std::wstring>{strKept}, ListIds(sipFolders, c.eFolder, 100));
  }
}

TYPED_TEST(FaxObjectContractTest, EmptyFoldersListNothingAndFindNoId) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  // The IDs are of two kinds. Some are well formed but unknown and are answered with the name of
  // the folder. The others are no number of at most 16 hexadecimal digits: free text, an empty
  // string, 17 digits or a 0x prefix. Those are answered with the text as it was given, in
  // quotation marks.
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
    // The parentheses matter: " " and the ID make a std::string first, to which the name can be
    // joined. From left to right the expression would try to add two character pointers.
    SCOPED_TRACE(kFolders[static_cast<int>(c.eFolder)].pszName + (" " + WideToAnsi(c.pszId)));
    // Both kinds of ID give the same HRESULT, so a caller need not treat a malformed ID as a
    // separate kind of error.
    ExpectFailure(kNotFound, c.pszDescription, [&] { LookUp(sipFolders, c.eFolder, c.pszId); });
  }
  for (const CFolderCase& folder : kFolders) {
    SCOPED_TRACE(folder.pszName);
    // Even here the listing runs its checks at the edges: positions 0 and 1 of a collection of 0
    // are refused, and an iterator is at its end from the start.
    EXPECT_EQ(std::vector<std::wstring>(), ListIds(sipFolders, folder.eFolder, 100));
  }
  // The two values just outside the valid range are divided between the archives, 0 for Sent Items
  // and -1 for the Inbox. The refusal comes from GetMessages itself, before there is an iterator.
  ExpectFailure(E_INVALIDARG, L"the prefetch size must be at least 1",
                [&] { sipFolders->GetOutgoingArchive()->GetMessages(0); });
  ExpectFailure(E_INVALIDARG, L"the prefetch size must be at least 1",
                [&] { sipFolders->GetIncomingArchive()->GetMessages(-1); });
}

// Submission.

TYPED_TEST(FaxObjectContractTest, ConnectedSubmitQueuesOneJobPerRecipientUnderOneSubmission) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  // Keeps the jobs in the Outbox while they are inspected. With modems free to send they could
  // leave it between the submission and the lookup.
  pWorld->HoldOutbox();
  IFaxServerPtr sipServer = this->ConnectedServer();
  // Collects the IDs of both submissions, one job and then three, so the later checks can compare
  // across submissions: no ID may repeat, and the Outbox must list all four in the end.
  std::vector<std::wstring> queued;
  for (const std::vector<std::wstring>& numbers :
       {std::vector<std::wstring>{L"555"}, std::vector<std::wstring>{L"556", L"557", L"558"}}) {
    SCOPED_TRACE(testing::Message() << numbers.size() << " recipients");
    IFaxDocumentPtr sipDocument = NewDocument(*pWorld, numbers);
    std::vector<std::wstring> ids = IdsOf(sipDocument->ConnectedSubmit(sipServer));
    // The loop below reads numbers[i] and ids[i] with one index, so the sizes must agree before it
    // starts.
    ASSERT_EQ(numbers.size(), ids.size());
    IFaxOutgoingQueuePtr sipOutbox = sipServer->GetFolders()->GetOutgoingQueue();
    std::wstring strSubmissionId;
    for (size_t i = 0; i < ids.size(); ++i) {
      EXPECT_TRUE(IsWellFormedId(ids[i])) << ids[i];
      for (const std::wstring& strEarlier : queued) EXPECT_NE(strEarlier, ids[i]);
      queued.push_back(ids[i]);
      IFaxOutgoingJobPtr sipJob = sipOutbox->GetJob(ids[i].c_str());
      EXPECT_EQ(ids[i], W(sipJob->GetId()));
      // The IDs come in the order of the recipients: ids[1] belongs to the second number, here 557
      // in the submission of three.
      EXPECT_EQ(numbers[i], W(sipJob->GetRecipient()->GetFaxNumber()));
      // Pending; the service also says why (no line may send).
      EXPECT_NE(0, sipJob->GetStatus() & fjsPENDING) << sipJob->GetStatus();
      EXPECT_EQ(fptHIGH, sipJob->GetPriority());
      // A job that has not been sent has no end time to give.
      ExpectFailure(E_INVALIDARG, L"The transmission of " + ids[i] + L" has not ended",
                    [&] { sipJob->GetTransmissionEnd(); });
      // The first job sets the submission ID that the rest of its submission has to share.
      if (i == 0) strSubmissionId = W(sipJob->GetSubmissionId());
      EXPECT_EQ(strSubmissionId, W(sipJob->GetSubmissionId()));
    }
    // A submission has an ID of its own in the same form as the job IDs, and it is not the ID of
    // any of its jobs, not even when there is just one.
    EXPECT_TRUE(IsWellFormedId(strSubmissionId)) << strSubmissionId;
    for (const std::wstring& strId : ids) EXPECT_NE(strSubmissionId, strId);
    // The Outbox lists every job so far, in the order they were queued.
    EXPECT_EQ(queued, CollectionIds(sipOutbox->GetJobs().GetInterfacePtr()));
  }
}

// Covers three refusals: no recipient, a server that was never connected and one that has been
// disconnected. The document of the last two is complete, so the server alone is the reason for
// them.
TYPED_TEST(FaxObjectContractTest, ConnectedSubmitRefusesADocumentWithoutRecipientOrServer) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDocumentPtr sipNobody = NewDocument(*pWorld, {});
  ExpectFailure(E_INVALIDARG, L"The document has no recipients",
                [&] { sipNobody->ConnectedSubmit(sipServer); });

  IFaxDocumentPtr sipDocument = NewDocument(*pWorld, {L"555"});
  IFaxServerPtr sipUnconnected = this->NewServer();
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipDocument->ConnectedSubmit(sipUnconnected); });
  EXPECT_EQ(S_OK, sipServer->Disconnect());
  // The server was connected when the test began, and what counts is its state at the moment of
  // the submission.
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipDocument->ConnectedSubmit(sipServer); });
  EXPECT_EQ(S_OK, sipServer->Connect(L""));
  // Needs the new connection to look into the Outbox. A count of 0 shows that none of the refused
  // submissions left a job behind.
  EXPECT_EQ(0, sipServer->GetFolders()->GetOutgoingQueue()->GetJobs()->GetCount());
}

// Devices.

TYPED_TEST(FaxObjectContractTest, DevicesOfANewServiceByAnyIntegerPosition) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  ASSERT_EQ(2, sipDevices->GetCount());
  // The index is a variant so that the table can offer the same positions in integer types of 1,
  // 2, 4 and 8 bytes. Each has to lead to the same device as a LONG of that value.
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
    // The failing case is told by its variant type, since two of the entries share the position
    // and the name.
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
  // Tells two reasons apart. 0, 3 and -1 are integers outside 1 to 2 and are named with the count.
  // Text, the floating-point value 1.0 and 1LL << 40 are no usable index at all; the last is
  // 1099511627776, too large for a 32-bit LONG.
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

// Works with several objects for one device or queue: one that is written to, and new ones
// obtained before and after Save. Only the new ones show what the service holds.
TYPED_TEST(FaxObjectContractTest, DeviceAndOutboxSettingsLastOnlyAfterSave) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxDevicePtr sipDevice = sipServer->GetDevices()->GetItem(2L);
  sipDevice->PutTSID(L"4711");
  sipDevice->PutReceiveMode(fdrmMANUAL_ANSWER);
  sipDevice->PutSendEnabled(VARIANT_FALSE);
  EXPECT_EQ(L"4711", W(sipDevice->GetTSID())) << "the object holds what was written";
  EXPECT_EQ(VARIANT_FALSE, sipDevice->GetSendEnabled()) << "the object holds what was written";
  // Obtained after the writes but before Save, so it must still show the values of a new service.
  IFaxDevicePtr sipUnsaved = sipServer->GetDevices()->GetItem(2L);
  EXPECT_EQ(L"102", W(sipUnsaved->GetTSID()));
  EXPECT_EQ(fdrmAUTO_ANSWER, sipUnsaved->GetReceiveMode());
  EXPECT_EQ(VARIANT_TRUE, sipUnsaved->GetSendEnabled());
  EXPECT_EQ(S_OK, sipDevice->Save());
  IFaxDevicePtr sipSaved = sipServer->GetDevices()->GetItem(2L);
  EXPECT_EQ(L"4711", W(sipSaved->GetTSID()));
  EXPECT_EQ(fdrmMANUAL_ANSWER, sipSaved->GetReceiveMode());
  EXPECT_EQ(VARIANT_FALSE, sipSaved->GetSendEnabled());
  // The other modem keeps its line number: Save writes to the device that the object stands for
  // and not to both.
  EXPECT_EQ(L"101", W(sipServer->GetDevices()->GetItem(1L)->GetTSID()));

  IFaxOutgoingQueuePtr sipOutbox = sipServer->GetFolders()->GetOutgoingQueue();
  sipOutbox->PutRetries(7);
  EXPECT_EQ(7, sipOutbox->GetRetries()) << "the object holds what was written";
  // A queue object obtained afresh still reads 3, the count of a new service, while the changed
  // object already says 7.
  EXPECT_EQ(3, sipServer->GetFolders()->GetOutgoingQueue()->GetRetries());
  EXPECT_EQ(S_OK, sipOutbox->Save());
  EXPECT_EQ(7, sipServer->GetFolders()->GetOutgoingQueue()->GetRetries());
}

// Faults on purpose.

TYPED_TEST(FaxObjectContractTest, InjectedFailuresReachTheCallerForOneCall) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  // The job has to stay in the Outbox, as the cases look it up again and again and each submission
  // adds more to the queue.
  pWorld->HoldOutbox();
  const std::wstring strJobId = pWorld->AddOutboxJob();
  ASSERT_FALSE(strJobId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  IFaxOutgoingQueuePtr sipQueue = sipFolders->GetOutgoingQueue();
  // These objects are obtained before any fault is planted, so getting them cannot use up a fault
  // that is meant for the call of a case.
  IFaxOutgoingJobPtr sipJob = sipQueue->GetJob(strJobId.c_str());
  IFaxDevicesPtr sipDevices = sipServer->GetDevices();
  // Gives the functions in the table a plain reference to the world, which NewDocument takes as
  // its argument.
  TypeParam& world = *pWorld;
  // The name is the one that Fail is given; the call must lead to exactly that member. Calls it
  // makes on the way, such as GetFolders before GetJobs, have other names and pass the fault by.
  struct Case {
    const char* pszMember;
    std::function<void()> call;
  };
  // Each call runs twice, once with the fault and once without, so it has to succeed when
  // repeated. Connect and Disconnect work on servers of their own for that reason: disconnecting
  // sipServer would close the objects that the other cases use.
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
      {"IFaxOutgoingQueue.Retries", [&] { sipFolders->GetOutgoingQueue()->PutRetries(4); }},
      {"IFaxOutgoingQueue.Save", [&] { sipFolders->GetOutgoingQueue()->Save(); }},
      {"IFaxOutgoingJobs.Count", [&] { sipQueue->GetJobs()->GetCount(); }},
      {"IFaxOutgoingJobs.Item", [&] { sipQueue->GetJobs()->GetItem(1L); }},
      {"IFaxOutgoingJob.Status", [&] { sipJob->GetStatus(); }},
      {"IFaxOutgoingJob.Recipient", [&] { sipJob->GetRecipient(); }},
      {"IFaxIncomingQueue.GetJobs", [&] { sipFolders->GetIncomingQueue()->GetJobs(); }},
      {"IFaxIncomingArchive.GetMessages", [&] { sipFolders->GetIncomingArchive()->GetMessages(); }},
      {"IFaxOutgoingArchive.GetMessages", [&] { sipFolders->GetOutgoingArchive()->GetMessages(); }},
      {"IFaxOutgoingMessageIterator.AtEOF",
       [&] { sipFolders->GetOutgoingArchive()->GetMessages()->GetAtEOF(); }},
      {"IFaxIncomingMessageIterator.AtEOF",
       [&] { sipFolders->GetIncomingArchive()->GetMessages()->GetAtEOF(); }},
      {"IFaxDevices.Count", [&] { sipDevices->GetCount(); }},
      {"IFaxDevices.Item", [&] { sipDevices->GetItem(2L); }},
      {"IFaxDevice.DeviceName", [&] { sipDevices->GetItem(1L)->GetDeviceName(); }},
      {"IFaxDevice.ReceiveMode", [&] { sipDevices->GetItem(1L)->PutReceiveMode(fdrmMANUAL_ANSWER); }},
      {"IFaxDevice.Save", [&] { sipDevices->GetItem(1L)->Save(); }},
      {"IFaxDocument.ConnectedSubmit",
       [&] { NewDocument(world, {L"555"})->ConnectedSubmit(sipServer); }},
      // Parts of a submission: the fax proxies send them with it, so a
      // fault there may show at ConnectedSubmit.
      {"IFaxRecipients.Add", [&] { NewDocument(world, {L"555"})->ConnectedSubmit(sipServer); }},
      {"IFaxSender.TSID",
       [&] {
         // The TSID is set and the document submitted within one call, so the fault is met in it
         // whether it shows at the put or only at the submission.
         IFaxDocumentPtr sipDocument = NewDocument(world, {L"555"});
         sipDocument->GetSender()->PutTSID(L"4711");
         sipDocument->ConnectedSubmit(sipServer);
       }},
      {"IFaxServer.Disconnect", [&] { this->ConnectedServer()->Disconnect(); }},
      {"IFaxServer.Connect", [&] { this->NewServer()->Connect(L""); }},
  };
  // The code moves on by one with each case and starts again after FAX_E_RECIPIENTS_LIMIT.
  // Neighbouring cases thus expect different errors, and one left over from the case before would
  // not match.
  HRESULT hr = FAX_E_SRV_OUTOFMEMORY;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszMember);
    // A description beyond ASCII comes through as it was written.
    const std::wstring strDescription =
        L"Injected into " + AnsiToWide(c.pszMember) + L" \u2014 on purpose.";
    world.Fail(c.pszMember, hr, strDescription);
    // The HRESULT and the description must both arrive unchanged, including the dash that is no
    // ASCII character.
    ExpectFailure(hr, strDescription, c.call);
    // The fault was for one call; the next one goes through.
    EXPECT_FALSE(CaughtComError(c.call));
    hr = hr == FAX_E_RECIPIENTS_LIMIT ? FAX_E_SRV_OUTOFMEMORY : hr + 1;
  }
  // A failed Disconnect leaves the connection as it was.
  world.Fail("IFaxServer.Disconnect", E_FAIL, L"stuck");
  ExpectFailure(E_FAIL, L"stuck", [&] { sipServer->Disconnect(); });
  // Had the failed Disconnect closed the client's end, the queue obtained before would raise
  // kClosed here.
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

  // The rule waits for a call that concerns the second job. The lookup of the first one passes
  // without using it up, the next lookup of the second meets it, and the one after that succeeds
  // again.
  pWorld->Fail("IFaxOutgoingQueue.GetJob", kNotFound, L"gone", strSecond);
  EXPECT_EQ(strFirst, W(sipQueue->GetJob(strFirst.c_str())->GetId()));
  ExpectFailure(kNotFound, L"gone", [&] { sipQueue->GetJob(strSecond.c_str()); });
  EXPECT_EQ(strSecond, W(sipQueue->GetJob(strSecond.c_str())->GetId()));

  IFaxOutgoingJobPtr sipFirst = sipQueue->GetJob(strFirst.c_str());
  IFaxOutgoingJobPtr sipSecond = sipQueue->GetJob(strSecond.c_str());
  // The other way round and on a property: now the first job is the target, and reading the second
  // comes before it and must not spend the fault.
  pWorld->Fail("IFaxOutgoingJob.Status", E_INVALIDARG, L"no status", strFirst);
  // The Outbox is not held in this test, so the status is compared as a whole. For a held job it
  // would carry a further bit besides fjsPENDING.
  EXPECT_EQ(fjsPENDING, sipSecond->GetStatus());
  ExpectFailure(E_INVALIDARG, L"no status", [&] { sipFirst->GetStatus(); });
  EXPECT_EQ(fjsPENDING, sipFirst->GetStatus());
}

// A null result is a success for COM, so no _com_error is raised and the caller gets an empty
// pointer or string. Callers that rely on exceptions alone would go on with it, which is why the
// contract fixes this behaviour.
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
    // Tells whether the call gave nothing. For the device name it has to look at the BSTR itself,
    // because W would turn a null string into an empty one and hide the difference.
    std::function<bool()> isNull;
  };
  const std::vector<Case> cases = {
      {"IFaxServer.Folders", [&] { return !sipServer->GetFolders(); }},
      {"IFaxFolders.OutgoingQueue", [&] { return !sipFolders->GetOutgoingQueue(); }},
      {"IFaxFolders.OutgoingArchive", [&] { return !sipFolders->GetOutgoingArchive(); }},
      {"IFaxOutgoingQueue.GetJob", [&] { return !sipQueue->GetJob(strJobId.c_str()); }},
      {"IFaxOutgoingQueue.GetJobs", [&] { return !sipQueue->GetJobs(); }},
      {"IFaxIncomingArchive.GetMessages",
       [&] { return !sipFolders->GetIncomingArchive()->GetMessages(); }},
      {"IFaxOutgoingArchive.GetMessages",
       [&] { return !sipFolders->GetOutgoingArchive()->GetMessages(); }},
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
    // The same function again, now without a rule. A real result shows that the null was injected
    // and does not belong to the state of the service.
    EXPECT_FALSE(c.isNull()) << "the next call";
  }
  // A submission with a null result queues nothing.
  pWorld->ReturnNull("IFaxDocument.ConnectedSubmit");
  _variant_t vIds = NewDocument(*pWorld, {L"555"})->ConnectedSubmit(sipServer);
  // The wrapper hands back the variant that the call left empty. IdsOf would not do here, as it
  // expects an array.
  EXPECT_EQ(VT_EMPTY, vIds.vt);
  // The job added at the start is the only one, so the submission with the null result never
  // reached the Outbox.
  EXPECT_EQ(std::vector<std::wstring>{strJobId},
            CollectionIds(sipQueue->GetJobs().GetInterfacePtr()));
}

// S_FALSE counts as success, so the wrappers raise nothing and only the returned code tells that
// the call had no effect. Each part therefore checks the code and then looks at the service for
// what did not happen.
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
  pWorld->ReturnFalse("IFaxIncomingQueue.Refresh");
  EXPECT_EQ(S_FALSE, sipServer->GetFolders()->GetIncomingQueue()->Refresh());
  pWorld->ReturnFalse("IFaxServer.ListenToServerEvents");
  // Asks for no events at all, as only the returned code matters here.
  EXPECT_EQ(S_FALSE, sipServer->ListenToServerEvents(fsetNONE));

  pWorld->ReturnFalse("IFaxOutgoingQueue.Retries");
  // Starts at a value the call would not give, so the 0 below shows that the result was written
  // and not left alone.
  LONG lRetries = -1;
  // GetRetries returns the number and leaves no way to see S_FALSE. The get_ form returns the
  // HRESULT and gives the number through its argument.
  EXPECT_EQ(S_FALSE, sipQueue->get_Retries(&lRetries));
  EXPECT_EQ(0, lRetries) << "an S_FALSE read gives no value";
  // The rule is used up, and the real count of a new service comes back.
  EXPECT_EQ(3, sipQueue->GetRetries());

  pWorld->ReturnFalse("IFaxOutgoingQueue.GetJob");
  IFaxOutgoingJob* pJob = nullptr;
  // The raw form again, because GetJob would return only the pointer. No object is handed out, so
  // there is nothing to release.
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
  // The object keeps the TSID written to it, and only a device obtained anew can show that nothing
  // was saved.
  EXPECT_EQ(S_FALSE, sipDevice->Save());
  EXPECT_EQ(L"101", W(sipServer->GetDevices()->GetItem(1L)->GetTSID()));

  // A submission that says S_FALSE queued nothing.
  IFaxDocumentPtr sipDocument = NewDocument(*pWorld, {L"555"});
  pWorld->ReturnFalse("IFaxDocument.ConnectedSubmit");
  VARIANT vIds;
  // A raw call needs a valid variant to write to. It starts as VT_EMPTY and must still be that
  // afterwards, so it owns nothing that would have to be cleared.
  VariantInit(&vIds);
  EXPECT_EQ(S_FALSE, sipDocument->raw_ConnectedSubmit(sipServer, &vIds));
  EXPECT_EQ(VT_EMPTY, vIds.vt);
  EXPECT_EQ(std::vector<std::wstring>{strJobId},
            CollectionIds(sipQueue->GetJobs().GetInterfacePtr()));

  // Whatever the service makes of it, the client end of the connection closes.
  pWorld->ReturnFalse("IFaxServer.Disconnect");
  EXPECT_EQ(S_FALSE, sipServer->Disconnect());
  // S_FALSE from Disconnect differs from a failure of it: after a failure the connection stays
  // usable, but here the server and its objects are closed as after S_OK.
  ExpectFailure(kUnavailable, kNotConnected, [&] { sipServer->GetFolders(); });
  ExpectFailure(kUnavailable, kClosed, [&] { sipQueue->GetJobs(); });
}

// Queue events.

TYPED_TEST(FaxObjectContractTest, QueueEventsTellASendAReceptionAndCancelsInTheirOrder) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  // Reference counted and held through a plain pointer, so that the test can read the recorded
  // events. The reference is given back with Release at the end of the test.
  CRecordingSink* pSink = new CRecordingSink;
  IFaxServerPtr sipListener = ListenToServerEvents(pSink->GetUnknown());
  ASSERT_TRUE(sipListener);
  IFaxFoldersPtr sipFolders = sipListener->GetFolders();
  // A step runs in four stages: act starts it and names its fax, events are delivered until
  // dispidLast arrives for that fax, the events recorded since the start become lines, and these
  // must equal the expected ones in number and order.
  struct Step {
    const char* pszName;
    std::function<std::wstring()> act;   // the ID of the fax the step is about
    DISPID dispidLast;                   // the step is over with this event of that fax
    std::vector<std::string> expected;   // its events, the fax named "fax"
  };
  // Submits through the listening server to a single recipient. Anything but exactly one ID gives
  // an empty string, which stops the test at the check in the loop.
  auto submit = [&] {
    std::vector<std::wstring> ids = IdsOf(NewDocument(*pWorld, {L"555"})->ConnectedSubmit(sipListener));
    return ids.size() == 1 ? ids[0] : L"";
  };
  // The steps share one world, and their order counts. The send comes before the cancel of a
  // queued job, because that step holds the Outbox for the rest of the test. The reception under
  // way comes last and is removed by its own cancel.
  const std::vector<Step> steps = {
      {"a send to a remote machine",
       [&] {
         std::wstring strId = submit();
         pWorld->SendOutbox();
         return strId;
       },
       DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED,
       {"OutgoingJobAdded fax", "OutgoingJobChanged fax 0x2 3 \"\" page 0",
        "OutgoingJobChanged fax 0x2 4 \"\" page 1", "OutgoingJobChanged fax 0x2 4 \"\" page 2",
        "OutgoingJobChanged fax 0x2 4 \"\" page 3", "OutgoingJobChanged fax 0x100 18 \"\" page 3",
        "OutgoingJobRemoved fax"}},
      {"a reception into the Inbox", [&] { return pWorld->AddInboxMessage(); },
       DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED,
       {"IncomingJobAdded fax", "IncomingJobChanged fax 0x2 5 \"\" page 0",
        "IncomingJobChanged fax 0x2 6 \"\" page 1", "IncomingJobChanged fax 0x2 6 \"\" page 2",
        "IncomingJobChanged fax 0x2 6 \"\" page 3", "IncomingJobChanged fax 0x800 18 \"\" page 3",
        "IncomingJobRemoved fax"}},
      {"a cancel of a queued job",
       [&] {
         // The job has to wait in the Outbox for the cancel. Its first change therefore shows
         // 0x21, the 33 that ReportedPropertiesOfASubmittedJob expects of a held job, and no page
         // is ever sent.
         pWorld->HoldOutbox();
         std::wstring strId = submit();
         sipFolders->GetOutgoingQueue()->GetJob(strId.c_str())->Cancel();
         return strId;
       },
       DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED,
       {"OutgoingJobAdded fax", "OutgoingJobChanged fax 0x21 0 \"\" page 0",
        "OutgoingJobChanged fax 0x200 0 \"\" page 0", "OutgoingJobRemoved fax"}},
      {"a cancel of a reception under way",
       [&] {
         std::wstring strId = pWorld->AddIncomingJob();
         // Without this check an empty ID would raise an error from GetJob, and the clearer
         // failure in the loop would not be reached.
         if (!strId.empty()) sipFolders->GetIncomingQueue()->GetJob(strId.c_str())->Cancel();
         return strId;
       },
       DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED,
       {"IncomingJobAdded fax", "IncomingJobChanged fax 0x2 5 \"\" page 0",
        "IncomingJobChanged fax 0x400 5 \"\" page 0", "IncomingJobChanged fax 0x200 19 \"\" page 0",
        "IncomingJobRemoved fax"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pszName);
    // The sink keeps the events of all steps. This position, taken before the step acts, marks
    // where its own begin.
    const size_t nFrom = pSink->Events().size();
    const std::wstring strId = step.act();
    ASSERT_FALSE(strId.empty());
    // Waiting for the last event and not for a number of events lets the comparison below show
    // what is missing or too many. Delivery goes on after a failure here, with the lines that did
    // arrive.
    EXPECT_TRUE(DeliverUntil([&] { return pSink->Saw(step.dispidLast, strId); }));
    EXPECT_EQ(step.expected, EventLines(*pSink, nFrom, strId, "fax"));
  }
  // Goes over the events of all steps: each must name the very server object that was listened on,
  // and a status must come with changes and with nothing else. The listener has to be alive for
  // the comparison, so it is released afterwards.
  for (const CEventRecord& record : pSink->Events()) {
    EXPECT_EQ(static_cast<IDispatch*>(sipListener.GetInterfacePtr()), record.pServer);
    EXPECT_EQ(IsFaxJobChangedEvent(record.dispid), record.bHasStatus);
  }
  sipFolders = nullptr;
  sipListener = nullptr;
  // Gives up the test's own reference, after the listener that the sink was advised on has been
  // released. Events() must not be read from here on.
  pSink->Release();
}

// Snapshots.

TYPED_TEST(FaxObjectContractTest, JobsMessagesAndTheirPartiesKeepWhatTheyShowedWhenObtained) {
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  // Comes before HoldOutbox, since a fax reaches Sent Items only by being sent.
  const std::wstring strSent = pWorld->AddSentItem();
  const std::wstring strReceived = pWorld->AddInboxMessage();
  ASSERT_FALSE(strSent.empty());
  ASSERT_FALSE(strReceived.empty());
  pWorld->HoldOutbox();
  IFaxServerPtr sipServer = this->ConnectedServer();
  // Another number than the 555 of the sent fax, so that the two recipients cannot be mistaken for
  // each other below.
  std::vector<std::wstring> ids = IdsOf(NewDocument(*pWorld, {L"556"})->ConnectedSubmit(sipServer));
  ASSERT_EQ(1u, ids.size());
  const std::wstring strQueued = ids[0];

  IFaxFoldersPtr sipFolders = sipServer->GetFolders();
  IFaxOutgoingQueuePtr sipOutbox = sipFolders->GetOutgoingQueue();
  IFaxOutgoingJobPtr sipJob = sipOutbox->GetJob(strQueued.c_str());
  IFaxOutgoingJobsPtr sipJobs = sipOutbox->GetJobs();
  IFaxRecipientPtr sipJobRecipient = sipJob->GetRecipient();
  IFaxSenderPtr sipJobSender = sipJob->GetSender();
  IFaxOutgoingMessagePtr sipMessage = sipFolders->GetOutgoingArchive()->GetMessage(strSent.c_str());
  IFaxRecipientPtr sipMessageRecipient = sipMessage->GetRecipient();
  IFaxIncomingMessagePtr sipInboxMessage = sipFolders->GetIncomingArchive()->GetMessage(strReceived.c_str());
  // These values are read while the faxes are there and are what the objects have to repeat later.
  // The tests need not know them in advance, only that they do not change.
  const LONG lStatus = sipJob->GetStatus();
  const LONG lSentPages = sipMessage->GetPages();
  const std::wstring strSentTSID = W(sipMessage->GetTSID());
  const std::wstring strReceivedTSID = W(sipInboxMessage->GetTSID());
  const std::wstring strSenderName = W(sipJobSender->GetName());

  // Everything goes, through a connection of its own, and the Outbox's retry
  // count changes (a queue object reads it afresh after Refresh).
  {
    // A second server object, so the change reaches the first connection's objects only by way of
    // the service. The braces end this connection before the checks begin.
    IFaxServerPtr sipOther = this->ConnectedServer();
    IFaxFoldersPtr sipOtherFolders = sipOther->GetFolders();
    EXPECT_EQ(S_OK, sipOtherFolders->GetOutgoingQueue()->GetJob(strQueued.c_str())->Cancel());
    EXPECT_EQ(S_OK, sipOtherFolders->GetOutgoingArchive()->GetMessage(strSent.c_str())->Delete());
    EXPECT_EQ(S_OK, sipOtherFolders->GetIncomingArchive()->GetMessage(strReceived.c_str())->Delete());
    IFaxOutgoingQueuePtr sipOtherOutbox = sipOtherFolders->GetOutgoingQueue();
    sipOtherOutbox->PutRetries(5);
    EXPECT_EQ(S_OK, sipOtherOutbox->Save());
  }

  // What was obtained before answers as it did.
  EXPECT_EQ(strQueued, W(sipJob->GetId()));
  EXPECT_EQ(lStatus, sipJob->GetStatus());
  EXPECT_EQ(L"556", W(sipJobRecipient->GetFaxNumber()));
  // Even a recipient asked for only now comes from the job as it was obtained, although that job
  // has been cancelled.
  EXPECT_EQ(L"556", W(sipJob->GetRecipient()->GetFaxNumber()));
  EXPECT_EQ(strSenderName, W(sipJobSender->GetName()));
  // The collection keeps its members too: it still counts one job and hands it out, where a new
  // collection counts none.
  EXPECT_EQ(1, sipJobs->GetCount());
  EXPECT_EQ(strQueued, W(sipJobs->GetItem(1L)->GetId()));
  EXPECT_EQ(strSent, W(sipMessage->GetId()));
  EXPECT_EQ(lSentPages, sipMessage->GetPages());
  EXPECT_EQ(strSentTSID, W(sipMessage->GetTSID()));
  EXPECT_EQ(L"555", W(sipMessageRecipient->GetFaxNumber()));
  EXPECT_EQ(strReceived, W(sipInboxMessage->GetId()));
  EXPECT_EQ(strReceivedTSID, W(sipInboxMessage->GetTSID()));
  // The queue object obtained before the change answers 3, although the service holds 5 by now.
  EXPECT_EQ(3, sipOutbox->GetRetries()) << "the Outbox as it was obtained";

  // Looked up anew, or after Refresh, it is as it is now.
  EXPECT_EQ(S_OK, sipOutbox->Refresh());
  // The same object goes from 3 to 5 through Refresh, and the new queue object below gives 5
  // without it.
  EXPECT_EQ(5, sipOutbox->GetRetries());
  EXPECT_EQ(5, sipFolders->GetOutgoingQueue()->GetRetries());
  ExpectFailure(kNotFound, L"The Outbox folder holds no job " + strQueued,
                [&] { sipOutbox->GetJob(strQueued.c_str()); });
  // Jobs are asked for anew with this call, so the cancelled one is gone, unlike in the collection
  // held from before.
  EXPECT_EQ(0, sipOutbox->GetJobs()->GetCount());
  ExpectFailure(kNotFound, L"The Sent Items folder holds no message " + strSent,
                [&] { sipFolders->GetOutgoingArchive()->GetMessage(strSent.c_str()); });
  ExpectFailure(kNotFound, L"The Inbox folder holds no message " + strReceived,
                [&] { sipFolders->GetIncomingArchive()->GetMessage(strReceived.c_str()); });
}

// What the reports print.

/// A property as the reports print it: its member name and its value as
/// text. Dates are "0", "now" (within the test's time) or their number.
struct CShownProperty {
  const char* pszMember;
  // Reads the value only when it is called, so Shown can catch an error for one property and carry
  // on with the next.
  std::function<std::wstring()> read;
};

// Turns dates that differ with each run into fixed words, so whole reports can be compared as
// text. A test creates it before it starts the world, which puts the stamps of everything the test
// does inside the window.
class CReportWindow {
 public:
  CReportWindow() : m_dateFrom(LocalNow() - kSlack) {}
  std::wstring When(DATE date) const {
    if (date == 0) return L"0";
    // The upper end moves with the clock. A window opened at 12:00 and asked at 12:01 accepts
    // 11:58 to 12:03; any other date is printed as its number and fails the comparison visibly.
    if (date >= m_dateFrom && date <= LocalNow() + kSlack) return L"now";
    return std::to_wstring(date);
  }

 private:
  // Two minutes, as a fraction of a day: a clock read to the second.
  static constexpr DATE kSlack = 2.0 / 24 / 60;
  DATE m_dateFrom;
};

/// "Member: value" for each property, in the table's order.
std::vector<std::wstring> Shown(const std::vector<CShownProperty>& properties) {
  std::vector<std::wstring> lines;
  for (const CShownProperty& property : properties) {
    std::wstring strValue;
    // An error becomes the property's value and does not end the list. The end time of a fax that
    // was not sent thus reads "TransmissionEnd: fails 0x80070057", which a test can expect like
    // any other line.
    std::optional<_com_error> error = CaughtComError([&] { strValue = property.read(); });
    if (error) strValue = L"fails " + AnsiToWide(Hex(error->Error()));
    lines.push_back(AnsiToWide(property.pszMember) + L": " + strValue);
  }
  return lines;
}

std::wstring N(LONG l) { return std::to_wstring(l); }

/// The sender fields of a document the contract submits: each its own
/// name, the TSID a number; the Name is "Contract sender".
std::wstring SenderValue(const char* pszField) {
  std::string strField = pszField;
  // The two exceptions are a number for the TSID and a Name of its own; the rest repeat the
  // field's name, so City holds "City". A value that ended up in the wrong field is recognised at
  // once.
  if (strField == "TSID") return L"4711";
  if (strField == "Name") return L"Contract sender";
  return AnsiToWide(strField);
}

/// The sender block's lines of a sender, every field of the list.
std::vector<CShownProperty> SenderBlock(IFaxSenderPtr sipSender) {
  // The macro turns each property of the included list into one table entry, so a field added to
  // that list is read without a change here. Each entry holds its own reference to the sender.
  return {
#define FAX_PROPERTY(Interface, Name, Type, Access) \
  {"Sender." #Name, [sipSender] { return W(sipSender->Get##Name()); }},
#include "service_protocol/fax_members/fax_sender.def"
  };
}
std::vector<std::wstring> ExpectedSenderBlock() {
  // Built from the same list as SenderBlock, which gives both the same fields in the same order.
  // In the macro #Name makes a narrow literal, which becomes wide by being joined to the wide
  // literals beside it.
  return {
#define FAX_PROPERTY(Interface, Name, Type, Access) L"Sender." #Name L": " + SenderValue(#Name),
#include "service_protocol/fax_members/fax_sender.def"
  };
}

/// A document to 555 with every field the reports print set: the names
/// "Contract ...", the sender's fields as SenderValue gives them.
template <class World>
IFaxDocumentPtr ContractDocument(World& world) {
  // Created without numbers, because NewDocument would add recipients that have no name. The one
  // recipient is added below with both.
  IFaxDocumentPtr sipDocument = NewDocument(world, {});
  if (!sipDocument) return sipDocument;
  sipDocument->GetRecipients()->Add(L"555", L"Contract recipient");
  sipDocument->PutDocumentName(L"Contract fax");
  sipDocument->PutSubject(L"Contract subject");
// Here the same list becomes one Put call for each field, so the reports are compared with values
// that were all set on purpose.
#define FAX_PROPERTY(Interface, Name, Type, Access) \
  sipDocument->GetSender()->Put##Name(SenderValue(#Name).c_str());
#include "service_protocol/fax_members/fax_sender.def"
  return sipDocument;
}

// Takes the first list by value and extends that copy, so the caller's list stays as it is. With a
// braced list as first argument the element type cannot be deduced, which is why such calls name
// it.
template <class T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Compares all that the report of a waiting job shows in one go: the table pairs each member with
// the way it is read, and the expected lines have to stand in the same order. A failure prints
// both lists.
TYPED_TEST(FaxObjectContractTest, ReportedPropertiesOfASubmittedJob) {
  CReportWindow window;
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  IFaxServerPtr sipServer = this->ConnectedServer();
  // Held first, so that the job is looked at in the Outbox.
  pWorld->HoldOutbox();
  std::vector<std::wstring> ids = IdsOf(ContractDocument(*pWorld)->ConnectedSubmit(sipServer));
  ASSERT_EQ(1u, ids.size());
  const std::wstring strId = ids[0];
  IFaxOutgoingJobPtr sipJob = sipServer->GetFolders()->GetOutgoingQueue()->GetJob(strId.c_str());
  // Read once in advance, as the ID is different in each run. The table then only says whether a
  // later read gives the same one.
  const std::wstring strSubmission = W(sipJob->GetSubmissionId());
  // The job's size is that of the submitted file, so it is taken from the file and not written
  // down as a number.
  const std::wstring strBodySize = N(static_cast<LONG>(ReadFileBytes(BuiltBinary("sample.tif")).size()));
  const std::vector<CShownProperty> jobProperties = {
      {"Id", [&] { return W(sipJob->GetId()); }},
      {"Recipient.FaxNumber", [&] { return W(sipJob->GetRecipient()->GetFaxNumber()); }},
      {"Recipient.Name", [&] { return W(sipJob->GetRecipient()->GetName()); }},
      {"Status", [&] { return N(sipJob->GetStatus()); }},
      {"ExtendedStatusCode", [&] { return N(sipJob->GetExtendedStatusCode()); }},
      {"ExtendedStatus", [&] { return W(sipJob->GetExtendedStatus()); }},
      {"DocumentName", [&] { return W(sipJob->GetDocumentName()); }},
      {"Pages", [&] { return N(sipJob->GetPages()); }},
      {"Size", [&] { return N(sipJob->GetSize()); }},
      {"SubmissionId", [&] { return W(sipJob->GetSubmissionId()) == strSubmission ? L"its own" : L"?"; }},
      {"Subject", [&] { return W(sipJob->GetSubject()); }},
      {"OriginalScheduledTime", [&] { return window.When(sipJob->GetOriginalScheduledTime()); }},
      {"SubmissionTime", [&] { return window.When(sipJob->GetSubmissionTime()); }},
      {"ReceiptType", [&] { return N(sipJob->GetReceiptType()); }},
      {"Priority", [&] { return N(sipJob->GetPriority()); }},
      {"CurrentPage", [&] { return N(sipJob->GetCurrentPage()); }},
      {"DeviceId", [&] { return N(sipJob->GetDeviceId()); }},
      {"AvailableOperations", [&] { return N(sipJob->GetAvailableOperations()); }},
      {"Retries", [&] { return N(sipJob->GetRetries()); }},
      {"ScheduledTime", [&] { return window.When(sipJob->GetScheduledTime()); }},
      {"TransmissionStart", [&] { return window.When(sipJob->GetTransmissionStart()); }},
      {"TransmissionEnd", [&] { return window.When(sipJob->GetTransmissionEnd()); }},
      {"CSID", [&] { return W(sipJob->GetCSID()); }},
      {"TSID", [&] { return W(sipJob->GetTSID()); }},
      {"GroupBroadcastReceipts", [&] { return N(sipJob->GetGroupBroadcastReceipts()); }},
  };
  // Some of the lines follow from the setup: Priority 2 is the fptHIGH of NewDocument, and Status
  // 33 is 0x21, the pending bit and the one for a held Outbox. TransmissionStart is 0 because
  // nothing was sent, while reading the end is an error.
  EXPECT_EQ(Joined<std::wstring>({L"Id: " + strId, L"Recipient.FaxNumber: 555",
                                  L"Recipient.Name: Contract recipient", L"Status: 33",
                                  L"ExtendedStatusCode: 0", L"ExtendedStatus: ",
                                  L"DocumentName: Contract fax", L"Pages: 3", L"Size: " + strBodySize,
                                  L"SubmissionId: its own", L"Subject: Contract subject",
                                  L"OriginalScheduledTime: now", L"SubmissionTime: now", L"ReceiptType: 0",
                                  L"Priority: 2", L"CurrentPage: 0", L"DeviceId: 0",
                                  L"AvailableOperations: 113", L"Retries: 0", L"ScheduledTime: now",
                                  L"TransmissionStart: 0", L"TransmissionEnd: fails 0x80070057", L"CSID: ",
                                  L"TSID: ", L"GroupBroadcastReceipts: 0"},
                                 ExpectedSenderBlock()),
            Shown(Joined(jobProperties, SenderBlock(sipJob->GetSender()))));
}

/// "its own" for a well-formed submission ID of its own, else the ID.
std::wstring SubmissionOf(const std::wstring& strSubmission, const std::wstring& strId) {
  // An ID that is malformed or equals the fax's own is returned as it is, so the failed comparison
  // shows it.
  return IsWellFormedId(strSubmission) && strSubmission != strId ? L"its own" : strSubmission;
}

/// "of its image" when lSize is the byte count of the image CopyTiff
/// writes (and above zero), else lSize and the image's count.
template <class IMessage>
std::wstring SizeOfImage(IMessage* pMessage, LONG lSize) {
  // Measures the image by having the message write it to a temporary file. The file is removed
  // beforehand, so that one left by an earlier run cannot be measured in its place, and again
  // afterwards.
  const std::string strPath = ::testing::TempDir() + "contract-image.tif";
  std::remove(strPath.c_str());
  pMessage->CopyTiff(AnsiToWide(strPath).c_str());
  const size_t nImage = ReadFileBytes(strPath).size();
  std::remove(strPath.c_str());
  // Without the test for a size above zero, a message that reports 0 and writes an empty file
  // would pass. As it is, the result reads "0 for an image of 0".
  if (lSize > 0 && static_cast<size_t>(lSize) == nImage) return L"of its image";
  return N(lSize) + L" for an image of " + std::to_wstring(nImage);
}

// Sends the fax for real within the world, then reads the message from Sent Items under the ID
// that the submission gave: a job keeps its ID when it becomes a message.
TYPED_TEST(FaxObjectContractTest, ReportedPropertiesOfASentItemsMessage) {
  CReportWindow window;
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  CRecordingSink* pSink = new CRecordingSink;
  // The sink is in place before the submission, so the removal that the test waits for cannot go
  // by unseen.
  IFaxServerPtr sipListener = ListenToServerEvents(pSink->GetUnknown());
  ASSERT_TRUE(sipListener);
  // Submitted with the Outbox open, in contrast to the test of the waiting job, since this fax has
  // to leave it.
  std::vector<std::wstring> ids = IdsOf(ContractDocument(*pWorld)->ConnectedSubmit(sipListener));
  ASSERT_EQ(1u, ids.size());
  const std::wstring strId = ids[0];
  pWorld->SendOutbox();
  // The message is in Sent Items once the job's removal from the Outbox is told.
  ASSERT_TRUE(DeliverUntil([&] { return pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId); }));
  IFaxOutgoingMessagePtr sipMessage =
      sipListener->GetFolders()->GetOutgoingArchive()->GetMessage(strId.c_str());
  const std::wstring strBodySize = N(static_cast<LONG>(ReadFileBytes(BuiltBinary("sample.tif")).size()));
  const std::vector<CShownProperty> messageProperties = {
      {"Id", [&] { return W(sipMessage->GetId()); }},
      {"Recipient.FaxNumber", [&] { return W(sipMessage->GetRecipient()->GetFaxNumber()); }},
      {"Recipient.Name", [&] { return W(sipMessage->GetRecipient()->GetName()); }},
      {"SubmissionId", [&] { return SubmissionOf(W(sipMessage->GetSubmissionId()), strId); }},
      {"Subject", [&] { return W(sipMessage->GetSubject()); }},
      {"DocumentName", [&] { return W(sipMessage->GetDocumentName()); }},
      {"Retries", [&] { return N(sipMessage->GetRetries()); }},
      {"Pages", [&] { return N(sipMessage->GetPages()); }},
      {"Size", [&] { return N(sipMessage->GetSize()); }},
      {"OriginalScheduledTime", [&] { return window.When(sipMessage->GetOriginalScheduledTime()); }},
      {"SubmissionTime", [&] { return window.When(sipMessage->GetSubmissionTime()); }},
      {"Priority", [&] { return N(sipMessage->GetPriority()); }},
      {"DeviceName", [&] { return W(sipMessage->GetDeviceName()); }},
      {"TransmissionStart", [&] { return window.When(sipMessage->GetTransmissionStart()); }},
      {"TransmissionEnd", [&] { return window.When(sipMessage->GetTransmissionEnd()); }},
      {"CSID", [&] { return W(sipMessage->GetCSID()); }},
      {"TSID", [&] { return W(sipMessage->GetTSID()); }},
  };
  // Unlike the waiting job, the message has both times and two identities: the CSID 555 belongs to
  // the machine that was called, and the TSID 4711 is the one set for the sender. The first modem
  // does the sending.
  EXPECT_EQ(Joined<std::wstring>({L"Id: " + strId, L"Recipient.FaxNumber: 555",
                                  L"Recipient.Name: Contract recipient", L"SubmissionId: its own",
                                  L"Subject: Contract subject", L"DocumentName: Contract fax", L"Retries: 0",
                                  L"Pages: 3", L"Size: " + strBodySize, L"OriginalScheduledTime: now",
                                  L"SubmissionTime: now", L"Priority: 2", L"DeviceName: Virtual Fax Modem 1",
                                  L"TransmissionStart: now", L"TransmissionEnd: now", L"CSID: 555",
                                  L"TSID: 4711"},
                                 ExpectedSenderBlock()),
            Shown(Joined(messageProperties, SenderBlock(sipMessage->GetSender()))));
  // The message and the listener go first and the sink last, in the order in which they depend on
  // each other.
  sipMessage = nullptr;
  sipListener = nullptr;
  pSink->Release();
}

// Looks at a reception that has begun but brought no page yet, which is why the size and the
// current page are 0. The job stays in this state because AddIncomingJob does not complete it.
TYPED_TEST(FaxObjectContractTest, ReportedPropertiesOfAnIncomingJob) {
  CReportWindow window;
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  const std::wstring strId = pWorld->AddIncomingJob();
  ASSERT_FALSE(strId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  IFaxIncomingJobPtr sipJob = sipServer->GetFolders()->GetIncomingQueue()->GetJob(strId.c_str());
  const std::vector<CShownProperty> jobProperties = {
      {"Id", [&] { return W(sipJob->GetId()); }},
      {"Size", [&] { return N(sipJob->GetSize()); }},
      {"CurrentPage", [&] { return N(sipJob->GetCurrentPage()); }},
      {"DeviceId", [&] { return N(sipJob->GetDeviceId()); }},
      {"Status", [&] { return N(sipJob->GetStatus()); }},
      {"ExtendedStatusCode", [&] { return N(sipJob->GetExtendedStatusCode()); }},
      {"ExtendedStatus", [&] { return W(sipJob->GetExtendedStatus()); }},
      {"AvailableOperations", [&] { return N(sipJob->GetAvailableOperations()); }},
      {"Retries", [&] { return N(sipJob->GetRetries()); }},
      {"TransmissionStart", [&] { return window.When(sipJob->GetTransmissionStart()); }},
      {"CSID", [&] { return W(sipJob->GetCSID()); }},
      {"TSID", [&] { return W(sipJob->GetTSID()); }},
      {"CallerId", [&] { return W(sipJob->GetCallerId()); }},
      {"RoutingInformation", [&] { return W(sipJob->GetRoutingInformation()); }},
      {"JobType", [&] { return N(sipJob->GetJobType()); }},
  };
  // The first held reception takes the second modem: the device ID is 65537 + 1 = 65538, and the
  // CSID 102 is that modem's line. The TSID is still empty, although the caller will be 12. Status
  // 2 with code 5 is what the queue events show for the start of a reception.
  EXPECT_EQ((std::vector<std::wstring>{L"Id: " + strId, L"Size: 0", L"CurrentPage: 0", L"DeviceId: 65538",
                                       L"Status: 2", L"ExtendedStatusCode: 5", L"ExtendedStatus: ",
                                       L"AvailableOperations: 16", L"Retries: 0", L"TransmissionStart: now",
                                       L"CSID: 102", L"TSID: ", L"CallerId: ",
                                       L"RoutingInformation: Inbox of Virtual Fax Modem 2", L"JobType: 1"}),
            Shown(jobProperties));
}

// The counterpart of the incoming job once the reception is over: it has its three pages, an end
// time and the caller's TSID.
TYPED_TEST(FaxObjectContractTest, ReportedPropertiesOfAnInboxMessage) {
  CReportWindow window;
  std::unique_ptr<TypeParam> pWorld = this->StartWorld();
  ASSERT_TRUE(pWorld);
  const std::wstring strId = pWorld->AddInboxMessage();
  ASSERT_FALSE(strId.empty());
  IFaxServerPtr sipServer = this->ConnectedServer();
  // Read from the archive with no wait for events, because AddInboxMessage returns the ID of a
  // message that has already arrived.
  IFaxIncomingMessagePtr sipMessage = sipServer->GetFolders()->GetIncomingArchive()->GetMessage(strId.c_str());
  const std::vector<CShownProperty> messageProperties = {
      {"Id", [&] { return W(sipMessage->GetId()); }},
      {"Pages", [&] { return N(sipMessage->GetPages()); }},
      // The receiving modem writes the image anew, so its size is the
      // image's, not the one the remote machine sent.
      {"Size", [&] { return SizeOfImage(sipMessage.GetInterfacePtr(), sipMessage->GetSize()); }},
      {"DeviceName", [&] { return W(sipMessage->GetDeviceName()); }},
      {"Retries", [&] { return N(sipMessage->GetRetries()); }},
      {"TransmissionStart", [&] { return window.When(sipMessage->GetTransmissionStart()); }},
      {"TransmissionEnd", [&] { return window.When(sipMessage->GetTransmissionEnd()); }},
      {"CSID", [&] { return W(sipMessage->GetCSID()); }},
      {"TSID", [&] { return W(sipMessage->GetTSID()); }},
      {"CallerId", [&] { return W(sipMessage->GetCallerId()); }},
      {"RoutingInformation", [&] { return W(sipMessage->GetRoutingInformation()); }},
  };
  // The CSID is the line of the modem that answered and the TSID that of the caller, the reverse
  // of a sent message, where the TSID is the sender's own. The size is checked against the image
  // written by CopyTiff, which SizeOfImage reports in words.
  EXPECT_EQ((std::vector<std::wstring>{L"Id: " + strId, L"Pages: 3", L"Size: of its image",
                                       L"DeviceName: Virtual Fax Modem 2", L"Retries: 0", L"TransmissionStart: now",
                                       L"TransmissionEnd: now", L"CSID: 102", L"TSID: 12", L"CallerId: ",
                                       L"RoutingInformation: Inbox of Virtual Fax Modem 2"}),
            Shown(messageProperties));
}

}  // namespace
