#include "faxsvc/objects/server_session.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>

#include "service_session_fixture.h"

namespace faxsvc {
namespace {

// The frames a session sends, decoded.
class COutput : public ISessionOutput {
 public:
  void SendFrame(COutFrame frame) override { m_frames.push_back(std::move(frame)); }
  CFrame Take() {
    EXPECT_FALSE(m_frames.empty());
    CFrame frame;
    if (m_frames.empty()) return frame;
    COutFrame out = std::move(m_frames.front());
    m_frames.erase(m_frames.begin());
    uint32_t nLength;
    uint16_t nFds;
    std::string strError;
    ParseFrameHeader(reinterpret_cast<const unsigned char*>(out.strBytes.data()), nLength, frame.eKind, nFds, strError);
    frame.strBody = out.strBytes.substr(kFrameHeaderSize);
    // The descriptors go along, as the socket passes them.
    for (const std::shared_ptr<CUniqueFd>& pFd : out.fds) frame.fds.emplace_back(fcntl(pFd->Get(), F_DUPFD_CLOEXEC, 0));
    return frame;
  }
  std::vector<COutFrame> m_frames;
};

class ServerSessionTest : public CServiceSessionTest<COutput> {
 protected:
  bool Hello(uint32_t nVersion = kProtocolVersion) {
    CHello hello;
    hello.nVersion = nVersion;
    COutFrame out;
    std::string strError;
    EncodeHello(hello, out, strError);
    CFrame frame;
    frame.eKind = EMessageKind::kHello;
    frame.strBody = out.strBytes.substr(kFrameHeaderSize);
    return m_pSession->HandleFrame(frame, strError);
  }
  CReply Call(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {},
             EInvokeKind eKind = EInvokeKind::kGet, bool bAhead = false) {
    CRequest request;
    request.nRequestId = ++m_nRequest;
    request.nHandle = nHandle;
    request.eKind = eKind;
    request.bAhead = bAhead;
    request.strMember = strMember;
    request.args = std::move(args);
    COutFrame out;
    std::string strError;
    EXPECT_TRUE(EncodeRequest(request, out, strError));
    CFrame frame;
    frame.eKind = EMessageKind::kRequest;
    frame.strBody = out.strBytes.substr(kFrameHeaderSize);
    EXPECT_TRUE(m_pSession->HandleFrame(frame, strError)) << strError;
    CFrame replyFrame = m_output.Take();
    CReply reply;
    EXPECT_TRUE(DecodeReply(replyFrame, reply, strError)) << strError;
    EXPECT_EQ(request.nRequestId, reply.nRequestId);
    return reply;
  }

  uint32_t m_nRequest = 0;
};

TEST_F(ServerSessionTest, AnUnknownReceiveModeIsRefusedInOneTextHoweverItIsSet) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  uint32_t nDevices = Call(kServerHandle, "GetDevices").values.at(0).AsHandle();
  uint32_t nDevice = Call(nDevices, "Item", {CValue::Int32(2)}).values.at(0).AsHandle();
  CReply put = Call(nDevice, "ReceiveMode", {CValue::Int32(7)}, EInvokeKind::kPut);
  EXPECT_EQ(kHrInvalidArg, put.hr);
  EXPECT_EQ("unknown receive mode 7", put.strDescription);
  // What the control commands and the service's own callers save is checked alike.
  CFaxDevice saved = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId + 1);
  saved.m_nReceiveMode = 7;
  CResult result = m_pService->DeviceSettings().Save(saved);
  EXPECT_EQ(kHrInvalidArg, result.hr);
  EXPECT_EQ("unknown receive mode 7", result.strDescription);
  CFaxDevice added;
  added.m_strName = "Modem 3";
  added.m_strLine = "103";
  added.m_nReceiveMode = -1;
  int32_t nId = 0;
  result = m_pService->DeviceSettings().Add(added, nId);
  EXPECT_EQ(kHrInvalidArg, result.hr);
  EXPECT_EQ("unknown receive mode -1", result.strDescription);
  EXPECT_EQ(kReceiveAuto, m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId + 1)->m_nReceiveMode);
  EXPECT_EQ(2u, m_pService->Devices().All().size());
}

// One call of a batch: target (a handle, or BatchTarget(k) for call k's object), kind, member, arguments.
void AddCall(std::vector<CValue>& list, int32_t nTarget, int32_t nKind, const std::string& strMember,
             std::vector<CValue> args = {}) {
  AppendBatchCall(list, {nTarget, static_cast<EInvokeKind>(nKind & kBatchKindMask), (nKind & kBatchRelease) != 0,
                         strMember, std::move(args)});
}

// The results of a batch's reply, read as the client reads them.
std::vector<CReply> BatchResults(const CReply& reply) {
  std::vector<CReply> results;
  EXPECT_EQ(kHrOk, reply.hr) << reply.strDescription;
  if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kValueList) {
    ADD_FAILURE() << "a batch answers with one value list";
    return results;
  }
  const std::vector<CValue>& out = reply.values[0].AsList();
  for (size_t nAt = 0; nAt < out.size();) {
    if (!DecodeBatchResult(out, nAt, results.emplace_back())) {
      ADD_FAILURE() << "a result of no shape at " << nAt;
      break;
    }
  }
  return results;
}

TEST_F(ServerSessionTest, ABatchRunsItsCallsInOrderAndStopsAtTheFirstThatFails) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  std::string strError;
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Document.Note", "", 2, 1, EFaultKind::kFail, kHrAccessDenied, "no notes"},
                                       strError));
  std::vector<CValue> list;
  AddCall(list, kServerHandle, 1, "CreateDocument");
  AddCall(list, -1, 2, "Subject", {CValue::String("first")});
  AddCall(list, -1, 1, "Recipients");
  AddCall(list, -3, 1 | 0x100, "Add", {CValue::String("555"), CValue()});
  AddCall(list, -1, 2, "Note", {CValue::String("refused")});
  AddCall(list, -1, 2, "Subject", {CValue::String("never")});
  size_t nObjectsBefore = m_pSession->ObjectCount();
  CReply reply = Call(kServerHandle, "Batch", {CValue::List(list)});
  ASSERT_EQ(kHrOk, reply.hr) << reply.strDescription;
  ASSERT_EQ(1u, reply.values.size());
  const std::vector<CValue>& out = reply.values[0].AsList();
  // Per call: HRESULT, description, value count, values.
  std::vector<int32_t> results;
  uint32_t nDocument = 0;
  for (size_t nAt = 0; nAt < out.size(); nAt += 3 + static_cast<size_t>(out[nAt + 2].AsInt32())) {
    results.push_back(out[nAt].AsInt32());
    if (nAt == 0) nDocument = out[3].AsHandle();
  }
  EXPECT_EQ((std::vector<int32_t>{kHrOk, kHrOk, kHrOk, kHrOk, kHrAccessDenied}), results) << "the last call never ran";
  EXPECT_EQ(nObjectsBefore + 2, m_pSession->ObjectCount()) << "the document and its recipients; the recipient went";
  CReply subject = Call(nDocument, "Subject");
  ASSERT_EQ(1u, subject.values.size());
  EXPECT_EQ("first", subject.values[0].AsString());

  // A call that names the object of a call that gave none fails as such.
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"CreateDocument", "", 0, 1, EFaultKind::kNull, 0, ""}, strError));
  list.clear();
  AddCall(list, kServerHandle, 1, "CreateDocument");
  AddCall(list, -1, 2, "Subject", {CValue::String("x")});
  reply = Call(kServerHandle, "Batch", {CValue::List(list)});
  ASSERT_EQ(1u, reply.values.size());
  const std::vector<CValue>& second = reply.values[0].AsList();
  ASSERT_EQ(7u, second.size());
  EXPECT_EQ(kHrOk, second[0].AsInt32());
  EXPECT_TRUE(second[3].IsEmpty());
  EXPECT_EQ(kHrPointer, second[4].AsInt32());
  // A call that names one of a later call is no batch at all.
  list.clear();
  AddCall(list, -2, 1, "Subject");
  EXPECT_EQ(kHrInvalidArg, Call(kServerHandle, "Batch", {CValue::List(list)}).hr);
}

TEST_F(ServerSessionTest, ABatchThatBreaksItsFormAnywhereRunsNoneOfItsCalls) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  const struct {
    const char* szCase;
    int32_t nTarget;
    int32_t nKind;
    const char* szError;
  } cases[] = {
      {"call 2 names its own object", BatchTarget(1), 2, "call 2 of the batch: it names the object of a call that comes later"},
      {"call 2 names a later call's object", BatchTarget(5), 2,
       "call 2 of the batch: it names the object of a call that comes later"},
      {"call 2 has no kind", BatchTarget(0), 3, "call 2 of the batch: unknown kind"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.szCase);
    std::vector<CValue> list;
    AddCall(list, kServerHandle, 1, "CreateDocument");
    AddCall(list, test.nTarget, test.nKind, "Subject", {CValue::String("x")});
    size_t nObjectsBefore = m_pSession->ObjectCount();
    CReply reply = Call(kServerHandle, kBatchMember, {CValue::List(list)});
    EXPECT_EQ(kHrInvalidArg, reply.hr);
    EXPECT_EQ(test.szError, reply.strDescription);
    EXPECT_TRUE(reply.values.empty());
    EXPECT_EQ(nObjectsBefore, m_pSession->ObjectCount()) << "call 1 ran, and the client never heard of its document";
  }
}

TEST_F(ServerSessionTest, ABatchCallOnAReleasedResultOrOnNoHandleFailsAsARequestOnItWould) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  // The document of call 1 goes at once, so call 2 names an object that is gone.
  std::vector<CValue> list;
  AddCall(list, kServerHandle, 1 | kBatchRelease, "CreateDocument");
  AddCall(list, BatchTarget(0), 2, "Subject", {CValue::String("released")});
  AddCall(list, BatchTarget(0), 1, "Subject");
  size_t nObjectsBefore = m_pSession->ObjectCount();
  std::vector<CReply> results = BatchResults(Call(kServerHandle, kBatchMember, {CValue::List(list)}));
  ASSERT_EQ(2u, results.size()) << "the batch stops at the call that failed";
  EXPECT_EQ(kHrOk, results[0].hr);
  ASSERT_EQ(1u, results[0].values.size());
  ASSERT_EQ(EValueType::kHandle, results[0].values[0].Type());
  CReply direct = Call(results[0].values[0].AsHandle(), "Subject");
  EXPECT_EQ(kHrInvalidHandle, direct.hr);
  EXPECT_EQ(direct.hr, results[1].hr);
  EXPECT_EQ(direct.strDescription, results[1].strDescription);
  EXPECT_EQ(nObjectsBefore, m_pSession->ObjectCount());

  // A call on the null handle is a request on it, not a call on an object
  // an earlier call failed to give.
  list.clear();
  AddCall(list, static_cast<int32_t>(kNullHandle), 1, "Subject");
  results = BatchResults(Call(kServerHandle, kBatchMember, {CValue::List(list)}));
  ASSERT_EQ(1u, results.size());
  direct = Call(kNullHandle, "Subject");
  EXPECT_EQ(kHrInvalidHandle, results[0].hr);
  EXPECT_EQ(direct.hr, results[0].hr);
  EXPECT_EQ(direct.strDescription, results[0].strDescription);
}

TEST_F(ServerSessionTest, ConnectDeliversTheFoldersAndAFaultPageThatCountsTheRules) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  size_t nObjectsBefore = m_pSession->ObjectCount();
  CReply reply = Call(kServerHandle, "Connect", {CValue::String("")});
  ASSERT_EQ(kHrOk, reply.hr);
  ASSERT_EQ(7u, reply.values.size());
  EXPECT_EQ(nObjectsBefore + 5, m_pSession->ObjectCount());
  ASSERT_EQ(EValueType::kStringArray, reply.values[5].Type());
  EXPECT_EQ((std::vector<std::string>{"Folders", "Folders.OutgoingQueue", "Folders.IncomingQueue",
                                      "Folders.OutgoingArchive", "Folders.IncomingArchive"}),
            reply.values[5].AsStringArray());
  // Each handle is the object its path names.
  const std::vector<std::pair<size_t, std::string>> probes = {
      {0, "OutgoingQueue"}, {1, "GetJobs"}, {2, "GetJobs"}, {3, "GetMessages"}, {4, "GetMessages"}};
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.second);
    ASSERT_EQ(EValueType::kHandle, reply.values[probe.first].Type());
    EXPECT_EQ(kHrOk, Call(reply.values[probe.first].AsHandle(), probe.second).hr);
  }
  EXPECT_EQ(kHrMemberNotFound, Call(reply.values[3].AsHandle(), "GetJobs").hr) << "Sent Items is an archive";

  ASSERT_EQ(EValueType::kFd, reply.values[6].Type());
  int fd = reply.values[6].AsFd();
  EXPECT_EQ(MAP_FAILED, mmap(nullptr, kFaultPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0))
      << "a client maps the page for reading only";
  void* pPage = mmap(nullptr, kFaultPageSize, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(MAP_FAILED, pPage);
  auto count = [&] { return static_cast<const std::atomic<uint32_t>*>(pPage)->load(); };
  EXPECT_EQ(0u, count());
  std::string strError;
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Pages", "", 0, 1, EFaultKind::kNull, 0, ""}, strError));
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Folders", "", 0, 0, EFaultKind::kNull, 0, ""}, strError));
  EXPECT_EQ(2u, count());
  EXPECT_TRUE(Call(kServerHandle, "Folders").values.at(0).IsEmpty());
  EXPECT_EQ(2u, count()) << "a rule without a count stays";
  CFaultRule fault;
  ASSERT_TRUE(m_pService->Faults().Take("OutgoingJob", "Pages", kGet, "", {}, fault));
  EXPECT_EQ(1u, count()) << "a rule used up is gone";
  m_pService->Faults().Clear();
  EXPECT_EQ(0u, count());
  munmap(pPage, kFaultPageSize);

  // A Connect that a rule fails delivers nothing.
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Connect", "", 0, 1, EFaultKind::kFail, kHrAccessDenied, "no"}, strError));
  reply = Call(kServerHandle, "Connect", {CValue::String("")});
  EXPECT_EQ(kHrAccessDenied, reply.hr);
  EXPECT_TRUE(reply.values.empty());
}

TEST_F(ServerSessionTest, ALookupSentAheadRunsOnlyWhereNoFaultRuleCouldMeetIt) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  CReply connected = Call(kServerHandle, "Connect", {CValue::String("")});
  ASSERT_EQ(kHrOk, connected.hr);
  ASSERT_EQ(EValueType::kHandle, connected.values[1].Type());
  uint32_t nOutbox = connected.values[1].AsHandle();
  const CValue id = CValue::String("1234");

  CReply ahead = Call(nOutbox, "GetJob", {id}, kGet, true);
  EXPECT_EQ(kHrNotFound, ahead.hr) << "run as the read it is: " << ahead.strDescription;

  // A member that is no lookup never runs ahead: Save would store the settings.
  CReply save = Call(nOutbox, "Save", {}, kGet, true);
  EXPECT_EQ(kHrNotAhead, save.hr);
  EXPECT_TRUE(save.values.empty());

  // With a rule in force the lookup does not run, and the rule waits for the
  // call the program makes.
  std::string strError;
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"OutgoingQueue.GetJob", "", 0, 1, EFaultKind::kFail, kHrAccessDenied, "no"},
                                       strError))
      << strError;
  EXPECT_EQ(kHrNotAhead, Call(nOutbox, "GetJob", {id}, kGet, true).hr);
  ASSERT_EQ(1u, m_pService->Faults().Rules().size());
  EXPECT_EQ(kHrAccessDenied, Call(nOutbox, "GetJob", {id}).hr);
  EXPECT_TRUE(m_pService->Faults().Rules().empty());
}

TEST_F(ServerSessionTest, AnotherProtocolVersionIsRefusedAtTheHello) {
  EXPECT_FALSE(Hello(kProtocolVersion + 1));
  CFrame frame = m_output.Take();
  CHelloReply reply;
  std::string strError;
  ASSERT_TRUE(DecodeHelloReply(frame, reply, strError));
  EXPECT_EQ(kHrVersionMismatch, reply.hr);
  EXPECT_EQ("the fax service speaks protocol version " + std::to_string(kProtocolVersion) + ", the client version " +
                std::to_string(kProtocolVersion + 1),
            reply.strDescription);
}

TEST_F(ServerSessionTest, AConnectionHoldsABoundedNumberOfObjects) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  std::vector<uint32_t> handles;
  CReply reply;
  for (;;) {
    reply = Call(kServerHandle, "Folders");
    if (reply.hr != kHrOk) break;
    handles.push_back(reply.values.at(0).AsHandle());
  }
  EXPECT_EQ(kHrServerOutOfMemory, reply.hr);
  EXPECT_EQ("the connection holds 4096 objects, the most it may; release some first", reply.strDescription);
  EXPECT_EQ(kMaxHandlesPerConnection, m_pSession->ObjectCount());
  // Released objects make room.
  CFrame release;
  release.eKind = EMessageKind::kRelease;
  COutFrame out;
  std::string strError;
  ASSERT_TRUE(EncodeRelease(CRelease{{handles[0], handles[1]}}, out, strError));
  release.strBody = out.strBytes.substr(kFrameHeaderSize);
  ASSERT_TRUE(m_pSession->HandleFrame(release, strError));
  EXPECT_EQ(kHrInvalidHandle, Call(handles[0], "OutgoingQueue").hr);
  EXPECT_EQ(kHrOk, Call(kServerHandle, "Folders").hr);
}

TEST_F(ServerSessionTest, TheServerMustBeConnectedAndALostSessionStopsItsEvents) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  CReply reply = Call(kServerHandle, "Folders");
  EXPECT_EQ(kHrInvalidHandle, reply.hr);
  EXPECT_EQ("the fax server object is not connected", reply.strDescription);
  EXPECT_EQ(kHrServerUnavailable, Call(kServerHandle, "Connect", {CValue::String("faraway")}).hr);
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  ASSERT_EQ(kHrOk, Call(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr);
  EXPECT_EQ(3, Call(kServerHandle, "RegisteredEvents").values.at(0).AsInt32());
  // The session goes; an event afterwards must not reach it.
  m_pSession.reset();
  CFaxDevice device = m_pService->Devices().All()[0];
  std::vector<std::string> ids;
  CSubmission submission;
  submission.m_recipients.emplace_back("102", "");
  m_pService->Outbox().Submit(submission, CValue::Bytes("not a tiff"), ids);
  m_pService->Outbox().Cancel(1);
  EXPECT_TRUE(m_output.m_frames.empty());
}

}  // namespace
}  // namespace faxsvc
