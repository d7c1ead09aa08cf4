/*
 * Turns the protocol's message structs into frames and received frames back into structs. On the
 * way out an Encode function checks its texts, writes the fields through a CWriter, adds values
 * with WriteValues and lets Finish fill in the header. On the way in ParseFrameHeader judges the
 * header bytes alone, and a Decode function then reads the body through a CReader and
 * DecodeValues. Each pair must handle the same fields in the same order, because the bytes carry
 * no field names. Descriptors travel beside the bytes: a value holds only an index into the
 * frame's list.
 */
#include "service_protocol/protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace service_protocol {

namespace {

// Appends little-endian numbers and counted strings to a body. The frame
// header's room comes first, so the finished frame is built in place.
class CWriter {
 public:
  CWriter() {
    m_str.reserve(256);
    // Finish subtracts these bytes from the size and overwrites them, so they must be there before
    // the first field is written.
    m_str.append(kFrameHeaderSize, '\0');
  }
  void U8(uint8_t n) { m_str.push_back(static_cast<char>(n)); }
  void U16(uint16_t n) { Raw(&n, 2); }
  void U32(uint32_t n) { Raw(&n, 4); }
  void I32(int32_t n) { Raw(&n, 4); }
  void F64(double d) { Raw(&d, 8); }
  // The length goes out unchecked, so callers test the size first: texts through CheckText, byte
  // strings against kMaxMessageSize.
  void Str(const std::string& str) {
    U32(static_cast<uint32_t>(str.size()));
    m_str.append(str);
  }
  // Finish moves the string out through this reference, after which the writer is used up.
  std::string& Bytes() { return m_str; }

 private:
  // The service runs on little-endian hosts only; the static_assert below keeps it honest.
  void Raw(const void* p, size_t n) { m_str.append(static_cast<const char*>(p), n); }
  std::string m_str;
};

static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

// Reads a body with a check before every step; after the first failure every
// read fails and the first error text is kept.
class CReader {
 public:
  // Keeps a pointer into the string instead of a copy, so the string must outlive the reader and
  // stay unchanged. The decoders pass the frame's body, which they leave alone.
  explicit CReader(const std::string& str) : m_p(reinterpret_cast<const unsigned char*>(str.data())), m_nLeft(str.size()) {}

  bool U8(uint8_t& n) { return Raw(&n, 1, "byte"); }
  bool U32(uint32_t& n) { return Raw(&n, 4, "u32"); }
  bool I32(int32_t& n) { return Raw(&n, 4, "i32"); }
  bool F64(double& d) { return Raw(&d, 8, "double"); }
  // Both length checks come before the copy, so a false length can neither cause a large
  // allocation nor a read past the body. The limit is tested first: with the default limit of
  // 65536, a length of 70000 is reported as too long even if the body is also too short.
  bool Str(std::string& str, const char* szWhat, uint32_t nMax = kMaxStringLength) {
    uint32_t nLength = 0;
    if (!U32(nLength)) return false;
    if (nLength > nMax) return Fail(std::string(szWhat) + " of " + std::to_string(nLength) + " bytes exceeds the limit of " + std::to_string(nMax));
    if (nLength > m_nLeft) return Fail(std::string(szWhat) + " runs past the end of the message");
    str.assign(reinterpret_cast<const char*>(m_p), nLength);
    m_p += nLength;
    m_nLeft -= nLength;
    return true;
  }
  bool Text(std::string& str, const char* szWhat) {
    if (!Str(str, szWhat)) return false;
    if (!IsValidUtf8(str)) return Fail(std::string(szWhat) + " is not valid UTF-8");
    return true;
  }
  // Reads a count and accepts the limit itself. Whether the body really holds that many items
  // shows only when the caller reads them.
  bool Count(uint32_t& n, uint32_t nMax, const char* szWhat) {
    if (!U32(n)) return false;
    if (n > nMax) return Fail(std::string(szWhat) + " count " + std::to_string(n) + " exceeds the limit of " + std::to_string(nMax));
    return true;
  }
  /// The body must be used up exactly.
  bool End() {
    // A reader that has already failed must not succeed here, even if no bytes are left. Otherwise
    // leftover bytes are an error, since they mean the two ends disagree about the layout.
    if (!m_bOk) return false;
    if (m_nLeft != 0) return Fail(std::to_string(m_nLeft) + " unexpected bytes at the end of the message");
    return true;
  }
  // Returns false so that a caller can record the error and leave in one statement. Errors after
  // the first do not replace its text, which names the real cause.
  bool Fail(const std::string& strError) {
    if (m_bOk) m_strError = strError;
    m_bOk = false;
    return false;
  }
  const std::string& Error() const { return m_strError; }
  size_t Left() const { return m_nLeft; }

 private:
  // A failed read moves nothing and leaves the target as it was: with 3 bytes left, a u32 read
  // fails and those 3 bytes stay unread. The copy goes through memcpy because fields in the body
  // are not aligned.
  bool Raw(void* p, size_t n, const char* szWhat) {
    if (!m_bOk) return false;
    if (m_nLeft < n) return Fail(std::string("message truncated while reading a ") + szWhat);
    std::memcpy(p, m_p, n);
    m_p += n;
    m_nLeft -= n;
    return true;
  }

  // Moves forward in step with m_nLeft, which counts the bytes from here to the end of the body.
  const unsigned char* m_p;
  size_t m_nLeft;
  bool m_bOk = true;
  std::string m_strError;
};

// Completes the frame by writing length, kind and descriptor count into the room the writer left.
// A hello from "abc" has a body of 4 + 4 + 4 + 3 = 15 bytes, so the length field says 15 and the
// frame is 23 bytes long. Both limits are tested before the frame is touched, so a refused message
// leaves it unchanged.
bool Finish(EMessageKind eKind, CWriter& writer, std::vector<std::shared_ptr<CUniqueFd>> fds, COutFrame& frame,
            std::string& strError) {
  std::string& bytes = writer.Bytes();
  size_t nBody = bytes.size() - kFrameHeaderSize;
  if (nBody > kMaxMessageSize) {
    strError = "message of " + std::to_string(nBody) + " bytes exceeds the limit of " + std::to_string(kMaxMessageSize);
    return false;
  }
  if (fds.size() > kMaxFdsPerMessage) {
    strError = std::to_string(fds.size()) + " file descriptors exceed the limit of " + std::to_string(kMaxFdsPerMessage);
    return false;
  }
  uint32_t nLength = static_cast<uint32_t>(nBody);
  uint16_t nKind = static_cast<uint16_t>(eKind);
  // The limit check above keeps the count well inside 16 bits.
  uint16_t nFds = static_cast<uint16_t>(fds.size());
  std::memcpy(bytes.data(), &nLength, 4);
  std::memcpy(bytes.data() + 4, &nKind, 2);
  std::memcpy(bytes.data() + 6, &nFds, 2);
  frame.strBytes = std::move(bytes);
  frame.fds = std::move(fds);
  return true;
}

// Applies the same length limit and UTF-8 rule as CReader::Text, so the sender finds a bad text
// before the receiver has to refuse it. The limit counts bytes, not characters.
bool CheckText(const std::string& str, const char* szWhat, std::string& strError) {
  if (str.size() > kMaxStringLength) {
    strError = std::string(szWhat) + " of " + std::to_string(str.size()) + " bytes exceeds the limit of " + std::to_string(kMaxStringLength);
    return false;
  }
  if (!IsValidUtf8(str)) {
    strError = std::string(szWhat) + " is not valid UTF-8";
    return false;
  }
  return true;
}

// Reads a count and then that many tagged values, the mirror of WriteValues. The caller must size
// used to the frame's descriptor count. On failure, values keeps what was read so far, and
// descriptors already taken are gone from the frame, so the caller should drop both.
bool DecodeValues(CReader& reader, CFrame& frame, std::vector<bool>& used, std::vector<CValue>& values,
                  bool bInList = false) {
  uint32_t nCount = 0;
  if (!reader.Count(nCount, bInList ? kMaxListValues : kMaxValues, bInList ? "list value" : "value")) return false;
  values.clear();
  // Each value takes a byte at least, so the count cannot claim more than the body holds.
  values.reserve(std::min<size_t>(nCount, reader.Left()));
  for (uint32_t i = 0; i < nCount; ++i) {
    uint8_t nTag = 0;
    if (!reader.U8(nTag)) return false;
    // EValueType has a fixed underlying type, so casting an unknown byte is well defined and it
    // ends in the default case.
    switch (static_cast<EValueType>(nTag)) {
      case EValueType::kEmpty:
        values.emplace_back();
        break;
      case EValueType::kInt32: {
        int32_t n = 0;
        if (!reader.I32(n)) return false;
        values.push_back(CValue::Int32(n));
        break;
      }
      case EValueType::kUInt32: {
        uint32_t n = 0;
        if (!reader.U32(n)) return false;
        values.push_back(CValue::UInt32(n));
        break;
      }
      case EValueType::kBool: {
        uint8_t n = 0;
        if (!reader.U8(n)) return false;
        // Only 0 and 1 are accepted, which gives each boolean a single form on the wire.
        if (n > 1) return reader.Fail("boolean value " + std::to_string(n) + " is neither 0 nor 1");
        values.push_back(CValue::Bool(n == 1));
        break;
      }
      case EValueType::kDouble: {
        double d = 0;
        if (!reader.F64(d)) return false;
        values.push_back(CValue::Double(d));
        break;
      }
      case EValueType::kString: {
        std::string str;
        if (!reader.Text(str, "string")) return false;
        values.push_back(CValue::String(std::move(str)));
        break;
      }
      case EValueType::kHandle: {
        uint32_t n = 0;
        if (!reader.U32(n)) return false;
        values.push_back(CValue::Handle(n));
        break;
      }
      case EValueType::kStringArray: {
        uint32_t nElements = 0;
        if (!reader.Count(nElements, kMaxArrayLength, "string array")) return false;
        // Grows only as elements are read, so a large count in a short body fails at the first
        // missing element without reserving room for the rest.
        std::vector<std::string> strs;
        for (uint32_t k = 0; k < nElements; ++k) {
          std::string str;
          if (!reader.Text(str, "array element")) return false;
          strs.push_back(std::move(str));
        }
        values.push_back(CValue::StringArray(std::move(strs)));
        break;
      }
      case EValueType::kValueList: {
        // Keeps the recursion to one level, however the body is built.
        if (bInList) return reader.Fail("a value list inside a value list");
        std::vector<CValue> list;
        // The list shares the reader and the used flags with the outer values, so a descriptor
        // taken outside the list cannot be taken again inside it.
        if (!DecodeValues(reader, frame, used, list, true)) return false;
        values.push_back(CValue::List(std::move(list)));
        break;
      }
      case EValueType::kFd: {
        uint32_t nIndex = 0;
        if (!reader.U32(nIndex)) return false;
        if (nIndex >= frame.fds.size())
          return reader.Fail("descriptor index " + std::to_string(nIndex) + " but the message carries " +
                             std::to_string(frame.fds.size()));
        // Moving a descriptor out leaves its slot in the frame, so the other indexes stay right,
        // but the slot no longer owns anything. The flag is what stops a second value from taking
        // it.
        if (used[nIndex]) return reader.Fail("descriptor " + std::to_string(nIndex) + " is used twice");
        used[nIndex] = true;
        values.push_back(CValue::Fd(std::move(frame.fds[nIndex])));
        break;
      }
      case EValueType::kBytes: {
        std::string str;
        // Uses Str and not Text because raw bytes need not be UTF-8, and allows up to the message
        // size where a text stops at kMaxStringLength.
        if (!reader.Str(str, "byte string", kMaxMessageSize)) return false;
        values.push_back(CValue::Bytes(std::move(str)));
        break;
      }
      default:
        return reader.Fail("unknown value tag " + std::to_string(nTag));
    }
  }
  return true;
}

// Writes a count and then each value as a tag and its payload, in the form DecodeValues reads. On
// failure the writer holds half a body and fds may have grown; the callers return at once and drop
// both.
bool WriteValues(const std::vector<CValue>& values, CWriter& writer, std::vector<std::shared_ptr<CUniqueFd>>& fds,
                 std::string& strError, bool bInList = false) {
  uint32_t nMax = bInList ? kMaxListValues : kMaxValues;
  if (values.size() > nMax) {
    strError = std::to_string(values.size()) + " values exceed the limit of " + std::to_string(nMax);
    return false;
  }
  writer.U32(static_cast<uint32_t>(values.size()));
  for (const CValue& value : values) {
    // The tag is the index of the alternative in CValue's variant, so the order of Storage's types
    // must match the numbers of EValueType.
    writer.U8(static_cast<uint8_t>(value.Type()));
    // A new value type needs a case here as well as in DecodeValues; without one, its tag would go
    // out with no payload.
    switch (value.Type()) {
      case EValueType::kEmpty:
        break;
      case EValueType::kInt32:
        writer.I32(value.AsInt32());
        break;
      case EValueType::kUInt32:
        writer.U32(value.AsUInt32());
        break;
      case EValueType::kBool:
        writer.U8(value.AsBool() ? 1 : 0);
        break;
      case EValueType::kDouble:
        writer.F64(value.AsDouble());
        break;
      case EValueType::kString:
        if (!CheckText(value.AsString(), "string", strError)) return false;
        writer.Str(value.AsString());
        break;
      case EValueType::kHandle:
        writer.U32(value.AsHandle());
        break;
      case EValueType::kStringArray: {
        const std::vector<std::string>& strs = value.AsStringArray();
        if (strs.size() > kMaxArrayLength) {
          strError = "string array of " + std::to_string(strs.size()) + " elements exceeds the limit of " +
                     std::to_string(kMaxArrayLength);
          return false;
        }
        writer.U32(static_cast<uint32_t>(strs.size()));
        for (const std::string& str : strs) {
          if (!CheckText(str, "array element", strError)) return false;
          writer.Str(str);
        }
        break;
      }
      case EValueType::kValueList:
        if (bInList) {
          strError = "a value list inside a value list";
          return false;
        }
        if (!WriteValues(value.AsList(), writer, fds, strError, true)) return false;
        break;
      case EValueType::kFd:
        // The index is the list's size before the push: the first descriptor gets 0, the next 1,
        // and those inside a list continue the same numbering. Finish checks the total against the
        // limit.
        writer.U32(static_cast<uint32_t>(fds.size()));
        fds.push_back(value.FdHolder());
        break;
      case EValueType::kBytes:
        // Finish limits the whole body as well, but testing here avoids copying a huge string
        // first and keeps its size within the u32 length.
        if (value.AsBytes().size() > kMaxMessageSize) {
          strError = "byte string exceeds the message size limit";
          return false;
        }
        writer.Str(value.AsBytes());
        break;
    }
  }
  return true;
}

// Records a mismatch in the reader, so the decoders can chain this check with their reads and
// report either failure the same way.
bool ExpectKind(const CFrame& frame, EMessageKind eKind, CReader& reader) {
  if (frame.eKind != eKind) return reader.Fail("unexpected message kind " + std::to_string(static_cast<int>(frame.eKind)));
  return true;
}

// Only for use after the reader has failed, as it copies the reader's error text. Faults a decoder
// finds by itself set strError directly.
bool DecodeFailed(CReader& reader, std::string& strError) {
  strError = reader.Error();
  return false;
}

}  // namespace

// Widening keeps the sign of each type: Int32(-1) gives -1, while UInt32(4294967295) gives
// 4294967295. Handles are not numbers here, and n is left alone when the result is false.
bool CValue::GetInteger(int64_t& n) const {
  if (Type() == EValueType::kInt32) {
    n = AsInt32();
    return true;
  }
  if (Type() == EValueType::kUInt32) {
    n = AsUInt32();
    return true;
  }
  return false;
}

// Values of different types are never equal, so Int32(1) differs from UInt32(1). Descriptors and
// lists sit behind shared pointers, and comparing m_value would compare the pointers; they are
// compared by descriptor number and by content instead.
bool CValue::operator==(const CValue& other) const {
  if (Type() != other.Type()) return false;
  if (Type() == EValueType::kFd) return AsFd() == other.AsFd();
  if (Type() == EValueType::kValueList) return AsList() == other.AsList();
  return m_value == other.m_value;
}

const char* ValueTypeName(EValueType eType) {
  switch (eType) {
    case EValueType::kEmpty: return "empty";
    case EValueType::kInt32: return "int32";
    case EValueType::kUInt32: return "uint32";
    case EValueType::kBool: return "bool";
    case EValueType::kDouble: return "double";
    case EValueType::kString: return "string";
    case EValueType::kHandle: return "object";
    case EValueType::kStringArray: return "string array";
    case EValueType::kFd: return "file descriptor";
    case EValueType::kBytes: return "bytes";
    case EValueType::kValueList: return "value list";
  }
  return "unknown";
}

// DecodeEvent uses this to decide whether a status must follow, so a new change event has to be
// added here too.
bool IsChangeEvent(EEventKind eKind) {
  return eKind == EEventKind::kIncomingJobChanged || eKind == EEventKind::kOutgoingJobChanged;
}

// Walks the string one character at a time: the lead byte gives the length and the top bits, and
// each following byte adds six more. E2 82 AC starts with 2, becomes 0x82 and then 0x20AC, which
// is above the minimum for three bytes. An empty string is valid, and so is a zero byte.
bool IsValidUtf8(const std::string& str) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(str.data());
  size_t n = str.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t nLength;
    uint32_t nCode;
    if ((c & 0xE0) == 0xC0) {
      nLength = 2;
      nCode = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      nLength = 3;
      nCode = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      nLength = 4;
      nCode = c & 0x07;
    } else {
      return false;
    }
    // Must come before the loop below, which reads the following bytes without checking the end.
    if (i + nLength > n) return false;
    for (size_t k = 1; k < nLength; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      nCode = (nCode << 6) | (p[i + k] & 0x3F);
    }
    // The smallest code that needs each length, indexed by that length. C0 80 gives 0, below 0x80,
    // and is refused as overlong; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000,
    // past the last code point.
    static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (nCode < kMinimum[nLength] || nCode > 0x10FFFF || (nCode >= 0xD800 && nCode <= 0xDFFF)) return false;
    i += nLength;
  }
  return true;
}

// Needs only the header, so a caller can refuse a frame before making room for its body. The
// length and descriptor count are set even when the result is false; the kind is set only on
// success.
bool ParseFrameHeader(const unsigned char* pHeader, uint32_t& nBodyLength, EMessageKind& eKind, uint16_t& nFdCount,
                      std::string& strError) {
  uint16_t nKind = 0;
  std::memcpy(&nBodyLength, pHeader, 4);
  std::memcpy(&nKind, pHeader + 4, 2);
  std::memcpy(&nFdCount, pHeader + 6, 2);
  // The kinds are numbered with gaps, so they are listed instead of tested as a range. A new kind
  // is refused until it is added here.
  switch (static_cast<EMessageKind>(nKind)) {
    case EMessageKind::kHello:
    case EMessageKind::kHelloReply:
    case EMessageKind::kError:
    case EMessageKind::kRequest:
    case EMessageKind::kReply:
    case EMessageKind::kRelease:
    case EMessageKind::kEvent:
      break;
    default:
      strError = "unknown message kind " + std::to_string(nKind);
      return false;
  }
  if (nBodyLength > kMaxMessageSize) {
    strError = "message of " + std::to_string(nBodyLength) + " bytes exceeds the limit of " + std::to_string(kMaxMessageSize);
    return false;
  }
  if (nFdCount > kMaxFdsPerMessage) {
    strError = "message announces " + std::to_string(nFdCount) + " file descriptors, more than the limit of " +
               std::to_string(kMaxFdsPerMessage);
    return false;
  }
  eKind = static_cast<EMessageKind>(nKind);
  return true;
}

// Magic number and version must stay the first two fields, because DecodeHello reads them before
// it knows whether it understands the rest.
bool EncodeHello(const CHello& hello, COutFrame& frame, std::string& strError) {
  if (!CheckText(hello.strClientName, "client name", strError)) return false;
  CWriter writer;
  writer.U32(hello.nMagic);
  writer.U32(hello.nVersion);
  writer.Str(hello.strClientName);
  return Finish(EMessageKind::kHello, writer, {}, frame, strError);
}

bool EncodeHelloReply(const CHelloReply& reply, COutFrame& frame, std::string& strError) {
  if (!CheckText(reply.strDescription, "description", strError)) return false;
  CWriter writer;
  writer.U32(reply.nVersion);
  writer.I32(reply.hr);
  writer.Str(reply.strDescription);
  return Finish(EMessageKind::kHelloReply, writer, {}, frame, strError);
}

bool EncodeError(const CErrorMessage& error, COutFrame& frame, std::string& strError) {
  if (!CheckText(error.strDescription, "description", strError)) return false;
  CWriter writer;
  writer.I32(error.hr);
  writer.Str(error.strDescription);
  return Finish(EMessageKind::kError, writer, {}, frame, strError);
}

// Compares the whole name with case, so "getjob" does not match.
bool IsAheadMember(const std::string& strMember) {
  for (const char* szMember : kAheadMembers)
    if (strMember == szMember) return true;
  return false;
}

bool EncodeRequest(const CRequest& request, COutFrame& frame, std::string& strError) {
  if (!CheckText(request.strMember, "member name", strError)) return false;
  CWriter writer;
  writer.U32(request.nRequestId);
  writer.U32(request.nHandle);
  if (request.bAhead && request.eKind != EInvokeKind::kGet) {
    strError = "only a read can be sent ahead";
    return false;
  }
  // Reading ahead has no field of its own: its number takes the place of the kind, so the byte is
  // 1 for a read, 2 for a write and 3 for a read sent ahead.
  writer.U8(request.bAhead ? kInvokeAhead : static_cast<uint8_t>(request.eKind));
  writer.Str(request.strMember);
  std::vector<std::shared_ptr<CUniqueFd>> fds;
  if (!WriteValues(request.args, writer, fds, strError)) return false;
  return Finish(EMessageKind::kRequest, writer, std::move(fds), frame, strError);
}

// The layout does not depend on hr: a failed call's reply still carries a value count, which is 0
// when it has no values.
bool EncodeReply(const CReply& reply, COutFrame& frame, std::string& strError) {
  if (!CheckText(reply.strDescription, "description", strError)) return false;
  CWriter writer;
  writer.U32(reply.nRequestId);
  writer.I32(reply.hr);
  writer.Str(reply.strDescription);
  std::vector<std::shared_ptr<CUniqueFd>> fds;
  if (!WriteValues(reply.values, writer, fds, strError)) return false;
  return Finish(EMessageKind::kReply, writer, std::move(fds), frame, strError);
}

bool EncodeRelease(const CRelease& release, COutFrame& frame, std::string& strError) {
  // A longer list is refused, not split, so the caller must divide it: 2500 handles take three
  // messages.
  if (release.handles.size() > kMaxReleasePerMessage) {
    strError = "release of " + std::to_string(release.handles.size()) + " handles exceeds the limit of " +
               std::to_string(kMaxReleasePerMessage);
    return false;
  }
  CWriter writer;
  writer.U32(static_cast<uint32_t>(release.handles.size()));
  for (uint32_t nHandle : release.handles) writer.U32(nHandle);
  return Finish(EMessageKind::kRelease, writer, {}, frame, strError);
}

// The status fields are written only when bHasStatus is set. An event without them ends after the
// flag: for job ID "42" the body is 4 + 6 + 1 = 11 bytes. The extended status must be valid text
// even when it is not written.
bool EncodeEvent(const CEvent& event, COutFrame& frame, std::string& strError) {
  if (!CheckText(event.strJobId, "job ID", strError) || !CheckText(event.strExtendedStatus, "extended status", strError))
    return false;
  CWriter writer;
  writer.U32(static_cast<uint32_t>(event.eKind));
  writer.Str(event.strJobId);
  writer.U8(event.bHasStatus ? 1 : 0);
  if (event.bHasStatus) {
    writer.I32(event.nStatus);
    writer.I32(event.nExtendedStatusCode);
    writer.Str(event.strExtendedStatus);
    writer.I32(event.nCurrentPage);
  }
  return Finish(EMessageKind::kEvent, writer, {}, frame, strError);
}

bool DecodeHello(CFrame& frame, CHello& hello, std::string& strError) {
  CReader reader(frame.strBody);
  if (!ExpectKind(frame, EMessageKind::kHello, reader) || !reader.U32(hello.nMagic)) return DecodeFailed(reader, strError);
  if (hello.nMagic != kProtocolMagic) {
    strError = "not a fax service client (bad magic number)";
    return false;
  }
  // A hello of another version may carry a different layout after the version,
  // so the rest is read only when the versions agree.
  if (!reader.U32(hello.nVersion)) return DecodeFailed(reader, strError);
  // True here means only that the version was read. The client name has not been filled in, so the
  // caller must compare nVersion before using it.
  if (hello.nVersion != kProtocolVersion) return true;
  if (!reader.Text(hello.strClientName, "client name") || !reader.End()) return DecodeFailed(reader, strError);
  return true;
}

bool DecodeHelloReply(CFrame& frame, CHelloReply& reply, std::string& strError) {
  CReader reader(frame.strBody);
  // The operands run from left to right and stop at the first failure, so their order is the order
  // of the fields on the wire.
  if (!ExpectKind(frame, EMessageKind::kHelloReply, reader) || !reader.U32(reply.nVersion) || !reader.I32(reply.hr) ||
      !reader.Text(reply.strDescription, "description") || !reader.End())
    return DecodeFailed(reader, strError);
  return true;
}

bool DecodeError(CFrame& frame, CErrorMessage& error, std::string& strError) {
  CReader reader(frame.strBody);
  if (!ExpectKind(frame, EMessageKind::kError, reader) || !reader.I32(error.hr) ||
      !reader.Text(error.strDescription, "description") || !reader.End())
    return DecodeFailed(reader, strError);
  return true;
}

bool DecodeRequest(CFrame& frame, CRequest& request, std::string& strError) {
  CReader reader(frame.strBody);
  uint8_t nKind = 0;
  if (!ExpectKind(frame, EMessageKind::kRequest, reader) || !reader.U32(request.nRequestId) ||
      !reader.U32(request.nHandle) || !reader.U8(nKind))
    return DecodeFailed(reader, strError);
  // Undoes the encoder's substitution: a byte of 3 becomes bAhead with kGet, so the check below
  // has only the two real kinds to accept.
  request.bAhead = nKind == kInvokeAhead;
  if (request.bAhead) nKind = static_cast<uint8_t>(EInvokeKind::kGet);
  if (nKind != static_cast<uint8_t>(EInvokeKind::kGet) && nKind != static_cast<uint8_t>(EInvokeKind::kPut)) {
    strError = "unknown invoke kind " + std::to_string(nKind);
    return false;
  }
  request.eKind = static_cast<EInvokeKind>(nKind);
  std::vector<bool> used(frame.fds.size(), false);
  if (!reader.Text(request.strMember, "member name") || !DecodeValues(reader, frame, used, request.args) || !reader.End())
    return DecodeFailed(reader, strError);
  // A descriptor that no value refers to is refused: if two arrive and the values name only index
  // 0, the error is about descriptor 1.
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) {
      strError = "file descriptor " + std::to_string(i) + " is not used by any value";
      return false;
    }
  }
  return true;
}

// True means the reply was well formed, not that the call succeeded; hr is passed on for the
// caller to judge.
bool DecodeReply(CFrame& frame, CReply& reply, std::string& strError) {
  CReader reader(frame.strBody);
  std::vector<bool> used(frame.fds.size(), false);
  if (!ExpectKind(frame, EMessageKind::kReply, reader) || !reader.U32(reply.nRequestId) || !reader.I32(reply.hr) ||
      !reader.Text(reply.strDescription, "description") || !DecodeValues(reader, frame, used, reply.values) ||
      !reader.End())
    return DecodeFailed(reader, strError);
  return true;
}

// Handles are passed on as they come, so zeros and duplicates are left to the caller. If a read
// fails midway, the list holds the handles read up to then.
bool DecodeRelease(CFrame& frame, CRelease& release, std::string& strError) {
  CReader reader(frame.strBody);
  uint32_t nCount = 0;
  if (!ExpectKind(frame, EMessageKind::kRelease, reader) || !reader.Count(nCount, kMaxReleasePerMessage, "release"))
    return DecodeFailed(reader, strError);
  release.handles.clear();
  for (uint32_t i = 0; i < nCount; ++i) {
    uint32_t nHandle = 0;
    if (!reader.U32(nHandle)) return DecodeFailed(reader, strError);
    release.handles.push_back(nHandle);
  }
  if (!reader.End()) return DecodeFailed(reader, strError);
  return true;
}

bool DecodeEvent(CFrame& frame, CEvent& event, std::string& strError) {
  CReader reader(frame.strBody);
  uint32_t nKind = 0;
  uint8_t nHasStatus = 0;
  if (!ExpectKind(frame, EMessageKind::kEvent, reader) || !reader.U32(nKind)) return DecodeFailed(reader, strError);
  // Tested before the cast, so eKind only ever receives a named event. The bounds follow
  // EEventKind and must move with it.
  if (nKind < 1 || nKind > 6) {
    strError = "unknown event kind " + std::to_string(nKind);
    return false;
  }
  event.eKind = static_cast<EEventKind>(nKind);
  if (!reader.Text(event.strJobId, "job ID") || !reader.U8(nHasStatus)) return DecodeFailed(reader, strError);
  if (nHasStatus > 1) {
    strError = "status flag " + std::to_string(nHasStatus) + " is neither 0 nor 1";
    return false;
  }
  event.bHasStatus = nHasStatus == 1;
  // The flag must agree with the kind: a kIncomingJobChanged without a status is refused, and so
  // is a kIncomingJobAdded with one. For an event without a status, the status fields keep the
  // values the caller's struct had.
  if (event.bHasStatus != IsChangeEvent(event.eKind)) {
    strError = event.bHasStatus ? "a status comes with an event that has none" : "a change event lacks its status";
    return false;
  }
  if (event.bHasStatus && (!reader.I32(event.nStatus) || !reader.I32(event.nExtendedStatusCode) ||
                           !reader.Text(event.strExtendedStatus, "extended status") || !reader.I32(event.nCurrentPage)))
    return DecodeFailed(reader, strError);
  if (!reader.End()) return DecodeFailed(reader, strError);
  return true;
}

}  // namespace service_protocol
