// The wire protocol between the fax service and its clients, all of it in
// this one header: version, message kinds, limits, the value encoding and the
// messages. docs/protocol.md explains it for people.
//
// Every change that an older peer would misread must bump kProtocolVersion.
// Message kinds and value tags that are retired keep their numbers: never
// reuse one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "service_protocol/unique_fd.h"

namespace service_protocol {

inline constexpr uint32_t kProtocolVersion = 3;
/// First word of a hello, "ZFAX" in little-endian byte order.
inline constexpr uint32_t kProtocolMagic = 0x5846415A;

// Limits. Anything beyond them is refused before it is stored.
/// Body bytes of one frame (the header not counted).
inline constexpr uint32_t kMaxMessageSize = 1024 * 1024;
/// Bytes of one string value.
inline constexpr uint32_t kMaxStringLength = 64 * 1024;
/// Elements of one string array.
inline constexpr uint32_t kMaxArrayLength = 10000;
/// Arguments of one request, values of one reply.
inline constexpr uint32_t kMaxValues = 64;
/// Values of one value list (a list holds no lists).
inline constexpr uint32_t kMaxListValues = 65536;
/// File descriptors carried by one frame.
inline constexpr uint32_t kMaxFdsPerMessage = 4;
/// Objects one connection may hold at a time.
inline constexpr uint32_t kMaxHandlesPerConnection = 4096;
/// Handles released by one release message.
inline constexpr uint32_t kMaxReleasePerMessage = 1024;
/// Bytes of a frame header: u32 body length, u16 kind, u16 descriptor count.
inline constexpr uint32_t kFrameHeaderSize = 8;

/// Message kinds, numbered in ranges by purpose.
enum class EMessageKind : uint16_t {
  // 1-99: handshake and connection control.
  kHello = 1,       ///< client -> service, the first frame of a connection
  kHelloReply = 2,  ///< service -> client
  kError = 3,       ///< service -> client: the input was refused; the service closes the connection
  // 100-199: member calls.
  kRequest = 100,  ///< client -> service
  kReply = 101,    ///< service -> client, one per request, in order
  kRelease = 102,  ///< client -> service: handles the client no longer uses; no reply
  // 200-299: pushed by the service.
  kEvent = 200,
};

/// Whether a request reads (method call or property read) or writes a property.
enum class EInvokeKind : uint8_t {
  kGet = 1,
  kPut = 2,
};

/// The invoke kind on the wire of a read sent ahead (CRequest::bAhead): a
/// lookup (kAheadMembers) a client expects to make next, sent with the call
/// before it so that it costs no round trip of its own. The service runs it
/// as a read while no fault rule is in force, else answers kHrNotAhead
/// without running it, so that a rule only ever meets the calls a program makes.
inline constexpr uint8_t kInvokeAhead = 3;
inline constexpr const char* kAheadMembers[] = {"GetJob", "GetMessage"};
/// What a read sent ahead answers when it did not run (E_PENDING).
inline constexpr int32_t kHrNotAhead = static_cast<int32_t>(0x8000000Au);
bool IsAheadMember(const std::string& strMember);

/// Value tags on the wire.
enum class EValueType : uint8_t {
  kEmpty = 0,        ///< no value; stands for a null object, a null string or "not given"
  kInt32 = 1,        ///< 4 bytes
  kUInt32 = 2,       ///< 4 bytes
  kBool = 3,         ///< 1 byte, 0 or 1
  kDouble = 4,       ///< 8 bytes IEEE 754; dates are automation dates (days since 1899-12-30, local time)
  kString = 5,       ///< u32 length + UTF-8 bytes
  kHandle = 6,       ///< u32; 0 is the null object
  kStringArray = 7,  ///< u32 count + count strings (u32 length + UTF-8 bytes)
  kFd = 8,           ///< u32 index into the descriptors that came with the frame
  kBytes = 9,        ///< u32 length + raw bytes (a file body sent inline)
  kValueList = 10,   ///< u32 count + values (no lists): many calls in one request, many snapshots in one reply
};

/// Handles every connection has from its hello on.
inline constexpr uint32_t kNullHandle = 0;
inline constexpr uint32_t kServerHandle = 1;   ///< the connection's fax server object
inline constexpr uint32_t kControlHandle = 2;  ///< the control object of the faxsvc subcommands
/// The fault page a Connect reply carries, a memory file the client maps
/// read-only: its first u32 counts the fault rules in force. While it is not
/// 0 the fax proxies answer no member themselves, so every call meets the rules.
inline constexpr uint32_t kFaultPageSize = 4096;
/// The u64 of the page at this offset holds the Outbox's saved settings
/// (PackOutboxSettings), so that an Outbox the client takes from the one
/// Connect delivered holds the settings of the moment it was taken, as a
/// queue got from the service does, without asking.
inline constexpr uint32_t kFaultPageOutboxOffset = 8;
/// Set in the packed settings once the service has published them.
inline constexpr uint64_t kFaultPageOutboxPublished = uint64_t{1} << 63;

/// The Outbox settings as the page holds them: the published flag, Retries in
/// bits 32 to 62, the retry delay (minutes) in the low 32 bits.
inline uint64_t PackOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
  return kFaultPageOutboxPublished | (static_cast<uint64_t>(static_cast<uint32_t>(nRetries) & 0x7FFFFFFF) << 32) |
         static_cast<uint32_t>(nRetryDelay);
}
/// The settings of a packed word; false when none were published.
inline bool UnpackOutboxSettings(uint64_t nPacked, int32_t* pnRetries, int32_t* pnRetryDelay) {
  if ((nPacked & kFaultPageOutboxPublished) == 0) return false;
  *pnRetries = static_cast<int32_t>((nPacked >> 32) & 0x7FFFFFFF);
  *pnRetryDelay = static_cast<int32_t>(static_cast<uint32_t>(nPacked));
  return true;
}

/// First handle given to an object the service creates.
inline constexpr uint32_t kFirstObjectHandle = 16;

/// Event classes for ListenToServerEvents (flags), as the fax object model numbers them.
inline constexpr int32_t kEventClassIncomingQueue = 0x0001;
inline constexpr int32_t kEventClassOutgoingQueue = 0x0002;

/// Pushed events; the numbers are the dispatch IDs of the server's event interface.
enum class EEventKind : uint32_t {
  kIncomingJobAdded = 1,
  kIncomingJobRemoved = 2,
  kIncomingJobChanged = 3,
  kOutgoingJobAdded = 4,
  kOutgoingJobRemoved = 5,
  kOutgoingJobChanged = 6,
};

/// Raw bytes, kept apart from text so a body is never taken for a string.
struct CBytes {
  std::string strData;
  bool operator==(const CBytes&) const = default;
};

/// A handle as a value (distinct from a plain number).
struct CHandleValue {
  uint32_t nHandle = 0;
  bool operator==(const CHandleValue&) const = default;
};

/// One typed value of a request or reply.
class CValue {
 public:
  CValue() = default;
  static CValue Int32(int32_t n) { return CValue(n); }
  static CValue UInt32(uint32_t n) { return CValue(n); }
  static CValue Bool(bool b) { return CValue(b); }
  static CValue Double(double d) { return CValue(d); }
  static CValue String(std::string str) { return CValue(std::move(str)); }
  static CValue Handle(uint32_t n) { return CValue(CHandleValue{n}); }
  static CValue StringArray(std::vector<std::string> strs) { return CValue(std::move(strs)); }
  /// A descriptor to pass along; the value owns it.
  static CValue Fd(CUniqueFd fd) { return CValue(std::make_shared<CUniqueFd>(std::move(fd))); }
  static CValue Bytes(std::string strData) { return CValue(CBytes{std::move(strData)}); }
  static CValue List(std::vector<CValue> values) {
    return CValue(std::make_shared<const std::vector<CValue>>(std::move(values)));
  }

  EValueType Type() const { return static_cast<EValueType>(m_value.index()); }
  bool IsEmpty() const { return Type() == EValueType::kEmpty; }

  // Accessors; each requires the matching Type().
  int32_t AsInt32() const { return std::get<int32_t>(m_value); }
  uint32_t AsUInt32() const { return std::get<uint32_t>(m_value); }
  bool AsBool() const { return std::get<bool>(m_value); }
  double AsDouble() const { return std::get<double>(m_value); }
  const std::string& AsString() const { return std::get<std::string>(m_value); }
  uint32_t AsHandle() const { return std::get<CHandleValue>(m_value).nHandle; }
  const std::vector<std::string>& AsStringArray() const { return std::get<std::vector<std::string>>(m_value); }
  /// The descriptor number; the value keeps owning it.
  int AsFd() const { return std::get<std::shared_ptr<CUniqueFd>>(m_value)->Get(); }
  /// Shared ownership of the descriptor, so a frame can keep it open until it is sent.
  std::shared_ptr<CUniqueFd> FdHolder() const { return std::get<std::shared_ptr<CUniqueFd>>(m_value); }
  const std::string& AsBytes() const { return std::get<CBytes>(m_value).strData; }
  const std::vector<CValue>& AsList() const { return *ListHolder(); }
  /// Shared ownership of a list's values, so that parts of a reply can keep them without a copy.
  const std::shared_ptr<const std::vector<CValue>>& ListHolder() const {
    return std::get<std::shared_ptr<const std::vector<CValue>>>(m_value);
  }

  /// Whole-number values (Int32 or UInt32) as a 64-bit number; false for other types.
  bool GetInteger(int64_t& n) const;

  bool operator==(const CValue& other) const;

 private:
  using Storage = std::variant<std::monostate, int32_t, uint32_t, bool, double, std::string, CHandleValue,
                               std::vector<std::string>, std::shared_ptr<CUniqueFd>, CBytes,
                               std::shared_ptr<const std::vector<CValue>>>;
  template <class T>
  explicit CValue(T value) : m_value(std::move(value)) {}
  Storage m_value;
};

/// Name of a value type for error texts ("string", "int32", ...).
const char* ValueTypeName(EValueType eType);

struct CHello {
  uint32_t nMagic = kProtocolMagic;
  uint32_t nVersion = kProtocolVersion;
  /// Who connects, for the service's log ("zentar", "faxsvc status").
  std::string strClientName;
};

struct CHelloReply {
  uint32_t nVersion = kProtocolVersion;
  /// S_OK, or why the service refuses the connection (it closes it after the reply).
  int32_t hr = 0;
  std::string strDescription;
};

struct CErrorMessage {
  int32_t hr = 0;
  std::string strDescription;
};

struct CRequest {
  /// Chosen by the client; the reply carries it back.
  uint32_t nRequestId = 0;
  uint32_t nHandle = 0;
  EInvokeKind eKind = EInvokeKind::kGet;
  /// A read sent ahead (kInvokeAhead on the wire; eKind is then kGet).
  bool bAhead = false;
  std::string strMember;
  std::vector<CValue> args;
};

struct CReply {
  uint32_t nRequestId = 0;
  int32_t hr = 0;
  /// The error description of a failed call (becomes the call's error information); may be empty.
  std::string strDescription;
  std::vector<CValue> values;
};

struct CRelease {
  std::vector<uint32_t> handles;
};

/// A queue event. The three change events carry the job's status.
struct CEvent {
  EEventKind eKind = EEventKind::kOutgoingJobAdded;
  std::string strJobId;
  bool bHasStatus = false;
  int32_t nStatus = 0;
  int32_t nExtendedStatusCode = 0;
  std::string strExtendedStatus;
  int32_t nCurrentPage = 0;

  bool operator==(const CEvent&) const = default;
};

/// Whether the event kind is one of the change events (which carry a status).
bool IsChangeEvent(EEventKind eKind);

// The members whose values have a form of their own. Their names are rows of
// the member lists too (fax_members/); the forms are here, for both ends.

// Batch: many member calls in one request, run one after the other as
// requests would be, with one reply for all. The one argument is a value
// list holding, for each call, kBatchCallHead values (target, flags, member,
// argument count) and then its arguments; the reply is one value list
// holding, for each call that ran, kBatchResultHead values (HRESULT,
// description, value count) and then its values. The batch stops after the
// first call that fails, and a batch holds no batch.
inline constexpr char kBatchMember[] = "Batch";
/// Values that open a call: target (int32), flags (int32), member (string), argument count (int32).
inline constexpr size_t kBatchCallHead = 4;
/// Values that open a result: HRESULT (int32), description (string), value count (int32).
inline constexpr size_t kBatchResultHead = 3;
/// The invoke kind's part of a call's flags.
inline constexpr int32_t kBatchKindMask = 0xFF;
/// Flag of a call: the object it gives goes at once, as if released.
inline constexpr int32_t kBatchRelease = 0x100;

/// The target that names the object given by call k (from 0) of the same
/// batch; a target of 0 or more is a handle.
constexpr int32_t BatchTarget(size_t k) { return -static_cast<int32_t>(k) - 1; }
/// Whether a target names an earlier call's object rather than a handle.
constexpr bool IsBatchResult(int32_t nTarget) { return nTarget < 0; }
/// The call whose object a target names, for a target with IsBatchResult.
constexpr size_t BatchResultIndex(int32_t nTarget) { return static_cast<size_t>(-(nTarget + 1)); }
constexpr int32_t BatchFlags(EInvokeKind eKind, bool bRelease) {
  return static_cast<int32_t>(eKind) | (bRelease ? kBatchRelease : 0);
}

/// One call of a batch.
struct CBatchCall {
  /// A handle, or BatchTarget(k) for the object call k gives.
  int32_t nTarget = 0;
  EInvokeKind eKind = EInvokeKind::kGet;
  bool bRelease = false;
  std::string strMember;
  std::vector<CValue> args;
};

/// Appends a call to a batch's list.
void AppendBatchCall(std::vector<CValue>& list, CBatchCall call);
/// Reads every call of a batch's list before any runs: false with strError
/// ("call N of the batch: ...") when one breaks the form, names an unknown
/// kind, or names the object of itself or of a later call.
bool DecodeBatchCalls(const std::vector<CValue>& list, std::vector<CBatchCall>& calls, std::string& strError);
/// Appends a call's reply to a batch's reply list. A list holds no lists and
/// a batch passes no descriptors back: such values become the empty value.
void AppendBatchResult(std::vector<CValue>& out, CReply reply);
/// Reads the result at nAt of a batch's reply list and moves nAt past it;
/// false when what is there has not the form of a result.
bool DecodeBatchResult(const std::vector<CValue>& out, size_t& nAt, CReply& reply);

// An object with its snapshot (GetJob, GetMessage, a job's or message's
// Recipient and Sender): the reply's values are the object's handle, the
// names of the snapshot's properties (string array) and their values (value
// list, one a name; the empty value where a read would fail or a fault rule
// waits for it). The client answers those reads from it; a reply of another
// shape carries no snapshot.
inline constexpr size_t kSnapshotObjectAt = 0;
inline constexpr size_t kSnapshotNamesAt = 1;
inline constexpr size_t kSnapshotValuesAt = 2;
inline constexpr size_t kSnapshotReplySize = 3;
/// Whether a reply's values have the form of an object with its snapshot.
bool IsSnapshotReply(const std::vector<CValue>& values);

// Prefetch of a message iterator: the end flag (bool), the names of the
// snapshots' properties (string array, kSnapshotKey among them) and every
// snapshot's values in a row (value list, as many values each as there are
// names). A reply without values asks the client to call the iterator's
// members one by one. A snapshot's message object is kMessageOfMember with
// the snapshot's key.
inline constexpr char kPrefetchMember[] = "Prefetch";
inline constexpr char kMessageOfMember[] = "MessageOf";
inline constexpr char kSnapshotKey[] = "Id";
inline constexpr size_t kPrefetchAtEndAt = 0;
inline constexpr size_t kPrefetchNamesAt = 1;
inline constexpr size_t kPrefetchValuesAt = 2;
inline constexpr size_t kPrefetchReplySize = 3;
/// Whether a reply's values have the types of a Prefetch batch (the counts
/// are the reader's to check).
bool IsPrefetchReply(const std::vector<CValue>& values);

/// A received frame: its kind, body and the descriptors that came with it.
struct CFrame {
  EMessageKind eKind = EMessageKind::kHello;
  std::string strBody;
  std::vector<CUniqueFd> fds;
};

/// A frame ready to send: header and body bytes plus the descriptors to pass.
/// The descriptors are kept open by the values they came from.
struct COutFrame {
  std::string strBytes;
  std::vector<std::shared_ptr<CUniqueFd>> fds;
};

// Encoding. Each returns false with strError set when a value breaks a limit,
// so nothing the service would refuse is ever sent.
bool EncodeHello(const CHello& hello, COutFrame& frame, std::string& strError);
bool EncodeHelloReply(const CHelloReply& reply, COutFrame& frame, std::string& strError);
bool EncodeError(const CErrorMessage& error, COutFrame& frame, std::string& strError);
bool EncodeRequest(const CRequest& request, COutFrame& frame, std::string& strError);
bool EncodeReply(const CReply& reply, COutFrame& frame, std::string& strError);
bool EncodeRelease(const CRelease& release, COutFrame& frame, std::string& strError);
bool EncodeEvent(const CEvent& event, COutFrame& frame, std::string& strError);

/// Checks a frame header (kFrameHeaderSize bytes): a known kind, a body within
/// kMaxMessageSize, at most kMaxFdsPerMessage descriptors.
bool ParseFrameHeader(const unsigned char* pHeader, uint32_t& nBodyLength, EMessageKind& eKind, uint16_t& nFdCount,
                      std::string& strError);

// Decoding. Each checks every length, tag and count against the body and the
// limits, the exact end of the body, and the descriptor indexes; it takes the
// descriptors the values use out of the frame. False with strError on any fault.
bool DecodeHello(CFrame& frame, CHello& hello, std::string& strError);
bool DecodeHelloReply(CFrame& frame, CHelloReply& reply, std::string& strError);
bool DecodeError(CFrame& frame, CErrorMessage& error, std::string& strError);
bool DecodeRequest(CFrame& frame, CRequest& request, std::string& strError);
bool DecodeReply(CFrame& frame, CReply& reply, std::string& strError);
bool DecodeRelease(CFrame& frame, CRelease& release, std::string& strError);
bool DecodeEvent(CFrame& frame, CEvent& event, std::string& strError);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& str);

}  // namespace service_protocol
