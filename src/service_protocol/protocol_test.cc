/*
 * Checks the message encoders and decoders against each other and against bodies built by hand.
 * Received turns an encoder's output into the frame a decoder takes, while RawFrame, with U32, Str
 * and RequestHead, makes frames from chosen bytes. Round trips show that values and descriptors
 * come through, and tables of broken bodies and headers pin the error texts. Truncation and random
 * mutation of the message from SampleRequest then try the decoders on input between those cases.
 */
#include "service_protocol/protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace service_protocol {
namespace {

// A frame as the receiving side sees it, from what the sender encoded.
CFrame Received(const COutFrame& out) {
  CFrame frame;
  uint32_t nLength = 0;
  uint16_t nFds = 0;
  std::string strError;
  // Uses the real header parser, so each round trip also checks that the announced body length and
  // descriptor count agree with what was encoded.
  EXPECT_TRUE(ParseFrameHeader(reinterpret_cast<const unsigned char*>(out.strBytes.data()), nLength, frame.eKind, nFds,
                               strError))
      << strError;
  frame.strBody = out.strBytes.substr(kFrameHeaderSize);
  EXPECT_EQ(nLength, frame.strBody.size());
  EXPECT_EQ(nFds, out.fds.size());
  // The outgoing frame keeps its descriptors, so the received one gets duplicates of its own.
  // Sharing the numbers would have both sides close the same descriptor.
  for (const auto& pFd : out.fds) frame.fds.emplace_back(dup(pFd->Get()));
  return frame;
}

// Wraps any body in a frame without going through an encoder or the header parser, so a test can
// hand a decoder bytes that break the rules.
CFrame RawFrame(EMessageKind eKind, const std::string& strBody, size_t nFds = 0) {
  CFrame frame;
  frame.eKind = eKind;
  frame.strBody = strBody;
  // Real descriptors are opened because the frame owns and closes them; what they refer to does
  // not matter to the decoders.
  for (size_t i = 0; i < nFds; ++i) frame.fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  return frame;
}

// Copies the integer as it lies in memory, so the bytes are in the order of the host.
std::string U32(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }
// A string is its length in bytes, not characters, followed by the bytes without a terminator.
std::string Str(const std::string& str) { return U32(static_cast<uint32_t>(str.size())) + str; }
// The start of a request body: ID 7, handle 1, a read of "Folders".
std::string RequestHead(const std::string& strMember = "Folders", uint8_t nKind = 1) {
  // Ends just before the value count, so a case appends the count and the values it wants to test.
  return U32(7) + U32(1) + std::string(1, static_cast<char>(nKind)) + Str(strMember);
}

// Holds a value of each type the tests use except a descriptor, so the body can be cut or mutated
// without any frame having to carry one. The UInt32 is too large for an int32_t, and the bytes are
// given an explicit length because they begin with a NUL, at which a plain literal would end.
CRequest SampleRequest() {
  CRequest request;
  request.nRequestId = 42;
  request.nHandle = 17;
  request.eKind = EInvokeKind::kPut;
  request.strMember = "TSID";
  request.args = {CValue(),
                  CValue::Int32(-5),
                  CValue::UInt32(4000000000u),
                  CValue::Bool(true),
                  CValue::Double(46013.4375),
                  CValue::String("Grüße"),
                  CValue::Handle(99),
                  CValue::StringArray({"a", "", "ü"}),
                  CValue::Bytes(std::string("\0\xff\x01", 3)),
                  CValue::List({CValue::Int32(1), CValue::String("x"), CValue(), CValue::StringArray({"y"})})};
  return request;
}

// Takes requests, replies, events and releases through encoding, header parsing and decoding. The
// output frame is reused throughout, so an encoder has to replace what the previous one left in
// it.
TEST(ProtocolTest, EveryValueTypeSurvivesTheRoundTrip) {
  CRequest request = SampleRequest();
  COutFrame out;
  std::string strError;
  ASSERT_TRUE(EncodeRequest(request, out, strError)) << strError;
  CFrame frame = Received(out);
  CRequest decoded;
  ASSERT_TRUE(DecodeRequest(frame, decoded, strError)) << strError;
  EXPECT_EQ(42u, decoded.nRequestId);
  EXPECT_EQ(17u, decoded.nHandle);
  EXPECT_EQ(EInvokeKind::kPut, decoded.eKind);
  EXPECT_EQ("TSID", decoded.strMember);
  ASSERT_EQ(request.args.size(), decoded.args.size());
  for (size_t i = 0; i < request.args.size(); ++i) EXPECT_TRUE(request.args[i] == decoded.args[i]) << i;

  CReply reply;
  reply.nRequestId = 9;
  // The top bit is set, so the result is a negative int32_t and shows that the sign survives.
  reply.hr = static_cast<int32_t>(0x80041B61u);
  reply.strDescription = "gone";
  reply.values = {CValue::StringArray({"1", "2"})};
  ASSERT_TRUE(EncodeReply(reply, out, strError));
  frame = Received(out);
  CReply decodedReply;
  ASSERT_TRUE(DecodeReply(frame, decodedReply, strError)) << strError;
  EXPECT_EQ(reply.hr, decodedReply.hr);
  EXPECT_EQ("gone", decodedReply.strDescription);
  EXPECT_TRUE(reply.values[0] == decodedReply.values[0]);

  for (EEventKind eKind : {EEventKind::kIncomingJobAdded, EEventKind::kOutgoingJobChanged}) {
    CEvent event;
    event.eKind = eKind;
    event.strJobId = "201ca8d1446cef0";
    // Status fields belong to change events alone, and the decoder refuses a mismatch either way.
    // One kind of each sort is sent, so both layouts are covered.
    event.bHasStatus = IsChangeEvent(eKind);
    if (event.bHasStatus) {
      event.nStatus = 0x102;
      event.nExtendedStatusCode = 4;
      event.strExtendedStatus = "own text";
      event.nCurrentPage = 2;
    }
    ASSERT_TRUE(EncodeEvent(event, out, strError));
    frame = Received(out);
    CEvent decodedEvent;
    ASSERT_TRUE(DecodeEvent(frame, decodedEvent, strError)) << strError;
    EXPECT_EQ(event, decodedEvent);
  }

  CRelease release{{16, 17, 4000}};
  ASSERT_TRUE(EncodeRelease(release, out, strError));
  frame = Received(out);
  CRelease decodedRelease;
  ASSERT_TRUE(DecodeRelease(frame, decodedRelease, strError));
  EXPECT_EQ(release.handles, decodedRelease.handles);
}

// A descriptor's number may change on the way, so the test compares the files behind the
// descriptors and not the numbers.
TEST(ProtocolTest, ADescriptorTravelsWithItsValue) {
  // A writable array and not a literal, because mkstemp puts the generated name into it.
  char szPath[] = "/tmp/protocol-test-XXXXXX";
  CUniqueFd file(mkstemp(szPath));
  ASSERT_TRUE(file.IsValid());
  // The file lives on through the open descriptor, so nothing is left in /tmp even if a later
  // assertion fails.
  unlink(szPath);
  struct stat original;
  fstat(file.Get(), &original);
  CRequest request;
  request.strMember = "CopyTiff";
  // Duplicated before the move below, after which file no longer owns a descriptor.
  CUniqueFd second(dup(file.Get()));
  request.args.push_back(CValue::Fd(std::move(file)));
  // One inside a value list too, as a call of a batch carries it.
  request.args.push_back(CValue::List({CValue::String("body"), CValue::Fd(std::move(second))}));
  COutFrame out;
  std::string strError;
  ASSERT_TRUE(EncodeRequest(request, out, strError));
  // Both descriptors are collected in the one frame, including the one nested in the list.
  ASSERT_EQ(2u, out.fds.size());
  CFrame frame = Received(out);
  CRequest decoded;
  ASSERT_TRUE(DecodeRequest(frame, decoded, strError)) << strError;
  ASSERT_EQ(EValueType::kFd, decoded.args[0].Type());
  struct stat received;
  fstat(decoded.args[0].AsFd(), &received);
  // Equal inode numbers show that the descriptor still refers to the temporary file.
  EXPECT_EQ(original.st_ino, received.st_ino);
  ASSERT_EQ(EValueType::kValueList, decoded.args[1].Type());
  ASSERT_EQ(EValueType::kFd, decoded.args[1].AsList().at(1).Type());
  fstat(decoded.args[1].AsList()[1].AsFd(), &received);
  EXPECT_EQ(original.st_ino, received.st_ino);
}

// Each body is meant to be valid up to the one fault it is named for, so the expected text proves
// which check refused it. Limits are exceeded by exactly one, as with 65 values against 64.
TEST(ProtocolTest, MalformedBodiesAreRefusedWithTheirReason) {
  const struct {
    const char* szName;
    EMessageKind eKind;
    std::string strBody;
    size_t nFds;
    // A null text asks only for a refusal: a request read as a reply goes wrong at a point that is
    // not worth pinning.
    const char* szError;
  } kCases[] = {
      {"empty request", EMessageKind::kRequest, "", 0, "message truncated while reading a u32"},
      {"unknown invoke kind", EMessageKind::kRequest, RequestHead("Folders", 4) + U32(0), 0, "unknown invoke kind 4"},
      {"member not UTF-8", EMessageKind::kRequest, RequestHead("\xc3(") + U32(0), 0, "member name is not valid UTF-8"},
      {"string past the end", EMessageKind::kRequest, U32(7) + U32(1) + "\x01" + U32(50) + "abc", 0,
       "member name runs past the end of the message"},
      {"string over the limit", EMessageKind::kRequest, U32(7) + U32(1) + "\x01" + U32(kMaxStringLength + 1), 0,
       "member name of 65537 bytes exceeds the limit of 65536"},
      {"too many values", EMessageKind::kRequest, RequestHead() + U32(kMaxValues + 1), 0,
       "value count 65 exceeds the limit of 64"},
      {"unknown tag", EMessageKind::kRequest, RequestHead() + U32(1) + "\x0b", 0, "unknown value tag 11"},
      {"bool of 2", EMessageKind::kRequest, RequestHead() + U32(1) + "\x03\x02", 0, "boolean value 2 is neither 0 nor 1"},
      {"truncated int", EMessageKind::kRequest, RequestHead() + U32(1) + "\x01\x01\x02", 0,
       "message truncated while reading a i32"},
      {"array over the limit", EMessageKind::kRequest, RequestHead() + U32(1) + "\x07" + U32(kMaxArrayLength + 1), 0,
       "string array count 10001 exceeds the limit of 10000"},
      {"array element not UTF-8", EMessageKind::kRequest, RequestHead() + U32(1) + "\x07" + U32(1) + Str("\xff"), 0,
       "array element is not valid UTF-8"},
      {"descriptor index out of range", EMessageKind::kRequest, RequestHead() + U32(1) + "\x08" + U32(1), 1,
       "descriptor index 1 but the message carries 1"},
      {"descriptor used twice", EMessageKind::kRequest, RequestHead() + U32(2) + "\x08" + U32(0) + "\x08" + U32(0), 1,
       "descriptor 0 is used twice"},
      {"descriptor not used", EMessageKind::kRequest, RequestHead() + U32(0), 1, "file descriptor 0 is not used by any value"},
      {"list in a list", EMessageKind::kRequest, RequestHead() + U32(1) + "\x0a" + U32(1) + "\x0a" + U32(0), 0,
       "a value list inside a value list"},
      {"descriptor of a list out of range", EMessageKind::kRequest, RequestHead() + U32(1) + "\x0a" + U32(1) + "\x08" + U32(1), 1,
       "descriptor index 1 but the message carries 1"},
      {"list over the limit", EMessageKind::kRequest, RequestHead() + U32(1) + "\x0a" + U32(kMaxListValues + 1), 0,
       "list value count 65537 exceeds the limit of 65536"},
      {"trailing bytes", EMessageKind::kRequest, RequestHead() + U32(0) + "xy", 0, "2 unexpected bytes at the end of the message"},
      {"hello with bad magic", EMessageKind::kHello, U32(0x12345678) + U32(1) + Str("x"), 0,
       "not a fax service client (bad magic number)"},
      {"event of unknown kind", EMessageKind::kEvent, U32(7) + Str("1") + std::string(1, '\0'), 0, "unknown event kind 7"},
      {"change event without status", EMessageKind::kEvent, U32(3) + Str("1") + std::string(1, '\0'), 0,
       "a change event lacks its status"},
      {"added event with status", EMessageKind::kEvent, U32(1) + Str("1") + "\x01" + U32(1) + U32(2) + Str("") + U32(3), 0,
       "a status comes with an event that has none"},
      {"release over the limit", EMessageKind::kRelease, U32(kMaxReleasePerMessage + 1), 0,
       "release count 1025 exceeds the limit of 1024"},
      {"request sent as reply", EMessageKind::kReply, RequestHead() + U32(0), 0, nullptr},
  };
  for (const auto& test : kCases) {
    CFrame frame = RawFrame(test.eKind, test.strBody, test.nFds);
    std::string strError;
    bool bOk;
    // The frame's kind picks the decoder, so the request sent as a reply goes to DecodeReply with
    // a request's body.
    switch (test.eKind) {
      case EMessageKind::kHello: {
        CHello hello;
        bOk = DecodeHello(frame, hello, strError);
        break;
      }
      case EMessageKind::kEvent: {
        CEvent event;
        bOk = DecodeEvent(frame, event, strError);
        break;
      }
      case EMessageKind::kRelease: {
        CRelease release;
        bOk = DecodeRelease(frame, release, strError);
        break;
      }
      case EMessageKind::kReply: {
        CReply reply;
        bOk = DecodeReply(frame, reply, strError);
        break;
      }
      // Takes the request cases, the one kind in the table that is not named above.
      default: {
        CRequest request;
        bOk = DecodeRequest(frame, request, strError);
        break;
      }
    }
    EXPECT_FALSE(bOk) << test.szName;
    if (test.szError != nullptr) {
      EXPECT_EQ(test.szError, strError) << test.szName;
    }
  }
}

// Cutting after each byte in turn reaches the middle of every field, including lengths and nested
// values. The loop stops short of the full size, since the whole body is valid.
TEST(ProtocolTest, EveryTruncationOfAValidMessageIsRefused) {
  COutFrame out;
  std::string strError;
  ASSERT_TRUE(EncodeRequest(SampleRequest(), out, strError));
  std::string strBody = out.strBytes.substr(kFrameHeaderSize);
  for (size_t n = 0; n < strBody.size(); ++n) {
    CFrame frame = RawFrame(EMessageKind::kRequest, strBody.substr(0, n));
    CRequest request;
    EXPECT_FALSE(DecodeRequest(frame, request, strError)) << "cut at " << n;
  }
}

// Zero is kept for a page without settings, so packing 0 retries with 0 delay has to give
// something other than 0. The first pair checks just that.
TEST(ProtocolTest, OutboxSettingsOfTheFaultPageUnpackAsTheyWerePacked) {
  // Set to -1, a value none of the pairs contains, so an output left unwritten would show in the
  // first comparison.
  int32_t nRetries = -1, nRetryDelay = -1;
  EXPECT_FALSE(UnpackOutboxSettings(0, &nRetries, &nRetryDelay)) << "a page nothing was published on";
  for (auto settings : {std::pair<int32_t, int32_t>{0, 0}, {3, 10}, {99, 999}}) {
    ASSERT_TRUE(UnpackOutboxSettings(PackOutboxSettings(settings.first, settings.second), &nRetries, &nRetryDelay));
    EXPECT_EQ(settings.first, nRetries);
    EXPECT_EQ(settings.second, nRetryDelay);
  }
}

// Each header breaks one rule and keeps the other fields acceptable; the length case uses kind
// 100, which the last case shows to be known, as the check gets past it to the descriptor count.
TEST(ProtocolTest, FrameHeadersAreChecked) {
  const struct {
    uint32_t nLength;
    uint16_t nKind;
    uint16_t nFds;
    const char* szError;
  } kCases[] = {
      {kMaxMessageSize + 1, 100, 0, "message of 1048577 bytes exceeds the limit of 1048576"},
      {10, 4, 0, "unknown message kind 4"},
      {10, 0, 0, "unknown message kind 0"},
      {10, 100, kMaxFdsPerMessage + 1, "message announces 5 file descriptors, more than the limit of 4"},
  };
  for (const auto& test : kCases) {
    // The length takes bytes 0 to 3, the kind 4 and 5, the descriptor count 6 and 7. They are
    // copied one by one, so the layout does not depend on the padding of a struct.
    unsigned char header[8];
    std::memcpy(header, &test.nLength, 4);
    std::memcpy(header + 4, &test.nKind, 2);
    std::memcpy(header + 6, &test.nFds, 2);
    uint32_t nLength;
    EMessageKind eKind;
    uint16_t nFds;
    std::string strError;
    EXPECT_FALSE(ParseFrameHeader(header, nLength, eKind, nFds, strError));
    EXPECT_EQ(test.szError, strError);
  }
}

// A sender should learn of a bad message from its own encoder, before anything goes out. The
// request is reused, with its arguments replaced from one case to the next so that a single limit
// is broken at a time.
TEST(ProtocolTest, TheEncoderRefusesWhatTheDecoderWould) {
  std::string strError;
  COutFrame out;
  CRequest request;
  request.strMember = "X";
  request.args.push_back(CValue::String(std::string(kMaxStringLength + 1, 'a')));
  EXPECT_FALSE(EncodeRequest(request, out, strError));
  EXPECT_EQ("string of 65537 bytes exceeds the limit of 65536", strError);
  request.args = {CValue::String("\xe0\x80\x80")};
  EXPECT_FALSE(EncodeRequest(request, out, strError));
  EXPECT_EQ("string is not valid UTF-8", strError);
  request.args.assign(kMaxValues + 1, CValue::Int32(1));
  EXPECT_FALSE(EncodeRequest(request, out, strError));
  request.args.clear();
  // The loop includes the limit itself and so adds five descriptors, well below the limit of 64
  // values; the refusal can come only from the descriptor count.
  for (uint32_t i = 0; i <= kMaxFdsPerMessage; ++i) request.args.push_back(CValue::Fd(CUniqueFd(dup(0))));
  EXPECT_FALSE(EncodeRequest(request, out, strError));
  EXPECT_EQ("5 file descriptors exceed the limit of 4", strError);
  // The data alone is as large as a whole message may be, so the request's other fields push the
  // body over the limit.
  request.args = {CValue::Bytes(std::string(kMaxMessageSize, 'x'))};
  EXPECT_FALSE(EncodeRequest(request, out, strError));
}

// The valid strings run from empty to a four-byte sequence. The refused ones include a sequence
// cut short, overlong forms, a surrogate, a code point beyond Unicode's range and bytes that
// cannot start a character.
TEST(ProtocolTest, Utf8Validation) {
  const struct {
    std::string str;
    bool bValid;
  } kCases[] = {
      {"", true},          {"plain", true},          {"\xc3\xbc", true},  {"\xe2\x82\xac", true},
      {"\xf0\x9f\x93\xa0", true}, {"\xc3", false},   {"\xc0\xaf", false}, {"\xe0\x80\xaf", false},
      {"\xed\xa0\x80", false},    {"\xf4\x90\x80\x80", false}, {"\xff", false}, {"\x80", false},
  };
  for (const auto& test : kCases) EXPECT_EQ(test.bValid, IsValidUtf8(test.str)) << test.str;
}

// Random and mutated input never crashes a decoder and never yields more
// than the limits allow.
TEST(ProtocolTest, FuzzedInputNeverCrashesTheDecoders) {
  // The fixed seed gives the same random numbers on each run, so a failure can be reproduced.
  std::mt19937 random(20261222);
  COutFrame out;
  std::string strError;
  ASSERT_TRUE(EncodeRequest(SampleRequest(), out, strError));
  std::string strValid = out.strBytes.substr(kFrameHeaderSize);
  for (int i = 0; i < 20000; ++i) {
    std::string strBody;
    // Even rounds damage a valid request, which gets deep into the decoder before it fails; odd
    // rounds use pure noise, which mostly tests the early checks.
    if (i % 2 == 0) {
      strBody = strValid;
      int nMutations = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < nMutations; ++k) {
        size_t nAt = random() % strBody.size();
        // Overwrites one byte, removes up to eight or inserts up to eight. Removal near the end is
        // cut off at the end by std::string.
        switch (random() % 3) {
          case 0: strBody[nAt] = static_cast<char>(random()); break;
          case 1: strBody.erase(nAt, 1 + random() % 8); break;
          default: strBody.insert(nAt, 1 + random() % 8, static_cast<char>(random())); break;
        }
        // Keeps the body from being empty, as the next mutation takes a remainder by its size and
        // would divide by zero.
        if (strBody.empty()) strBody = "x";
      }
    } else {
      // From 0 to 63 bytes, so the empty body is tried as well.
      strBody.resize(random() % 64);
      for (char& ch : strBody) ch = static_cast<char>(random());
    }
    static const EMessageKind kKinds[] = {EMessageKind::kHello, EMessageKind::kHelloReply, EMessageKind::kError,
                                          EMessageKind::kRequest, EMessageKind::kReply, EMessageKind::kRelease,
                                          EMessageKind::kEvent};
    // Seven kinds against two sorts of body: as 7 is odd, each kind meets both mutated and random
    // bytes. Up to two descriptors come along, which the body may use, misuse or ignore.
    CFrame frame = RawFrame(kKinds[i % 7], strBody, random() % 3);
    CHello hello;
    CHelloReply helloReply;
    CErrorMessage error;
    CRequest request;
    CReply reply;
    CRelease release;
    CEvent event;
    // For most kinds the result is ignored, because either answer is fine as long as the decoder
    // returns.
    switch (frame.eKind) {
      case EMessageKind::kHello: DecodeHello(frame, hello, strError); break;
      case EMessageKind::kHelloReply: DecodeHelloReply(frame, helloReply, strError); break;
      case EMessageKind::kError: DecodeError(frame, error, strError); break;
      case EMessageKind::kRequest:
        // Some mutations leave a valid request, for instance a changed digit in a number. Those
        // must still keep to the value limit and have a member name in valid UTF-8.
        if (DecodeRequest(frame, request, strError)) {
          EXPECT_LE(request.args.size(), kMaxValues);
          EXPECT_TRUE(IsValidUtf8(request.strMember));
        }
        break;
      case EMessageKind::kReply: DecodeReply(frame, reply, strError); break;
      case EMessageKind::kRelease: DecodeRelease(frame, release, strError); break;
      case EMessageKind::kEvent: DecodeEvent(frame, event, strError); break;
    }
  }
}

}  // namespace
}  // namespace service_protocol
