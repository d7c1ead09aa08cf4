// The real faxsvc on a private socket and state directory, driven through
// the client library alone: submissions on the virtual line, the folders,
// injected faults, bad input, crashes and restarts.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "service_protocol/service_link.h"
#include "service_protocol/fax_codes.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "service_protocol/protocol.h"
#include "faxsvc_process.h"
#include "hand_made_tiff.h"
#include "tiff_pages.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

std::string SamplePath() { return BuiltBinary("sample.tif"); }

// The mode matters only together with O_CREAT, which no caller here passes, so the file must exist
// already.
CValue OpenFd(const std::string& strPath, int nFlags = O_RDONLY) {
  return CValue::Fd(CUniqueFd(open(strPath.c_str(), nFlags | O_CLOEXEC, 0600)));
}

// The cast keeps a failing, negative code readable: it prints as 0x80070005 and not as a negative
// number. Ten characters and the terminator fit the buffer of 16.
std::string HrText(int32_t hr) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
  return sz;
}

// Member calls with the checks every test needs.
class CCaller {
 public:
  explicit CCaller(CServiceLink& client) : m_client(client) {}

  CReply Call(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    return m_client.Get(nHandle, strMember, std::move(args));
  }
  // Gives the handle, or 0 after recording a failure. A function that returns a value cannot use
  // the ASSERT macros of Google Test, so the test goes on after a failure here and its later calls
  // with handle 0 may fail as well.
  uint32_t Object(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    CReply reply = Call(nHandle, strMember, std::move(args));
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << HrText(reply.hr) << " " << reply.strDescription;
    // A job, a message, its recipient and its sender come with their snapshots after them.
    bool bShape = reply.values.size() == 1 || IsSnapshotReply(reply.values);
    // The code and the shape are tested before values[0] is read, because a failed reply can come
    // with no values at all.
    if (reply.hr != kHrOk || !bShape || reply.values[0].Type() != EValueType::kHandle) {
      ADD_FAILURE() << strMember << " returned no object";
      return 0;
    }
    return reply.values[0].AsHandle();
  }
  // Accepts exactly one string. A failure gives the empty string, so a test that expects "" still
  // fails through what is recorded here.
  std::string String(uint32_t nHandle, const std::string& strMember) {
    CReply reply = Call(nHandle, strMember);
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << reply.strDescription;
    if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kString) {
      ADD_FAILURE() << strMember << " returned no string";
      return "";
    }
    return reply.values[0].AsString();
  }
  int32_t Int(uint32_t nHandle, const std::string& strMember) {
    CReply reply = Call(nHandle, strMember);
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << reply.strDescription;
    if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kInt32) {
      ADD_FAILURE() << strMember << " returned no number";
      return -1;
    }
    return reply.values[0].AsInt32();
  }
  // A reply of another shape counts as false without a failure of its own; only the result code is
  // checked here, unlike in Int and String.
  bool Bool(uint32_t nHandle, const std::string& strMember) {
    CReply reply = Call(nHandle, strMember);
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << reply.strDescription;
    return reply.values.size() == 1 && reply.values[0].Type() == EValueType::kBool && reply.values[0].AsBool();
  }
  void Put(uint32_t nHandle, const std::string& strMember, CValue value) {
    CReply reply = m_client.Put(nHandle, strMember, std::move(value));
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << reply.strDescription;
  }
  void Ok(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    CReply reply = Call(nHandle, strMember, std::move(args));
    EXPECT_EQ(kHrOk, reply.hr) << strMember << ": " << HrText(reply.hr) << " " << reply.strDescription;
  }

  // Makes two calls each time, Folders on the server and then the named folder on what that
  // returned. A fault rule for either member would therefore be met by this helper.
  uint32_t Folder(const std::string& strFolder) { return Object(Object(kServerHandle, "Folders"), strFolder); }

  /// One document with the recipient number nCopies times, sent from the sample (or a body).
  CReply Submit(const std::string& strNumber, int nCopies = 1, int32_t nPriority = 1, CValue body = CValue()) {
    // Builds the document step by step through the same members a client program uses. Body gets
    // the path as text, while the image itself travels with ConnectedSubmit as a descriptor or as
    // bytes. The reply is returned unchecked so that tests can look at refusals; only the steps
    // before it record failures.
    uint32_t nDocument = Object(kServerHandle, "CreateDocument");
    Put(nDocument, "Body", CValue::String(SamplePath()));
    Put(nDocument, "Priority", CValue::Int32(nPriority));
    uint32_t nRecipients = Object(nDocument, "Recipients");
    for (int i = 0; i < nCopies; ++i) Object(nRecipients, "Add", {CValue::String(strNumber), CValue()});
    uint32_t nSender = Object(nDocument, "Sender");
    Put(nSender, "TSID", CValue::String(""));
    // An empty body stands for the sample file, unless SetNoBody was called. Without that switch a
    // test could not ask for a submission that really has no body.
    if (body.IsEmpty() && !m_bNoBody) body = OpenFd(SamplePath());
    return Call(nDocument, "ConnectedSubmit", {std::move(body)});
  }
  // Returns the job IDs, one for each recipient, in a list that is empty when the submission
  // failed. Callers therefore assert the size before they read ids[0].
  std::vector<std::string> SubmitOk(const std::string& strNumber, int nCopies = 1, int32_t nPriority = 1) {
    CReply reply = Submit(strNumber, nCopies, nPriority);
    EXPECT_EQ(kHrOk, reply.hr) << reply.strDescription;
    if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kStringArray) return {};
    return reply.values[0].AsStringArray();
  }
  void SetNoBody(bool b) { m_bNoBody = b; }

 private:
  // Held by reference: the link must outlive this object. Several callers may share one link,
  // since nothing about the connection is kept here.
  CServiceLink& m_client;
  bool m_bNoBody = false;
};

// Collects every event of a listening connection, and waits for one that
// satisfies a condition (bounded by the time-out, not by sleeping).
class CEventLog {
 public:
  explicit CEventLog(CServiceLink& client) : m_client(client) {}
  // Looks first through stored events that no earlier wait has examined, then reads new ones. The
  // cursor moves past the match, so after a match at index 4 the next wait begins at 5, and the
  // events skipped on the way are not offered again. Waits must therefore be written in the order
  // in which the events arrive. The time-out applies to each event and not to the whole wait.
  bool WaitFor(const std::function<bool(const CEvent&)>& pred, int nTimeoutMs = 15000) {
    for (size_t i = m_nChecked; i < m_events.size(); ++i) {
      if (pred(m_events[i])) {
        m_nChecked = i + 1;
        return true;
      }
    }
    // The stored events have all been examined now, so from here on the cursor follows the end of
    // the list.
    m_nChecked = m_events.size();
    CEvent event;
    while (m_client.WaitEvent(event, nTimeoutMs)) {
      m_events.push_back(event);
      m_nChecked = m_events.size();
      if (pred(event)) return true;
    }
    return false;
  }
  // An empty ID matches an event of this kind for any job.
  bool WaitFor(EEventKind eKind, const std::string& strId, int nTimeoutMs = 15000) {
    return WaitFor([&](const CEvent& e) { return e.eKind == eKind && (strId.empty() || e.strJobId == strId); }, nTimeoutMs);
  }
  /// Waits until the condition holds, checking it again after every event;
  /// anything that changes the folders produces one.
  bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs = 15000) {
    // Events read here are stored, but m_nChecked stays where it is, so a later WaitFor still
    // finds them. The check after a time-out covers a condition that came true without an event.
    for (;;) {
      if (condition()) return true;
      CEvent event;
      if (!m_client.WaitEvent(event, nTimeoutMs)) return condition();
      m_events.push_back(event);
    }
  }
  const std::vector<CEvent>& Events() const { return m_events; }
  // Copies the job's events in the order of arrival, including those that a wait stepped over.
  std::vector<CEvent> EventsOf(const std::string& strId) const {
    std::vector<CEvent> events;
    for (const CEvent& event : m_events)
      if (event.strJobId == strId) events.push_back(event);
    return events;
  }

 private:
  CServiceLink& m_client;
  std::vector<CEvent> m_events;
  // Index of the first stored event that WaitFor has not examined; it is at most m_events.size().
  size_t m_nChecked = 0;
};

// Google Test makes a new fixture for each test, so a service and its directory are shared only by
// the restarts within one test.
class FaxsvcEndToEndTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so tests can rely on a service that
  // listens.
  void SetUp() override { ASSERT_TRUE(m_service.Start()) << m_service.StartError(); }

  // A connection that called Connect and, when bListen, listens to both queues.
  void Open(CServiceLink& client, bool bListen) {
    // This opens the link; the Connect called below is a member of the server object and a
    // separate step. A failed ASSERT here or in Control returns from the helper alone, and the
    // test carries on.
    ASSERT_EQ(kHrOk, m_service.Connect(client)) << client.Error();
    CCaller caller(client);
    caller.Ok(kServerHandle, "Connect", {CValue::String("")});
    if (bListen) caller.Ok(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)});
  }
  void Control(const std::vector<std::string>& args) {
    ProcessResult result = m_service.Control(args);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }

  CFaxsvcProcess m_service;
};

// Follows one fax from both ends. One connection listens and the other makes the calls, and the
// fax has two IDs: that of the sender's job and that of the receiver's. Each ID names first a job
// in a queue and then a message in an archive.
TEST_F(FaxsvcEndToEndTest, SubmissionFromModem1To102EndsInSentItemsAndInbox) {
  m_service.Stop();
  // The received fax waits in routing long enough to be read in the Incoming queue.
  m_service.SetArgs({"--route", "300"});
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  CServiceLink listener, sender;
  Open(listener, true);
  Open(sender, false);
  CEventLog events(listener);
  CCaller call(sender);

  std::vector<std::string> ids = call.SubmitOk("102");
  ASSERT_EQ(1u, ids.size());
  const std::string strId = ids[0];
  uint64_t nId = 0;
  ASSERT_TRUE(ParseIdText(strId, nId));
  // 2 to the power of 56 is a 1 followed by 14 zeros in hexadecimal, so the text of an ID has 15
  // or 16 digits.
  EXPECT_GE(nId, uint64_t{1} << 56);
  EXPECT_EQ(IdToText(nId), strId) << "lower-case hexadecimal without leading zeros";

  ASSERT_TRUE(events.WaitFor(EEventKind::kIncomingJobAdded, ""));
  // Nothing was stored before this first wait, so the last event in the log is the one that
  // matched.
  std::string strIncomingId = events.Events().back().strJobId;
  EXPECT_NE(strId, strIncomingId);
  // Read the Incoming job while it is there: from the session's phase B on it
  // carries the TSID the sender's fax sent.
  ASSERT_TRUE(events.WaitFor(
      [&](const CEvent& e) { return e.strJobId == strIncomingId && e.nExtendedStatusCode == kExtReceiving; }));
  uint32_t nIncomingQueue = call.Folder("IncomingQueue");
  // Uses Call and not Object, because the job leaves the queue when routing ends. The branch below
  // can then report that case in words of its own.
  CReply incoming = call.Call(nIncomingQueue, "GetJob", {CValue::String(strIncomingId)});
  if (incoming.hr == kHrOk) {
    uint32_t nJob = incoming.values[0].AsHandle();
    EXPECT_EQ("101", call.String(nJob, "TSID"));
    EXPECT_EQ("102", call.String(nJob, "CSID"));
    // The call to 102 is taken by the second modem, whose ID follows the first one's.
    EXPECT_EQ(CDeviceList::kFirstDeviceId + 1, call.Int(nJob, "DeviceId"));
  } else {
    ADD_FAILURE() << "the Incoming job was gone before it could be read: " << incoming.strDescription;
  }

  // The two waits follow the order of the events: routing holds the received fax, so its removal
  // comes after that of the sent job. Swapped, the first wait would step over the event the second
  // one needs.
  ASSERT_TRUE(events.WaitFor(EEventKind::kOutgoingJobRemoved, strId));
  ASSERT_TRUE(events.WaitFor(EEventKind::kIncomingJobRemoved, strIncomingId));

  // The outgoing job's events, in order: added, dialing, one change per page,
  // completed, removed.
  std::vector<CEvent> outgoing = events.EventsOf(strId);
  // Seven is one added event, the five changes listed below and one removed event. The loop
  // indexes all of them, so the size must be asserted first.
  ASSERT_EQ(7u, outgoing.size());
  EXPECT_EQ(EEventKind::kOutgoingJobAdded, outgoing[0].eKind);
  struct {
    int32_t nStatus, nCode, nPage;
  } const kChanges[] = {{kJobInProgress, kExtDialing, 0}, {kJobInProgress, kExtTransmitting, 1},
                        {kJobInProgress, kExtTransmitting, 2}, {kJobInProgress, kExtTransmitting, 3},
                        {kJobCompleted, kExtCallCompleted, 3}};
  // Index 0 is the added event, so change i is at i + 1; the last one, i = 4, compares outgoing[5]
  // with the completed call at page 3.
  for (size_t i = 0; i < 5; ++i) {
    const CEvent& event = outgoing[i + 1];
    EXPECT_EQ(EEventKind::kOutgoingJobChanged, event.eKind) << i;
    EXPECT_EQ(kChanges[i].nStatus, event.nStatus) << i;
    EXPECT_EQ(kChanges[i].nCode, event.nExtendedStatusCode) << i;
    EXPECT_EQ(kChanges[i].nPage, event.nCurrentPage) << i;
  }
  EXPECT_EQ(EEventKind::kOutgoingJobRemoved, outgoing[6].eKind);
  std::vector<CEvent> received = events.EventsOf(strIncomingId);
  // Only a lower bound, because the number of receiving events is not fixed here. It also keeps
  // the index size() - 2 below in range.
  ASSERT_GE(received.size(), 3u);
  EXPECT_EQ(EEventKind::kIncomingJobAdded, received.front().eKind);
  // The removal is the last event, so the one before it must be the routing state.
  EXPECT_EQ(kJobRouting, received[received.size() - 2].nStatus);
  EXPECT_EQ(EEventKind::kIncomingJobRemoved, received.back().eKind);

  // Sent Items: the sent job under its ID, with the receiver's CSID.
  uint32_t nSentItems = call.Folder("OutgoingArchive");
  uint32_t nMessage = call.Object(nSentItems, "GetMessage", {CValue::String(strId)});
  {
    // Beside it, its snapshot: the values its reads give.
    CReply lookup = call.Call(nSentItems, "GetMessage", {CValue::String(strId)});
    ASSERT_TRUE(IsSnapshotReply(lookup.values));
    const std::vector<std::string>& names = lookup.values[kSnapshotNamesAt].AsStringArray();
    const std::vector<CValue>& values = lookup.values[kSnapshotValuesAt].AsList();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "CSID"));
    // The lists run in parallel: the member names[i] has its value at values[i]. Each is read
    // again with a call of its own, so a snapshot that differs from the live object fails under
    // the name of the member.
    for (size_t i = 0; i < names.size(); ++i) {
      CReply read = call.Call(nMessage, names[i]);
      ASSERT_EQ(1u, read.values.size()) << names[i];
      EXPECT_EQ(read.values[0], values[i]) << names[i];
    }
  }
  EXPECT_EQ(strId, call.String(nMessage, "Id"));
  EXPECT_EQ("102", call.String(nMessage, "CSID"));
  EXPECT_EQ("101", call.String(nMessage, "TSID"));
  EXPECT_EQ("Virtual Fax Modem 1", call.String(nMessage, "DeviceName"));
  EXPECT_EQ(3, call.Int(nMessage, "Pages"));
  // The archive must report the size of the submitted file itself.
  EXPECT_EQ(static_cast<int32_t>(ReadFileBytes(SamplePath()).size()), call.Int(nMessage, "Size"));
  EXPECT_EQ(kHrOk, call.Call(nMessage, "TransmissionEnd").hr);
  EXPECT_EQ("102", call.String(call.Object(nMessage, "Recipient"), "FaxNumber"));
  // The same ID that Sent Items knows must be gone from the Outbox: a sent job is moved and not
  // copied.
  EXPECT_EQ(kHrNotFound, call.Call(call.Folder("OutgoingQueue"), "GetJob", {CValue::String(strId)}).hr);

  // Inbox: the received fax under the Incoming job's ID, with the image that was sent.
  uint32_t nInbox = call.Folder("IncomingArchive");
  uint32_t nReceived = call.Object(nInbox, "GetMessage", {CValue::String(strIncomingId)});
  EXPECT_EQ("101", call.String(nReceived, "TSID"));
  EXPECT_EQ("102", call.String(nReceived, "CSID"));
  EXPECT_EQ("101", call.String(nReceived, "CallerId"));
  EXPECT_EQ("Virtual Fax Modem 2", call.String(nReceived, "DeviceName"));
  EXPECT_EQ(3, call.Int(nReceived, "Pages"));
  CTempDir copyDir;
  std::string strCopy = copyDir.File("Fax1.tmp");
  // The file has to exist before the copy, since OpenFd is called without O_CREAT. Its old text
  // also shows whether CopyTiff replaces what the descriptor held.
  WriteFileBytes(strCopy, "old content that must go");
  call.Ok(nReceived, "CopyTiff", {OpenFd(strCopy, O_RDWR)});
  std::vector<CTiffPage> sentPages, receivedPages;
  std::string strError;
  // The decoded pages are compared and not the files, because the receiving side wrote a file of
  // its own and its bytes may differ from the sample's.
  ASSERT_TRUE(ReadTiffPages(SamplePath(), sentPages, strError)) << strError;
  ASSERT_TRUE(ReadTiffPages(strCopy, receivedPages, strError)) << strError;
  EXPECT_EQ(3u, receivedPages.size());
  EXPECT_TRUE(sentPages == receivedPages) << "the image as the session wrote it, pixel for pixel the one sent";
}

TEST_F(FaxsvcEndToEndTest, OneJobPerRecipientWithOneSubmissionId) {
  CServiceLink listener, sender;
  Open(listener, true);
  Open(sender, false);
  CEventLog events(listener);
  CCaller call(sender);
  // A number that does not answer keeps the three jobs in the Outbox, so none is sent and moved
  // away while the loop below reads them.
  Control({"line", "777", "no-answer"});
  std::vector<std::string> ids = call.SubmitOk("777", 3);
  ASSERT_EQ(3u, ids.size());
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  std::string strSubmission;
  for (const std::string& strId : ids) {
    uint32_t nJob = call.Object(nOutbox, "GetJob", {CValue::String(strId)});
    std::string strThis = call.String(nJob, "SubmissionId");
    // The first job sets the value that the others must repeat.
    if (strSubmission.empty()) strSubmission = strThis;
    EXPECT_EQ(strSubmission, strThis);
    EXPECT_EQ("777", call.String(call.Object(nJob, "Recipient"), "FaxNumber"));
    // No transmission has ended yet.
    EXPECT_EQ(kHrInvalidArg, call.Call(nJob, "TransmissionEnd").hr);
  }
  uint32_t nJobs = call.Object(nOutbox, "GetJobs");
  EXPECT_EQ(3, call.Int(nJobs, "Count"));
  // Items are counted from 1, so with three jobs 4 is the first index out of range.
  EXPECT_EQ(kHrInvalidArg, call.Call(nJobs, "Item", {CValue::Int32(4)}).hr);
}

TEST_F(FaxsvcEndToEndTest, FaultsReachTheCallerAsInjected) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);

  // A failure with an HRESULT and a description, for the next call only.
  Control({"fault", "Folders", "--fail", "0x80041B5A", "--description", "no such routing group"});
  CReply reply = call.Call(kServerHandle, "Folders");
  // The constant does not fit a signed 32-bit number; the cast turns it into the negative value
  // that hr holds.
  EXPECT_EQ(static_cast<int32_t>(0x80041B5Au), reply.hr);
  EXPECT_EQ("no such routing group", reply.strDescription);
  EXPECT_TRUE(reply.values.empty());
  EXPECT_EQ(kHrOk, call.Call(kServerHandle, "Folders").hr);

  // A null object.
  Control({"fault", "Folders.OutgoingQueue", "--null"});
  uint32_t nFolders = call.Object(kServerHandle, "Folders");
  reply = call.Call(nFolders, "OutgoingQueue");
  EXPECT_EQ(kHrOk, reply.hr);
  ASSERT_EQ(1u, reply.values.size());
  EXPECT_TRUE(reply.values[0].IsEmpty());

  // S_FALSE: the job refuses to be cancelled and stays.
  Control({"line", "555", "no-answer"});
  std::vector<std::string> ids = call.SubmitOk("555");
  ASSERT_EQ(1u, ids.size());
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  uint32_t nJob = call.Object(nOutbox, "GetJob", {CValue::String(ids[0])});
  Control({"fault", "IFaxOutgoingJob.Cancel", "--false"});
  // S_FALSE is a success code, so a caller that tests only for failure would take the job for
  // cancelled. The lookup after it shows the job still there. The rule is used up by then, so the
  // second Cancel reaches the job and removes it.
  reply = call.Call(nJob, "Cancel");
  EXPECT_EQ(kHrFalse, reply.hr);
  EXPECT_EQ(kHrOk, call.Call(nOutbox, "GetJob", {CValue::String(ids[0])}).hr);
  call.Ok(nJob, "Cancel");
  EXPECT_EQ(kHrNotFound, call.Call(nOutbox, "GetJob", {CValue::String(ids[0])}).hr);

  // For one ID only, and for a count of calls.
  Control({"fault", "GetMessage", "--id", "abc", "--count", "2", "--fail", "0x80070005", "--description", "denied"});
  uint32_t nSentItems = call.Folder("OutgoingArchive");
  // A call with another ID passes the rule by and does not use up its count: both calls for abc
  // after it are still denied, and the third finds the rule spent.
  EXPECT_EQ(kHrNotFound, call.Call(nSentItems, "GetMessage", {CValue::String("def")}).hr);
  for (int i = 0; i < 2; ++i) {
    reply = call.Call(nSentItems, "GetMessage", {CValue::String("abc")});
    EXPECT_EQ(kHrAccessDenied, reply.hr);
    EXPECT_EQ("denied", reply.strDescription);
  }
  EXPECT_EQ(kHrNotFound, call.Call(nSentItems, "GetMessage", {CValue::String("abc")}).hr);

  // Connect itself can fail, as a service that refuses the program would.
  Control({"fault", "Connect", "--fail", "0x800706BA"});
  CServiceLink second;
  // Opening the link succeeds, because the rule is for the server's Connect member, which is
  // called through the link in the next step.
  ASSERT_EQ(kHrOk, m_service.Connect(second));
  reply = CCaller(second).Call(kServerHandle, "Connect", {CValue::String("")});
  EXPECT_EQ(kHrServerUnavailable, reply.hr);
}

TEST_F(FaxsvcEndToEndTest, LookupAndSubmissionErrors) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  uint32_t nIncoming = call.Folder("IncomingQueue");
  uint32_t nInbox = call.Folder("IncomingArchive");
  // An unknown but well-formed ID, text that is no number, nothing at all and a long row of zeros:
  // a lookup answers "not found" to each of them and does not call the argument invalid.
  for (const char* szId : {"123456789abcdef", "not-an-id", "", "00000000000000000"}) {
    EXPECT_EQ(kHrNotFound, call.Call(nOutbox, "GetJob", {CValue::String(szId)}).hr) << szId;
    EXPECT_EQ(kHrNotFound, call.Call(nIncoming, "GetJob", {CValue::String(szId)}).hr) << szId;
    EXPECT_EQ(kHrNotFound, call.Call(nInbox, "GetMessage", {CValue::String(szId)}).hr) << szId;
  }
  // The end of an iteration.
  uint32_t nIterator = call.Object(nInbox, "GetMessages", {CValue::Int32(100)});
  // The Inbox is empty, so the iterator is at its end from the start. Asking for the message or
  // moving on must then fail with a code of its own.
  EXPECT_TRUE(call.Bool(nIterator, "AtEOF"));
  EXPECT_EQ(kHrNoMoreItems, call.Call(nIterator, "MoveNext").hr);
  EXPECT_EQ(kHrNoMoreItems, call.Call(nIterator, "Message").hr);

  // A missing body, and a body that is no TIFF image.
  call.SetNoBody(true);
  EXPECT_EQ(kHrFileNotFound, call.Submit("102").hr);
  call.SetNoBody(false);
  // A body may come as bytes in the message or as a descriptor; this case and the next try one bad
  // image each way.
  EXPECT_EQ(kHrInvalidData, call.Submit("102", 1, 1, CValue::Bytes("this is not a fax")).hr);
  CTempDir dir;
  // The length is given because the text holds NUL bytes, where a plain C string would stop. The
  // first eight bytes are a correct little-endian TIFF header whose first directory is at offset
  // 16, which is just the end of this 16-byte file. The image thus passes a look at its signature
  // and fails when it is read.
  WriteFileBytes(dir.File("garbage.tif"), std::string("II*\0\x10\0\0\0garbage", 16));
  EXPECT_EQ(kHrInvalidData, call.Submit("102", 1, 1, OpenFd(dir.File("garbage.tif"))).hr);
  EXPECT_EQ(kHrInvalidArg, call.Submit("102", 1, 7).hr) << "priority 7";
  // The service never opens a path it is given.
  uint32_t nDocument = call.Object(kServerHandle, "CreateDocument");
  call.Object(call.Object(nDocument, "Recipients"), "Add", {CValue::String("102")});
  // A string in the place of the body is a type error, even though it names a file that exists.
  EXPECT_EQ(kHrTypeMismatch, call.Call(nDocument, "ConnectedSubmit", {CValue::String(SamplePath())}).hr);
}

// SendAhead hands the link a lookup that travels with the next call, and a later Get of the same
// member and arguments takes the answer that came with it. The rules here last for one call each,
// so whether a call gets the injected code shows whether it really reached the service.
TEST_F(FaxsvcEndToEndTest, ALookupSentAheadAnswersItsCallAndNeverMeetsAFaultRule) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  uint32_t nSentItems = call.Folder("OutgoingArchive");
  const std::vector<CValue> id = {CValue::String("123456789abcdef")};

  // Sent with the Sent Items lookup; the rule set after it ran meets the
  // second Outbox lookup, the first is answered by what came ahead.
  ASSERT_TRUE(client.SendAhead(nOutbox, "GetJob", id));
  // While one lookup is pending a second is refused, even an identical one.
  EXPECT_FALSE(client.SendAhead(nOutbox, "GetJob", id)) << "one at a time";
  EXPECT_EQ(kHrNotFound, call.Call(nSentItems, "GetMessage", id).hr);
  Control({"fault", "OutgoingQueue.GetJob", "--fail", "0x80070005"});
  // This is answered from what came ahead and leaves the rule unused, which is why the next, real
  // call meets it.
  EXPECT_EQ(kHrNotFound, call.Call(nOutbox, "GetJob", id).hr);
  EXPECT_EQ(kHrAccessDenied, call.Call(nOutbox, "GetJob", id).hr);

  // While a rule is in force the lookup does not run ahead: the call is made
  // when it comes, and the rule meets it.
  Control({"fault", "OutgoingQueue.GetJob", "--fail", "0x80070005"});
  ASSERT_TRUE(client.SendAhead(nOutbox, "GetJob", id));
  EXPECT_EQ(kHrNotFound, call.Call(nSentItems, "GetMessage", id).hr);
  EXPECT_EQ(kHrAccessDenied, call.Call(nOutbox, "GetJob", id).hr);
  // The call before used up the rule, so this one gets the plain answer again.
  EXPECT_EQ(kHrNotFound, call.Call(nOutbox, "GetJob", id).hr);

  // One given up answers nothing: the rule meets the call.
  ASSERT_TRUE(client.SendAhead(nOutbox, "GetJob", id));
  EXPECT_EQ(kHrNotFound, call.Call(nSentItems, "GetMessage", id).hr);
  // Without this the call below would be answered from the kept lookup, with "not found" as above,
  // and the rule would stay in force.
  client.DropAhead();
  Control({"fault", "OutgoingQueue.GetJob", "--fail", "0x80070005"});
  EXPECT_EQ(kHrAccessDenied, call.Call(nOutbox, "GetJob", id).hr);
}

TEST_F(FaxsvcEndToEndTest, ImagesNoFaxCarriesAreRefusedAndTheTextNeverNamesTheSpool) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  CTempDir dir;
  // In a page the first number is its width and the third its ResolutionUnit, as the expected
  // texts show. 4294967295 is the largest unsigned 32-bit value, so a width handled as a signed
  // number would appear as -1 in the text. The second image has 10000 default pages, ten times the
  // limit that its message names.
  const struct {
    const char* szName;
    std::vector<CHandMadePage> pages;
    std::string strDescription;
  } kCases[] = {
      {"wide.tif", {{4294967295u, 1143, 2}},
       "The body is not a fax image: page 1 of the TIFF image is 4294967295 pixels wide; a fax page is 1728, 2048 or "
       "2432 pixels wide (A4, B4, A3), or 2592, 3072, 3648 at 300 dots per inch, or 3456, 4096, 4864 at 16 dots per "
       "mm"},
      {"long.tif", std::vector<CHandMadePage>(10000),
       "The body is not a fax image: the TIFF image has more than 1000 pages; a fax has at most 1000"},
      {"unit.tif", {{1728, 1143, 17666}},
       "The body is not a fax image: damaged TIFF image (Bad value 17666 for \"ResolutionUnit\" tag)"},
  };
  for (const auto& test : kCases) {
    WriteFileBytes(dir.File(test.szName), HandMadeTiff(test.pages));
    // The images go in as descriptors, so the service has no name for them from the client; a path
    // in its answer could only be one of its own.
    CReply reply = call.Submit("102", 1, 1, OpenFd(dir.File(test.szName)));
    EXPECT_EQ(kHrInvalidData, reply.hr) << test.szName;
    EXPECT_EQ(test.strDescription, reply.strDescription) << test.szName;
    EXPECT_EQ(std::string::npos, reply.strDescription.find(m_service.StateDirectory())) << test.szName;
  }
  uint32_t nOutbox = call.Object(call.Folder("OutgoingQueue"), "GetJobs");
  // A refused submission must not leave a job behind, whichever check refused it.
  EXPECT_EQ(0, call.Int(nOutbox, "Count")) << "nothing was queued";
}

TEST_F(FaxsvcEndToEndTest, BadRequestsGetClearErrorsAndTheConnectionStays) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  // A handle that the service did not give out. The error comes back as an ordinary reply, so the
  // same connection is used for the next mistake.
  CReply reply = call.Call(999999, "Folders");
  EXPECT_EQ(kHrInvalidHandle, reply.hr);
  EXPECT_EQ("unknown object handle 999999", reply.strDescription);
  reply = call.Call(kServerHandle, "Foldrs");
  EXPECT_EQ(kHrMemberNotFound, reply.hr);
  EXPECT_EQ("Server has no member Foldrs", reply.strDescription);
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  // The texts count arguments from 1, and the value of a Put is counted as argument 1 too, as the
  // Retries case shows.
  reply = call.Call(nOutbox, "GetJob", {CValue::Int32(5)});
  EXPECT_EQ(kHrTypeMismatch, reply.hr);
  EXPECT_EQ("argument 1 of GetJob must be a string, not int32", reply.strDescription);
  // A missing argument has a code of its own and is not reported as one of the wrong type.
  reply = call.Call(nOutbox, "GetJob");
  EXPECT_EQ(kHrBadParamCount, reply.hr);
  // Refresh can be called, as the end of this test does, but not written. The error says so
  // instead of claiming that there is no such member.
  reply = client.Put(nOutbox, "Refresh", CValue::Int32(1));
  EXPECT_EQ(kHrMemberNotFound, reply.hr);
  EXPECT_EQ("OutgoingQueue.Refresh cannot be written", reply.strDescription);
  reply = client.Put(nOutbox, "Retries", CValue::String("3"));
  EXPECT_EQ(kHrTypeMismatch, reply.hr);
  EXPECT_EQ("argument 1 of Retries must be a number, not string", reply.strDescription);
  // A released handle is gone.
  client.Release(nOutbox);
  EXPECT_EQ(kHrInvalidHandle, call.Call(nOutbox, "Refresh").hr);
  EXPECT_EQ(kHrOk, call.Call(call.Folder("OutgoingQueue"), "Refresh").hr);
}

// A raw connection that writes whatever bytes a test gives it.
class CRawPeer {
 public:
  // Goes past the client library to the socket itself, so that a test can send frames which the
  // library would not build. A failed connect is only remembered; the test asserts Connected()
  // before it sends.
  explicit CRawPeer(const std::string& strPath) : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed, so the copied path ends in a NUL as long as it is shorter than
    // sun_path, which is 108 bytes on Linux.
    std::memcpy(address.sun_path, strPath.data(), strPath.size());
    m_bConnected = connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool Connected() const { return m_bConnected; }
  // One write must take all the bytes. The cases are a few dozen bytes long, which a stream socket
  // accepts at once.
  void Send(const std::string& strBytes) { ASSERT_EQ(static_cast<ssize_t>(strBytes.size()), write(m_fd.Get(), strBytes.data(), strBytes.size())); }
  /// Reads until the service closes the connection (bounded by SO_RCVTIMEO).
  std::string ReadToEnd() {
    // Without a limit on the read, a service that kept the connection open would hang the test.
    // The ten seconds apply to each read.
    timeval timeout{10, 0};
    setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string str;
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_fd.Get(), buffer, sizeof buffer)) > 0) str.append(buffer, static_cast<size_t>(n));
    // read gives 0 when the other side closed in good order, and -1 after the time-out or a reset
    // connection. Only the first counts as closed by the service.
    m_bClosedByPeer = n == 0;
    return str;
  }
  bool ClosedByPeer() const { return m_bClosedByPeer; }

 private:
  CUniqueFd m_fd;
  bool m_bConnected = false;
  // Has a meaning only after ReadToEnd.
  bool m_bClosedByPeer = false;
};

// Builds a frame by hand: eight bytes of header, then the body. The header holds the length in
// bytes 0 to 3, the kind in 4 and 5 and the number of descriptors in 6 and 7, in the byte order of
// the machine. The length counts the body alone: a body of 20 bytes has 20 in the header and makes
// a frame of 28. nFds is only written down; no descriptor is sent with it.
std::string FrameOf(EMessageKind eKind, const std::string& strBody, uint16_t nFds = 0) {
  std::string str(8, '\0');
  uint32_t nLength = static_cast<uint32_t>(strBody.size());
  uint16_t nKind = static_cast<uint16_t>(eKind);
  std::memcpy(&str[0], &nLength, 4);
  std::memcpy(&str[4], &nKind, 2);
  std::memcpy(&str[6], &nFds, 2);
  return str + strBody;
}

// Whether the bytes, read as frames, hold an error message.
bool HasErrorFrame(const std::string& strBytes) {
  // Steps from header to header: after a first frame with a 12-byte body the next header is at 20.
  // It stops when fewer than eight bytes are left, so a header that was cut off is not read past
  // its end.
  size_t nAt = 0;
  while (nAt + 8 <= strBytes.size()) {
    uint32_t nLength;
    uint16_t nKind;
    std::memcpy(&nLength, strBytes.data() + nAt, 4);
    std::memcpy(&nKind, strBytes.data() + nAt + 4, 2);
    if (nKind == static_cast<uint16_t>(EMessageKind::kError)) return true;
    nAt += 8 + nLength;
  }
  return false;
}

// A correct greeting from the protocol's own encoder. The cases that begin with it get past the
// handshake, so they are refused for the frame that follows.
std::string HelloFrame() {
  COutFrame frame;
  std::string strError;
  CHello hello;
  EncodeHello(hello, frame, strError);
  return frame.strBytes;
}

TEST_F(FaxsvcEndToEndTest, MalformedInputDropsOnlyTheBadClient) {
  // This connection stays open through all the cases and must be served after each of them.
  CServiceLink good;
  Open(good, false);
  // The oversized frame is a header alone. Its length reads 0x7FFFFFFF on a little-endian machine,
  // 2147483647 bytes that do not follow, so the refusal has to come from the header: a service
  // that waited for the body would let ReadToEnd time out. The strings with NUL bytes are built
  // with their length, since they would otherwise end at the first one.
  const struct {
    const char* szName;
    std::string strBytes;
  } kCases[] = {
      {"request before hello", FrameOf(EMessageKind::kRequest, std::string(20, 'x'))},
      {"garbage hello", FrameOf(EMessageKind::kHello, "nonsense")},
      {"unknown kind", HelloFrame() + FrameOf(static_cast<EMessageKind>(77), "")},
      {"oversized frame", HelloFrame() + std::string("\xff\xff\xff\x7f\x64\x00\x00\x00", 8)},
      {"truncated request", HelloFrame() + FrameOf(EMessageKind::kRequest, std::string("\x01\0\0\0\x01\0\0\0\x01\x50\0\0\0", 13))},
      {"descriptors announced but not sent", HelloFrame() + FrameOf(EMessageKind::kRequest, "", 2)},
      {"a reply from a client", HelloFrame() + FrameOf(EMessageKind::kReply, std::string(12, '\0'))},
  };
  for (const auto& test : kCases) {
    // A new connection for each case, because the service closes the one that misbehaved.
    CRawPeer peer(m_service.SocketPath());
    ASSERT_TRUE(peer.Connected()) << test.szName;
    peer.Send(test.strBytes);
    // Reading to the end gives the two things to check: the frames sent before the close, and
    // whether it was a close at all and not a time-out.
    std::string strAnswer = peer.ReadToEnd();
    EXPECT_TRUE(peer.ClosedByPeer()) << test.szName;
    EXPECT_TRUE(HasErrorFrame(strAnswer)) << test.szName << ": the service says why before it closes";
    // The service goes on serving the others.
    EXPECT_EQ(kHrOk, CCaller(good).Call(kServerHandle, "Folders").hr) << test.szName;
  }
}

// The fixture's service holds both locks. The first attempt shares the state directory but has its
// own socket, the second the other way round, so each lock has to stop a second service by itself.
TEST_F(FaxsvcEndToEndTest, ASecondServiceOnTheSameStateOrSocketRefusesToStart) {
  ProcessResult result = RunProcess({BuiltBinary("faxsvc"), "run", "--state", m_service.StateDirectory(), "--socket",
                                     m_service.Directory() + "/other.sock"},
                                    m_service.Directory());
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_EQ("faxsvc: cannot use the state directory " + m_service.StateDirectory() +
                ": another fax service holds the lock " + m_service.StateDirectory() + "/faxsvc.lock\n",
            result.strStderr);
  CTempDir other;
  result = RunProcess({BuiltBinary("faxsvc"), "run", "--state", other.File("state"), "--socket", m_service.SocketPath()},
                      other.Path());
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_EQ("faxsvc: cannot serve on " + m_service.SocketPath() + ": another fax service holds the lock " +
                m_service.SocketPath() + ".lock\n",
            result.strStderr);
}

// Needs no running service, hence a plain TEST.
TEST(FaxsvcRunTest, ASocketDirectoryOthersCanEnterIsRefused) {
  CTempDir dir;
  std::string strOpen = dir.File("open");
  // mkdir takes the bits of the umask away from this mode. The expected text names 0755, so the
  // test relies on a umask such as 022 that leaves them in place.
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0755));
  ProcessResult result = RunProcess(
      {BuiltBinary("faxsvc"), "run", "--state", dir.File("state"), "--socket", strOpen + "/faxsvc.sock"}, dir.Path());
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_EQ("faxsvc: cannot serve on " + strOpen + "/faxsvc.sock: socket directory: " + strOpen +
                " has mode 0755; it must be accessible to its owner only (0700)\n",
            result.strStderr);
}

TEST_F(FaxsvcEndToEndTest, RetriesFollowTheOutboxSettingsAndEndAsRetriesExceeded) {
  CServiceLink listener, client;
  Open(listener, true);
  Open(client, false);
  CEventLog events(listener);
  CCaller call(client);
  uint32_t nOutbox = call.Folder("OutgoingQueue");
  // Two retries mean three tries in all. The line is busy each time, so the first two end as
  // retrying and the third as retries exceeded.
  call.Put(nOutbox, "Retries", CValue::Int32(2));
  call.Put(nOutbox, "RetryDelay", CValue::Int32(1));
  call.Ok(nOutbox, "Save");
  Control({"line", "999", "busy"});
  std::vector<std::string> ids = call.SubmitOk("999");
  ASSERT_EQ(1u, ids.size());
  ASSERT_TRUE(events.WaitFor([&](const CEvent& e) { return e.strJobId == ids[0] && e.nStatus == kJobRetriesExceeded; }));
  // The dialing events are left out, so the list holds one status for the end of each try.
  std::vector<int32_t> statuses;
  for (const CEvent& event : events.EventsOf(ids[0]))
    if (event.eKind == EEventKind::kOutgoingJobChanged && event.nStatus != kJobInProgress) statuses.push_back(event.nStatus);
  EXPECT_EQ((std::vector<int32_t>{kJobRetrying, kJobRetrying, kJobRetriesExceeded}), statuses);
  // The last event must still give the reason, busy, and not only that the tries ran out.
  EXPECT_EQ(kExtBusy, events.EventsOf(ids[0]).back().nExtendedStatusCode);
  // It stays in the Outbox, with its two retries counted.
  uint32_t nJob = call.Object(nOutbox, "GetJob", {CValue::String(ids[0])});
  EXPECT_EQ(kJobRetriesExceeded, call.Int(nJob, "Status"));
  EXPECT_EQ(2, call.Int(nJob, "Retries"));
  // The setting survives the service.
  m_service.Stop();
  // The new process runs on the same state directory, so the value read below can come only from
  // what Save wrote.
  ASSERT_TRUE(m_service.Start());
  CServiceLink again;
  Open(again, false);
  EXPECT_EQ(2, CCaller(again).Int(CCaller(again).Folder("OutgoingQueue"), "Retries"));
}

TEST_F(FaxsvcEndToEndTest, DevicesReportTheirSettingsAndSaveThem) {
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  uint32_t nDevices = call.Object(kServerHandle, "GetDevices");
  ASSERT_EQ(2, call.Int(nDevices, "Count"));
  for (int i = 1; i <= 2; ++i) {
    // The index goes in unsigned here and signed further down; Item takes both.
    uint32_t nDevice = call.Object(nDevices, "Item", {CValue::UInt32(static_cast<uint32_t>(i))});
    EXPECT_EQ("Virtual Fax Modem " + std::to_string(i), call.String(nDevice, "DeviceName"));
    // The numbers follow the index: device 1 has 101 and device 2 has 102, as TSID and as CSID.
    EXPECT_EQ(std::to_string(100 + i), call.String(nDevice, "TSID"));
    EXPECT_EQ(std::to_string(100 + i), call.String(nDevice, "CSID"));
    EXPECT_EQ(kReceiveAuto, call.Int(nDevice, "ReceiveMode"));
    EXPECT_TRUE(call.Bool(nDevice, "SendEnabled"));
    EXPECT_FALSE(call.Bool(nDevice, "SendingNow"));
    EXPECT_FALSE(call.Bool(nDevice, "ReceivingNow"));
    EXPECT_FALSE(call.Bool(nDevice, "RingingNow"));
  }
  EXPECT_EQ(kHrInvalidArg, call.Call(nDevices, "Item", {CValue::Int32(3)}).hr);
  uint32_t nDevice = call.Object(nDevices, "Item", {CValue::Int32(2)});
  call.Put(nDevice, "ReceiveMode", CValue::Int32(kReceiveManual));
  call.Put(nDevice, "SendEnabled", CValue::Bool(false));
  call.Put(nDevice, "TSID", CValue::String("4711"));
  // A T.30 identification has at most 20 characters, so 21 is the shortest that must be refused.
  // The refused writes come before Save, and the values read after the restart show that they
  // changed nothing.
  EXPECT_EQ(kHrInvalidArg, client.Put(nDevice, "TSID", CValue::String(std::string(21, '1'))).hr);
  EXPECT_EQ(kHrInvalidArg, client.Put(nDevice, "ReceiveMode", CValue::Int32(3)).hr);
  call.Ok(nDevice, "Save");
  m_service.Stop();
  ASSERT_TRUE(m_service.Start());
  CServiceLink again;
  Open(again, false);
  CCaller call2(again);
  uint32_t nSaved = call2.Object(call2.Object(kServerHandle, "GetDevices"), "Item", {CValue::Int32(2)});
  EXPECT_EQ(kReceiveManual, call2.Int(nSaved, "ReceiveMode"));
  EXPECT_FALSE(call2.Bool(nSaved, "SendEnabled"));
  EXPECT_EQ("4711", call2.String(nSaved, "TSID"));
}

TEST_F(FaxsvcEndToEndTest, ManualAnswerAndTheRingingState) {
  CServiceLink listener, client;
  Open(listener, true);
  Open(client, false);
  CEventLog events(listener);
  CCaller call(client);
  Control({"device", "set", "102", "--receive-mode", "manual"});
  // The caller would otherwise give up after the fixture's short no-answer time, perhaps before
  // the answer below is given.
  Control({"timing", "--no-answer", "60000"});
  std::vector<std::string> ids = call.SubmitOk("102");
  ASSERT_EQ(1u, ids.size());
  ASSERT_TRUE(events.WaitFor([&](const CEvent& e) { return e.strJobId == ids[0] && e.nExtendedStatusCode == kExtDialing; }));
  // Ringing shows on the device until somebody answers; the sender is sending.
  uint32_t nDevices = call.Object(kServerHandle, "GetDevices");
  uint32_t nCallee = call.Object(nDevices, "Item", {CValue::Int32(2)});
  uint32_t nCaller = call.Object(nDevices, "Item", {CValue::Int32(1)});
  EXPECT_TRUE(call.Bool(nCaller, "SendingNow"));
  // Ringing starts when the dial time is over, which no event tells; ask
  // until it shows, a bounded number of times.
  for (int i = 0; i < 1000 && !call.Bool(nCallee, "RingingNow"); ++i) {
    CEvent event;
    listener.WaitEvent(event, 5);
  }
  ASSERT_TRUE(call.Bool(nCallee, "RingingNow"));
  // The sent job leaves the Outbox only after this answer, so the wait below also shows that the
  // call went on from ringing to a complete transfer.
  ProcessResult answer = m_service.Control({"answer", "102"});
  EXPECT_EQ(0, answer.nExitCode) << answer.strStderr;
  EXPECT_EQ("Virtual Fax Modem 2 answered\n", answer.strStdout);
  ASSERT_TRUE(events.WaitFor(EEventKind::kOutgoingJobRemoved, ids[0]));
}

TEST_F(FaxsvcEndToEndTest, AnIncomingCallFromARemoteTsidReachesTheInbox) {
  CServiceLink listener, client;
  Open(listener, true);
  Open(client, false);
  CEventLog events(listener);
  // The caller is played by the control program, so its TSID need not be the number of a modem
  // here.
  ProcessResult result = m_service.Control({"call", "--to", "101", "--tsid", "+49 30 1234", "--file", SamplePath()});
  ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  // This is the only incoming call, so the first removal is the end of this fax. The event is the
  // last in the log, and its job ID is also that of the Inbox message read below.
  ASSERT_TRUE(events.WaitFor(EEventKind::kIncomingJobRemoved, ""));
  CCaller call(client);
  uint32_t nMessage =
      call.Object(call.Folder("IncomingArchive"), "GetMessage", {CValue::String(events.Events().back().strJobId)});
  EXPECT_EQ("+49 30 1234", call.String(nMessage, "TSID"));
  EXPECT_EQ("101", call.String(nMessage, "CSID"));
  EXPECT_EQ("Virtual Fax Modem 1", call.String(nMessage, "DeviceName"));
}

TEST_F(FaxsvcEndToEndTest, CrashDuringATransferLosesNothingAndTheTransferCompletes) {
  m_service.Stop();
  // Paced, so that the service dies in the middle of the T.30 session.
  m_service.SetArgs({"--pace", "20"});
  ASSERT_TRUE(m_service.Start());
  std::string strId;
  {
    // These connections belong to the process that is killed and end with this block; only the
    // job's ID is carried over to the next one.
    CServiceLink listener, client;
    Open(listener, true);
    Open(client, false);
    CEventLog events(listener);
    std::vector<std::string> ids = CCaller(client).SubmitOk("102");
    ASSERT_EQ(1u, ids.size());
    strId = ids[0];
    ASSERT_TRUE(events.WaitFor(
        [&](const CEvent& e) { return e.strJobId == strId && e.nExtendedStatusCode == kExtTransmitting; }));
    // The receiving modem is writing its image too.
    ASSERT_TRUE(events.WaitFor([&](const CEvent& e) {
      return e.eKind == EEventKind::kIncomingJobChanged && e.nExtendedStatusCode == kExtReceiving;
    }));
    // SIGKILL leaves the service no chance to tidy up, so whatever is correct afterwards was on
    // disk already or was repaired at the start.
    m_service.Kill();
  }
  // Drops the slow pace, so the second transfer runs at full speed. The state directory stays the
  // same.
  m_service.SetArgs({});
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  CServiceLink listener, client;
  Open(listener, true);
  Open(client, false);
  CEventLog events(listener);
  CCaller call(client);
  // The cut-off reception ended as failed and stays visible in the Incoming queue.
  uint32_t nIncoming = call.Object(call.Folder("IncomingQueue"), "GetJobs");
  bool bFailedSeen = false;
  // The queue may also hold the new reception of the fax that is being sent again, so the loop
  // passes over jobs that did not fail. Items count from 1.
  for (int i = 1; i <= call.Int(nIncoming, "Count"); ++i) {
    uint32_t nJob = call.Object(nIncoming, "Item", {CValue::Int32(i)});
    if (call.Int(nJob, "Status") != kJobFailed) continue;
    bFailedSeen = true;
    EXPECT_EQ(kExtDisconnected, call.Int(nJob, "ExtendedStatusCode"));
    EXPECT_EQ("101", call.String(nJob, "TSID")) << "what the session had carried before the crash";
  }
  EXPECT_TRUE(bFailedSeen);
  // Nothing of the half-received image is left.
  for (const auto& entry : std::filesystem::directory_iterator(m_service.StateDirectory() + "/images"))
    EXPECT_NE(0u, entry.path().filename().string().rfind(".tmp-", 0)) << entry.path();
  // The transmission is sent again and arrives.
  uint32_t nSentItems = call.Folder("OutgoingArchive");
  // Asks the link directly, because "not found" is the expected answer until the fax has arrived,
  // and CCaller::Object would record it as a failure.
  ASSERT_TRUE(events.WaitUntil([&] { return client.Get(nSentItems, "GetMessage", {CValue::String(strId)}).hr == kHrOk; }));
  uint32_t nMessage = call.Object(nSentItems, "GetMessage", {CValue::String(strId)});
  EXPECT_EQ("102", call.String(nMessage, "CSID"));
  EXPECT_EQ(0, call.Int(nMessage, "Retries")) << "a crash does not count as a try";
  uint32_t nInbox = call.Folder("IncomingArchive");
  uint32_t nIterator = 0;
  ASSERT_TRUE(events.WaitUntil([&] {
    // Each round asks for a new iterator, and the old handle is given back first so that they do
    // not pile up in the service.
    if (nIterator != 0) client.Release(nIterator);
    nIterator = call.Object(nInbox, "GetMessages", {CValue::Int32(10)});
    return !call.Bool(nIterator, "AtEOF");
  }));
  EXPECT_EQ("101", call.String(call.Object(nIterator, "Message"), "TSID"));
  // One step forward reaches the end, so the Inbox holds exactly one fax: the broken reception was
  // not delivered, and the repeated one came in once.
  call.Ok(nIterator, "MoveNext");
  EXPECT_TRUE(call.Bool(nIterator, "AtEOF"));
}

TEST_F(FaxsvcEndToEndTest, CrashRightAfterASubmissionKeepsTheJob) {
  m_service.Stop();
  // Dialing takes longer than the test: the job is queued but not yet on the line.
  m_service.SetArgs({"--dial", "600000"});
  ASSERT_TRUE(m_service.Start());
  std::string strId;
  {
    CServiceLink client;
    Open(client, false);
    // Priority 2, not the helper's default of 1, so the check for kPriorityHigh below shows that
    // the stored job kept what the client had set.
    std::vector<std::string> ids = CCaller(client).SubmitOk("102", 1, 2);
    ASSERT_EQ(1u, ids.size());
    strId = ids[0];
    // Killed as soon as the reply is there. A service that answered first and wrote the job to
    // disk later would lose it here.
    m_service.Kill();
  }
  m_service.SetArgs({});
  ASSERT_TRUE(m_service.Start());
  CServiceLink listener, client;
  Open(listener, true);
  Open(client, false);
  CEventLog events(listener);
  CCaller call(client);
  uint32_t nSentItems = call.Folder("OutgoingArchive");
  ASSERT_TRUE(events.WaitUntil([&] { return client.Get(nSentItems, "GetMessage", {CValue::String(strId)}).hr == kHrOk; }));
  uint32_t nMessage = call.Object(nSentItems, "GetMessage", {CValue::String(strId)});
  EXPECT_EQ(kPriorityHigh, call.Int(nMessage, "Priority"));
  EXPECT_EQ(3, call.Int(nMessage, "Pages"));
}

TEST_F(FaxsvcEndToEndTest, StatusSummarisesAFullOutbox) {
  m_service.Stop();
  // Dialing takes longer than the test: every job stays in the Outbox.
  m_service.SetArgs({"--dial", "600000"});
  ASSERT_TRUE(m_service.Start());
  CServiceLink client;
  Open(client, false);
  CCaller call(client);
  // Three submissions with 1000 recipients each make 3000 jobs.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(1000u, call.SubmitOk("555", 1000).size());
  ProcessResult result = m_service.Control({"status"});
  ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  // The report counts all jobs but lists no more than 3000 - 2900 = 100 of them one by one. The
  // two being dialed must be among those, since the 2900 summed up all have the same status.
  EXPECT_NE(std::string::npos, result.strStdout.find(": 3000 jobs\n")) << result.strStdout.substr(0, 2000);
  // Two modems dial the first two jobs; the rest are listed by their count.
  EXPECT_NE(std::string::npos, result.strStdout.find("  ... and 2900 more: 2900 with status 0x0001\n"));
  EXPECT_NE(std::string::npos, result.strStdout.find("Inbox: 0 messages\n"));
  // Keeps the report from growing with the queue; one line for each of the 3000 jobs could pass
  // this limit.
  EXPECT_LT(result.strStdout.size(), 64u * 1024) << "a short report for a long queue";
}

TEST(ServiceLinkTest, StartsTheServiceOnDemand) {
  CTempDir dir;
  // The directory "run" does not exist yet, and the test does not create it: that is part of
  // starting on demand.
  std::string strSocket = dir.File("run/faxsvc.sock");
  const char* szOldState = std::getenv("XDG_STATE_HOME");
  // Copied into a string, because the pointer from getenv may not outlive the setenv below. The
  // variable is set in this process so that the service started from it inherits it and keeps its
  // state in the test's directory.
  std::string strOldState = szOldState != nullptr ? szOldState : "";
  setenv("XDG_STATE_HOME", dir.File("state-home").c_str(), 1);
  CServiceLink client;
  CServiceLinkOptions options;
  options.strServiceBinary = BuiltBinary("faxsvc");
  int32_t hr = client.Connect(strSocket, options);
  // Put back before the ASSERT, which would leave the test at once and let later tests run with
  // the changed variable.
  if (szOldState != nullptr) setenv("XDG_STATE_HOME", strOldState.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
  ASSERT_EQ(kHrOk, hr) << client.Error();
  EXPECT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
  // No CFaxsvcProcess owns this service, so nothing would kill it at the end; the test has to stop
  // it through the link.
  CReply stop = client.Get(kControlHandle, "Command", {CValue::StringArray({"stop"})});
  EXPECT_EQ(kHrOk, stop.hr) << stop.strDescription;
  // Once it is gone the socket is too.
  CEvent event;
  // Gives the link up to five seconds to notice that the service has closed the connection. What
  // the wait returns does not matter, only the state after it.
  client.WaitEvent(event, 5000);
  EXPECT_FALSE(client.IsConnected());
}

TEST(ServiceLinkTest, AnUnreachableServiceGivesRpcServerUnavailable) {
  CTempDir dir;
  CServiceLink client;
  CServiceLinkOptions options;
  options.strServiceBinary = dir.File("no-such-faxsvc");
  // Here a start is tried with a program that does not exist, and the error must name it. The
  // second attempt may not start anything and ends with the same code.
  EXPECT_EQ(kHrServerUnavailable, client.Connect(dir.File("faxsvc.sock"), options));
  EXPECT_NE(std::string::npos, client.Error().find("no-such-faxsvc")) << client.Error();
  options.bStartOnDemand = false;
  EXPECT_EQ(kHrServerUnavailable, client.Connect(dir.File("faxsvc.sock"), options));
  // A link that never connected answers a call with the same code, so callers need no check of
  // their own before each call.
  CReply reply = client.Get(kServerHandle, "Folders");
  EXPECT_EQ(kHrServerUnavailable, reply.hr);
}

}  // namespace

namespace {

TEST(ServiceLinkTest, ASocketDirectoryOthersCanEnterIsNamedWithoutWaitingForAStart) {
  CTempDir dir;
  // The temporary directory is itself the directory of the socket. chmod sets exactly 0755
  // whatever the umask is, and the expected text depends on that.
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0755));
  CServiceLink client;
  // The options are left at their defaults. The error must name the directory and its mode, which
  // tells the user what to change, and not a service that failed to start.
  EXPECT_EQ(kHrServerUnavailable, client.Connect(dir.File("faxsvc.sock")));
  EXPECT_EQ("the fax service cannot serve on " + dir.File("faxsvc.sock") + ": " + dir.Path() +
                " has mode 0755; it must be accessible to its owner only (0700)",
            client.Error());
}

}  // namespace
