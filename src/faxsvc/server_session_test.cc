/*
 * Drives a CServerSession through encoded protocol frames, over a real CFaxService whose store
 * lies in a temporary directory. Requests are encoded, lose their frame header and go to
 * HandleFrame; what the session sends back queues up in COutput, and the tests decode it from
 * there, oldest first. Because a call takes the oldest queued frame as its reply, each test must
 * take the hello's reply before its first call. The tests cover batches, the version check, the
 * handle limit, and events after a session has gone.
 */
#include "faxsvc/server_session.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace faxservice {
namespace {

// The frames a session sends, decoded.
class COutput : public ISessionOutput {
 public:
  void SendFrame(COutFrame frame) override { m_frames.push_back(std::move(frame)); }
  // Gives the oldest frame, header parsed off. EXPECT only records the failure and goes on, so an
  // empty queue must return early, before front() is reached.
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
    // HandleFrame and the decoders work on the body alone; the kind has already come from the
    // header.
    frame.strBody = out.strBytes.substr(kFrameHeaderSize);
    return frame;
  }
  std::vector<COutFrame> m_frames;
};

class ServerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // literal.
    char szTemplate[] = "/tmp/session-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
    ASSERT_TRUE(m_store.Open(m_strDir));
    // The service is built on the store and the session on the service, so they are made in this
    // order and TearDown undoes them in reverse.
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, CServiceTiming());
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError));
    m_pSession = std::make_unique<CServerSession>(*m_pService, m_output, "test client");
  }
  void TearDown() override {
    m_pSession.reset();
    m_pService.reset();
    m_store.Close();
    std::filesystem::remove_all(m_strDir);
  }
  // Returns what HandleFrame returned and leaves the session's answer in m_output, for the test to
  // take or decode.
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
  // One full round trip: encode, handle, then decode the oldest queued frame as the reply. The
  // checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
  CReply Call(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args = {}) {
    CRequest request;
    request.nRequestId = ++m_nRequest;
    request.nHandle = nHandle;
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
    // Also catches a stray frame left in the queue, which would be taken in place of this call's
    // reply.
    EXPECT_EQ(request.nRequestId, reply.nRequestId);
    return reply;
  }

  std::string m_strDir;
  CManualClock m_clock;
  CFaxStore m_store;
  std::unique_ptr<CFaxService> m_pService;
  // Declared before m_pSession, which holds a reference to it, so the output is destroyed after
  // the session.
  COutput m_output;
  std::unique_ptr<CServerSession> m_pSession;
  uint32_t m_nRequest = 0;
};

// One call of a batch: target (a handle, or -(k + 1) for call k's object), kind, member, arguments.
void AddCall(std::vector<CValue>& list, int32_t nTarget, int32_t nKind, const std::string& strMember,
             std::vector<CValue> args = {}) {
  list.push_back(CValue::Int32(nTarget));
  list.push_back(CValue::Int32(nKind));
  list.push_back(CValue::String(strMember));
  // The list is flat, so the count tells where the next call starts: setting a subject takes five
  // values, namely -1, 2, "Subject", 1 and the text.
  list.push_back(CValue::Int32(static_cast<int32_t>(args.size())));
  for (CValue& arg : args) list.push_back(std::move(arg));
}

TEST_F(ServerSessionTest, ABatchRunsItsCallsInOrderAndStopsAtTheFirstThatFails) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  std::string strError;
  // Makes the fifth call of the batch below fail, with a sixth after it to show that the batch
  // stopped.
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Document.Note", "", 2, 1, EFaultKind::kFail, kHrAccessDenied, "no notes"},
                                       strError));
  std::vector<CValue> list;
  AddCall(list, kServerHandle, 1, "CreateDocument");
  AddCall(list, -1, 2, "Subject", {CValue::String("first")});
  AddCall(list, -1, 1, "Recipients");
  // Target -3 is -(2 + 1), the object of call 2, which is the Recipients call; -1 is likewise the
  // document of call 0.
  AddCall(list, -3, 1 | 0x100, "Add", {CValue::String("555"), CValue()});
  AddCall(list, -1, 2, "Note", {CValue::String("refused")});
  AddCall(list, -1, 2, "Subject", {CValue::String("never")});
  size_t nObjectsBefore = m_pSession->ObjectCount();
  CReply reply = Call(kServerHandle, "Batch", {CValue::List(list)});
  // The batch as a whole succeeds although one of its calls fails; the failure shows only in that
  // call's own entry.
  ASSERT_EQ(kHrOk, reply.hr) << reply.strDescription;
  ASSERT_EQ(1u, reply.values.size());
  const std::vector<CValue>& out = reply.values[0].AsList();
  // Per call: HRESULT, description, value count, values.
  std::vector<int32_t> results;
  uint32_t nDocument = 0;
  // Steps over three fixed entries and the call's values. Call 0 returns one handle, so call 1
  // starts at 3 + 1 = 4.
  for (size_t nAt = 0; nAt < out.size(); nAt += 3 + static_cast<size_t>(out[nAt + 2].AsInt32())) {
    results.push_back(out[nAt].AsInt32());
    if (nAt == 0) nDocument = out[3].AsHandle();
  }
  EXPECT_EQ((std::vector<int32_t>{kHrOk, kHrOk, kHrOk, kHrOk, kHrAccessDenied}), results) << "the last call never ran";
  // Three calls create objects but only two stay in the handle table. The recipient made by Add,
  // the one call with 0x100 in its kind, leaves no handle behind.
  EXPECT_EQ(nObjectsBefore + 2, m_pSession->ObjectCount()) << "the document and its recipients; the recipient went";
  CReply subject = Call(nDocument, "Subject");
  ASSERT_EQ(1u, subject.values.size());
  // Had the sixth call run, the subject would read "never".
  EXPECT_EQ("first", subject.values[0].AsString());

  // A call that names the object of a call that gave none fails as such.
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"CreateDocument", "", 0, 1, EFaultKind::kNull, 0, ""}, strError));
  list.clear();
  AddCall(list, kServerHandle, 1, "CreateDocument");
  AddCall(list, -1, 2, "Subject", {CValue::String("x")});
  reply = Call(kServerHandle, "Batch", {CValue::List(list)});
  ASSERT_EQ(1u, reply.values.size());
  const std::vector<CValue>& second = reply.values[0].AsList();
  // Call 0 takes four entries, its single value being empty, and call 1 takes three with no
  // values; its HRESULT is therefore at index 4.
  ASSERT_EQ(7u, second.size());
  EXPECT_EQ(kHrOk, second[0].AsInt32());
  EXPECT_TRUE(second[3].IsEmpty());
  EXPECT_EQ(kHrPointer, second[4].AsInt32());
  // A call that names one of a later call is no batch at all.
  list.clear();
  // Target -2 names call 1, but the list holds only call 0. The refusal is the HRESULT of the
  // whole reply, not an entry in a result list.
  AddCall(list, -2, 1, "Subject");
  EXPECT_EQ(kHrInvalidArg, Call(kServerHandle, "Batch", {CValue::List(list)}).hr);
}

TEST_F(ServerSessionTest, AnotherProtocolVersionIsRefusedAtTheHello) {
  // HandleFrame reports the broken protocol, yet an answer is still queued, so the client can
  // learn why it is refused.
  EXPECT_FALSE(Hello(kProtocolVersion + 1));
  CFrame frame = m_output.Take();
  CHelloReply reply;
  std::string strError;
  ASSERT_TRUE(DecodeHelloReply(frame, reply, strError));
  EXPECT_EQ(kHrVersionMismatch, reply.hr);
  // The text spells out both versions, so it must change along with kProtocolVersion.
  EXPECT_EQ("the fax service speaks protocol version 1, the client version 2", reply.strDescription);
}

TEST_F(ServerSessionTest, AConnectionHoldsABoundedNumberOfObjects) {
  ASSERT_TRUE(Hello());
  m_output.Take();
  ASSERT_EQ(kHrOk, Call(kServerHandle, "Connect", {CValue::String("")}).hr);
  std::vector<uint32_t> handles;
  CReply reply;
  // Each successful Folders call takes up one more handle, so the loop ends at the first refusal.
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
  // Built by hand because Call expects a reply. None is taken for a release, and one left in the
  // queue would upset the next Call.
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
  // A Connect that fails does not spoil the session: the next one succeeds.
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
  // The results of these two calls are not checked; what counts is that no frame follows. Call has
  // taken every earlier reply, so the queue starts out empty.
  m_pService->Submit(submission, CValue::Bytes("not a tiff"), ids);
  m_pService->CancelOutgoingJob(1);
  EXPECT_TRUE(m_output.m_frames.empty());
}

}  // namespace
}  // namespace faxservice
