#include "hostile_service.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "listed_members.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/com/objbase.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/remote_connection.h"

using namespace service_protocol;

namespace {

// The properties of the archived messages, which a snapshot names.
const char* const kSnapshotNames[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_outgoing_message.def"
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_incoming_message.def"
    "Recipient", "Sender", "Nonsense",
};

// What a service answers with when a call fails, and a few it never should.
const int32_t kCodes[] = {
    0, 1, 2, static_cast<int32_t>(0x80070057u), kHrServerUnavailable, kHrCallFailed, kHrMemberNotFound,
    kHrTypeMismatch, kHrPointer, static_cast<int32_t>(0x80070103u), static_cast<int32_t>(0x8007000Du),
    static_cast<int32_t>(0x80041B59u), static_cast<int32_t>(0x80004005u), INT32_MIN, -1,
};

// Every choice of a fault reads 0 as "no": an input of zeros is a service
// that answers every call as it should, and the fuzzer's changes add faults.
bool Rarely(FuzzedDataProvider& in, int nOneIn) { return in.ConsumeIntegralInRange<int>(1, nOneIn) == nOneIn; }

// What a member answers when all is well, by the type of its list's row.
enum class EAnswer { kNone, kText, kNumber, kBool, kDate, kObject };
EAnswer AnswerOf(const CListedMember& member) {
  switch (member.eForm) {
    case EListedForm::kObject: return EAnswer::kObject;
    case EListedForm::kMethod: return EAnswer::kNone;
    default: break;
  }
  const std::string strType = member.szType;
  if (strType == "BSTR") return EAnswer::kText;
  if (strType == "VARIANT_BOOL") return EAnswer::kBool;
  if (strType == "DATE") return EAnswer::kDate;
  return EAnswer::kNumber;
}
const std::map<std::string, EAnswer>& MemberAnswers() {
  static const std::map<std::string, EAnswer> answers = [] {
    // The first row of a name decides, as the lists are walked.
    std::map<std::string, EAnswer> built;
    for (const CListedMember& member : kListedMembers)
      if (member.eForm != EListedForm::kServiceOnly) built.emplace(member.szName, AnswerOf(member));
    built.emplace("MessageOf", EAnswer::kObject);
    built.emplace("CreateDocument", EAnswer::kObject);
    built.emplace("ItemById", EAnswer::kObject);
    return built;
  }();
  return answers;
}

// Text a service could send: ASCII, digits of IDs, and some wider characters.
std::string Text(FuzzedDataProvider& in, size_t nMax) {
  static const char* const kPieces[] = {"a", "Z", "0", "7", "f", "201ca8d1446cef0", " ", "%s", "\xc3\xa9",
                                        "\xe2\x82\xac", "\xf0\x9f\x93\xa0", "\r\n", ":", "-", "|"};
  std::string str;
  size_t nPieces = in.ConsumeIntegralInRange<size_t>(0, nMax);
  for (size_t i = 0; i < nPieces && in.remaining_bytes() > 0; ++i)
    str += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
  return str;
}

CValue Scalar(FuzzedDataProvider& in, uint32_t& nNextHandle) {
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: return CValue();
    case 1: return CValue::Int32(in.ConsumeIntegral<int32_t>());
    case 2: return CValue::Int32(in.ConsumeIntegralInRange<int32_t>(-2, 40));
    case 3: return CValue::UInt32(in.ConsumeIntegral<uint32_t>());
    case 4: return CValue::Bool(in.ConsumeBool());
    case 5: {
      static const double kDates[] = {0.0, -1.0, 46000.5, -657435.0, 2958465.99999, 1e300, -1e300,
                                      __builtin_nan(""), __builtin_inf(), -__builtin_inf(), 1e-300};
      return in.ConsumeBool() ? CValue::Double(kDates[in.ConsumeIntegralInRange<size_t>(0, std::size(kDates) - 1)])
                              : CValue::Double(in.ConsumeFloatingPoint<double>());
    }
    case 6:
    case 7: return CValue::String(Text(in, 8));
    case 8: return CValue::Handle(in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>() : nNextHandle++);
    case 9: {
      std::vector<std::string> strs;
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) strs.push_back(Text(in, 3));
      return CValue::StringArray(strs);
    }
    case 10: return CValue::Bytes(in.ConsumeRandomLengthString(16));
    default: {
      int fd = memfd_create("reply", MFD_CLOEXEC);
      return fd >= 0 ? CValue::Fd(CUniqueFd(fd)) : CValue();
    }
  }
}

// Snapshots as Prefetch and GetMessage give them: names, and values that
// fill them (or do not) one snapshot after the other.
void Snapshots(FuzzedDataProvider& in, uint32_t& nNextHandle, bool bBatch, std::vector<CValue>& values) {
  std::vector<std::string> names;
  for (int n = in.ConsumeIntegralInRange<int>(0, 5); n > 0; --n)
    names.push_back(kSnapshotNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kSnapshotNames) - 1)]);
  if (!Rarely(in, 8)) names.insert(names.begin() + in.ConsumeIntegralInRange<size_t>(0, names.size()), "Id");
  size_t nSnapshots = bBatch ? in.ConsumeIntegralInRange<size_t>(0, 4) : 1;
  std::vector<CValue> list;
  for (size_t i = 0; i < nSnapshots * names.size() + (Rarely(in, 8) ? 1 : 0); ++i) {
    const std::string& strName = names.empty() ? "" : names[i % names.size()];
    list.push_back(strName == "Id" && !Rarely(in, 8) ? CValue::String(Text(in, 3)) : Scalar(in, nNextHandle));
  }
  // Now and then the names are missing, and the values stand where they were.
  if (!Rarely(in, 8)) values.push_back(CValue::StringArray(names));
  values.push_back(CValue::List(std::move(list)));
}

std::vector<CValue> ReplyValues(FuzzedDataProvider& in, const std::string& strMember, const CRequest& request,
                                uint32_t& nNextHandle);

// The replies of a Batch: per call its code, description, count and values.
CValue BatchReplies(FuzzedDataProvider& in, const CRequest& request, uint32_t& nNextHandle) {
  // Each call is target, kind, member, count, and its arguments.
  std::vector<std::string> members;
  if (!request.args.empty() && request.args[0].Type() == EValueType::kValueList) {
    const std::vector<CValue>& calls = request.args[0].AsList();
    for (size_t nAt = 0; nAt + 3 < calls.size();) {
      int64_t nArgs = 0;
      if (calls[nAt + 2].Type() != EValueType::kString || !calls[nAt + 3].GetInteger(nArgs) || nArgs < 0) break;
      members.push_back(calls[nAt + 2].AsString());
      nAt += 4 + static_cast<size_t>(nArgs);
    }
  }
  // Replies for fewer calls than asked, or for more.
  if (Rarely(in, 8)) members.resize(in.ConsumeIntegralInRange<size_t>(0, members.size() + 2));
  std::vector<CValue> out;
  for (const std::string& strMember : members) {
    bool bFail = Rarely(in, 16);
    out.push_back(Rarely(in, 16) ? Scalar(in, nNextHandle) : CValue::Int32(bFail ? kHrTypeMismatch : 0));
    out.push_back(CValue::String(bFail ? Text(in, 4) : std::string()));
    std::vector<CValue> values = ReplyValues(in, strMember, CRequest(), nNextHandle);
    out.push_back(CValue::Int32(Rarely(in, 16) ? in.ConsumeIntegral<int32_t>() : static_cast<int32_t>(values.size())));
    for (CValue& value : values)
      if (value.Type() != EValueType::kValueList) out.push_back(std::move(value));
  }
  return CValue::List(std::move(out));
}

// The values a reply carries: mostly the member's own answer, sometimes any.
std::vector<CValue> ReplyValues(FuzzedDataProvider& in, const std::string& strMember, const CRequest& request,
                                uint32_t& nNextHandle) {
  std::vector<CValue> values;
  int nShape = in.ConsumeIntegralInRange<int>(0, 7);
  if (nShape == 7) {
    for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) values.push_back(Scalar(in, nNextHandle));
    return values;
  }
  if (nShape == 6) {
    values.push_back(Scalar(in, nNextHandle));
    return values;
  }
  auto it = MemberAnswers().find(strMember);
  EAnswer eAnswer = it != MemberAnswers().end() ? it->second : EAnswer::kNumber;
  if (strMember == "Prefetch") {
    values.push_back(Rarely(in, 8) ? Scalar(in, nNextHandle) : CValue::Bool(in.ConsumeBool()));
    Snapshots(in, nNextHandle, true, values);
  } else if (strMember == "Batch") {
    values.push_back(BatchReplies(in, request, nNextHandle));
  } else if (strMember == "ConnectedSubmit") {
    std::vector<std::string> ids(1, "201ca8d1446cef0");
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) ids.push_back(Text(in, 3));
    values.push_back(CValue::StringArray(ids));
  } else if (eAnswer == EAnswer::kObject || nShape == 5) {
    // An object, perhaps with its snapshot.
    values.push_back(Rarely(in, 10) ? CValue::Handle(0) : CValue::Handle(nNextHandle++));
    if (strMember == "GetMessage" ? !Rarely(in, 4) : Rarely(in, 4)) Snapshots(in, nNextHandle, false, values);
  } else if (eAnswer == EAnswer::kText) {
    values.push_back(CValue::String(Text(in, 6)));
  } else if (eAnswer == EAnswer::kBool) {
    values.push_back(CValue::Bool(in.ConsumeBool()));
  } else if (eAnswer == EAnswer::kDate) {
    values.push_back(CValue::Double(46000.5 + in.ConsumeIntegralInRange<int>(0, 1000)));
  } else if (eAnswer == EAnswer::kNumber) {
    values.push_back(CValue::Int32(in.ConsumeIntegralInRange<int32_t>(0, 40)));
  }
  return values;
}

}  // namespace

CHostileService::~CHostileService() {
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bStop = true;
    }
    uint64_t nOne = 1;
    if (write(m_wake.Get(), &nOne, sizeof nOne) < 0) std::abort();
    m_thread.join();
  }
  if (!m_strSocket.empty()) unlink(m_strSocket.c_str());
}

bool CHostileService::Start(const std::string& strBase, const std::string& strName, std::string& strError) {
  std::string strTemplate = strBase + "/" + strName + "-XXXXXX";
  if (mkdtemp(strTemplate.data()) == nullptr) {
    strError = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  m_strDirectory = strTemplate;
  m_strSocket = m_strDirectory + "/faxsvc.sock";
  m_listen = CUniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (m_strSocket.size() >= sizeof address.sun_path) {
    strError = "socket path too long";
    return false;
  }
  std::memcpy(address.sun_path, m_strSocket.data(), m_strSocket.size());
  if (!m_listen.IsValid() || bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listen.Get(), 16) != 0) {
    strError = std::string("cannot listen: ") + std::strerror(errno);
    return false;
  }
  m_wake = CUniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void CHostileService::BeginInput(const uint8_t* pData, size_t nSize) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_input.assign(pData, pData + nSize);
  m_pInput = std::make_unique<FuzzedDataProvider>(m_input.data(), m_input.size());
  m_bEndInput = false;
}

void CHostileService::EndInput() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_bEndInput = true;
  uint64_t nOne = 1;
  if (write(m_wake.Get(), &nOne, sizeof nOne) < 0) std::abort();
  m_ended.wait(lock, [this] { return m_pInput == nullptr; });
}

void CHostileService::Serve() {
  for (;;) {
    std::vector<pollfd> entries = {{m_wake.Get(), POLLIN, 0}, {m_listen.Get(), POLLIN, 0}};
    for (const CClient& client : m_clients)
      entries.push_back({client.pConnection->Fd(),
                         static_cast<short>(POLLIN | (client.pConnection->HasOutput() ? POLLOUT : 0)), 0});
    int nReady = poll(entries.data(), entries.size(), m_bActWhileIdle && !m_clients.empty() ? 2 : -1);
    if (nReady < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    if (nReady == 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_pInput == nullptr) continue;
      for (CClient& client : m_clients)
        if (client.bHello) ActWhileIdle(client);
      std::erase_if(m_clients, [](const CClient& client) { return client.bClose; });
      continue;
    }
    if (entries[0].revents != 0) {
      uint64_t nValue;
      if (read(m_wake.Get(), &nValue, sizeof nValue) < 0 && errno != EAGAIN) std::abort();
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bStop) {
        m_clients.clear();
        return;
      }
      if (m_bEndInput) {
        m_clients.clear();
        m_pInput.reset();
        m_bEndInput = false;
        m_ended.notify_all();
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Between inputs nobody calls; a client left over goes.
    if (m_pInput == nullptr) {
      m_clients.clear();
      continue;
    }
    std::vector<bool> keep(m_clients.size(), true);
    for (size_t i = 0; i < m_clients.size(); ++i) {
      short nEvents = entries[i + 2].revents;
      if (nEvents == 0) continue;
      CClient& client = m_clients[i];
      if (nEvents & POLLOUT) client.pConnection->Write();
      if (nEvents & (POLLIN | POLLHUP | POLLERR)) keep[i] = Take(client);
      if (client.bClose) keep[i] = false;
    }
    for (size_t i = m_clients.size(); i > 0; --i)
      if (!keep[i - 1]) m_clients.erase(m_clients.begin() + static_cast<ptrdiff_t>(i - 1));
    if (entries[1].revents != 0) Accept();
  }
}

void CHostileService::Accept() {
  for (;;) {
    CUniqueFd socket(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.IsValid()) return;
    CClient client;
    client.pConnection = std::make_unique<CConnection>(std::move(socket));
    m_clients.push_back(std::move(client));
  }
}

bool CHostileService::Take(CClient& client) {
  CConnection::EIo io = client.pConnection->Read();
  CFrame frame;
  while (!client.bClose && client.pConnection->NextFrame(frame)) {
    if (!client.bHello) {
      AnswerHello(client);
    } else if (frame.eKind == EMessageKind::kRequest) {
      AnswerRequest(client, frame);
    }
    // Releases get no answer.
  }
  if (client.pConnection->HasFailed() || io != CConnection::EIo::kOk) return false;
  // What the socket does not take now goes when it polls writable; a
  // connection to close goes once its output is out, or at once.
  while (client.pConnection->HasOutput()) {
    if (client.pConnection->Write() != CConnection::EIo::kOk) return false;
    pollfd entry{client.pConnection->Fd(), POLLOUT, 0};
    if (!client.bClose) break;
    if (poll(&entry, 1, 100) <= 0) break;
  }
  return !client.bClose;
}

void CHostileService::AnswerHello(CClient& client) {
  FuzzedDataProvider& in = *m_pInput;
  client.bHello = true;
  COutFrame out;
  std::string strError;
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 1: {
      CHelloReply reply;
      reply.hr = kCodes[in.ConsumeIntegralInRange<size_t>(0, std::size(kCodes) - 1)];
      reply.strDescription = Text(in, 4);
      if (EncodeHelloReply(reply, out, strError)) client.pConnection->Queue(std::move(out));
      return;
    }
    case 2: {
      CErrorMessage error;
      error.hr = kHrInvalidArg;
      error.strDescription = Text(in, 4);
      if (EncodeError(error, out, strError)) client.pConnection->Queue(std::move(out));
      client.bClose = true;
      return;
    }
    case 3: QueueJunkFrame(client); return;
    case 4: PushEvents(client); break;
    case 5: client.bClose = true; return;
    default: break;
  }
  CHelloReply reply;
  if (EncodeHelloReply(reply, out, strError)) client.pConnection->Queue(std::move(out));
}

void CHostileService::AnswerRequest(CClient& client, CFrame& frame) {
  FuzzedDataProvider& in = *m_pInput;
  CRequest request;
  std::string strError;
  if (!DecodeRequest(frame, request, strError)) std::abort();  // the client sends only what decodes
  if (Rarely(in, 6)) PushEvents(client);
  switch (in.ConsumeIntegralInRange<int>(0, 40)) {
    case 40: client.bClose = true; return;
    case 39: QueueJunkFrame(client); return;
    case 38: {
      std::string strBytes = in.ConsumeRandomLengthString(64);
      COutFrame out;
      out.strBytes = strBytes;
      client.pConnection->Queue(std::move(out));
      client.bClose = true;
      return;
    }
    default: break;
  }
  CReply reply;
  reply.nRequestId = Rarely(in, 30) ? in.ConsumeIntegral<uint32_t>() : request.nRequestId;
  reply.hr = Rarely(in, 6) ? kCodes[in.ConsumeIntegralInRange<size_t>(0, std::size(kCodes) - 1)] : 0;
  if (reply.hr < 0 || Rarely(in, 8)) reply.strDescription = Text(in, 6);
  if (reply.hr >= 0 || Rarely(in, 4)) reply.values = ReplyValues(in, request.strMember, request, client.nNextHandle);
  COutFrame out;
  if (!EncodeReply(reply, out, strError)) {
    reply.values.clear();
    if (!EncodeReply(reply, out, strError)) std::abort();
  }
  client.pConnection->Queue(std::move(out));
  if (Rarely(in, 8)) PushEvents(client);
  // A count of millions would otherwise be called item by item.
  if (m_bActWhileIdle && in.remaining_bytes() == 0) client.bClose = true;
}

void CHostileService::PushEvents(CClient& client) {
  FuzzedDataProvider& in = *m_pInput;
  for (int n = in.ConsumeIntegralInRange<int>(1, 3); n > 0; --n) {
    CEvent event;
    event.eKind = static_cast<EEventKind>(in.ConsumeIntegralInRange<uint32_t>(1, 6));
    event.strJobId = Text(in, 3);
    event.bHasStatus = IsChangeEvent(event.eKind);
    if (event.bHasStatus) {
      event.nStatus = in.ConsumeIntegral<int32_t>();
      event.nExtendedStatusCode = in.ConsumeIntegral<int32_t>();
      event.strExtendedStatus = Text(in, 3);
      event.nCurrentPage = in.ConsumeIntegral<int32_t>();
    }
    COutFrame out;
    std::string strError;
    if (EncodeEvent(event, out, strError)) client.pConnection->Queue(std::move(out));
  }
}

void CHostileService::ActWhileIdle(CClient& client) {
  FuzzedDataProvider& in = *m_pInput;
  if (in.remaining_bytes() == 0 || Rarely(in, 8)) {
    client.bClose = true;
    return;
  }
  PushEvents(client);
  client.pConnection->Write();
}

void CHostileService::QueueJunkFrame(CClient& client) {
  FuzzedDataProvider& in = *m_pInput;
  static const uint16_t kKinds[] = {1, 2, 3, 100, 101, 102, 200, 0, 999};
  uint16_t nKind = kKinds[in.ConsumeIntegralInRange<size_t>(0, std::size(kKinds) - 1)];
  std::string strBody = in.ConsumeRandomLengthString(128);
  COutFrame out;
  uint32_t nLength = static_cast<uint32_t>(strBody.size());
  for (int i = 0; i < 4; ++i) out.strBytes += static_cast<char>((nLength >> (8 * i)) & 0xff);
  out.strBytes += static_cast<char>(nKind & 0xff);
  out.strBytes += static_cast<char>(nKind >> 8);
  out.strBytes += std::string(2, '\0');
  out.strBytes += strBody;
  client.pConnection->Queue(std::move(out));
}

CHostileService& LocalHostileService(const char* szName, bool bActWhileIdle) {
  static CHostileService* s_pService = nullptr;
  if (s_pService != nullptr) return *s_pService;
  // zentar reads and writes texts in the environment's character set.
  setenv("LC_ALL", "C.UTF-8", 1);
  auto* pService = new CHostileService;
  pService->SetActWhileIdle(bActWhileIdle);
  std::string strError;
  if (!pService->Start(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp", szName, strError)) {
    std::fprintf(stderr, "%s: %s\n", szName, strError.c_str());
    std::abort();
  }
  std::ofstream(pService->Directory() + "/body.tif", std::ios::binary) << "II*";
  setenv("ZENTAR_FAX_SERVICE", pService->SocketPath().c_str(), 1);
  FaxComExSetServiceBinary(pService->Directory() + "/no-faxsvc");
  if (FAILED(CoInitialize(nullptr)) || FaxComExRegisterClasses() != S_OK) std::abort();
  s_pService = pService;
  std::atexit([] {
    std::string strDirectory = s_pService->Directory();
    delete s_pService;
    std::filesystem::remove_all(strDirectory);
  });
  return *pService;
}
