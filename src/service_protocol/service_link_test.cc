#include "service_protocol/service_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "service_protocol/connection.h"
#include "service_protocol/fax_codes.h"

namespace service_protocol {
namespace {

constexpr uint32_t kSentItems = 19;
constexpr uint32_t kOutbox = 17;
constexpr int32_t kHrJobFound = 1;

// What the service sends once the client has sent a number of requests: a
// reply carrying the ID of one of them (by its place among the requests),
// or an event.
struct CAnswer {
  bool bEvent = false;
  size_t nIdOf = 0;
  int32_t hr = 0;
};
struct CStep {
  size_t nAfterRequests;
  std::vector<CAnswer> answers;
};

// A service on a socket of its own that answers one client from a script,
// then keeps the connection open until the client closes it.
class CScriptedService {
 public:
  CScriptedService(std::vector<CStep> steps) : m_steps(std::move(steps)) {
    m_strSocket = m_dir.File("faxsvc.sock");
    m_listen = CUniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_strSocket.data(), m_strSocket.size());
    EXPECT_EQ(0, bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    EXPECT_EQ(0, listen(m_listen.Get(), 1));
    m_stop = CUniqueFd(eventfd(0, EFD_CLOEXEC));
    m_thread = std::thread([this] { Serve(); });
  }
  ~CScriptedService() { Stop(); }
  const std::string& SocketPath() const { return m_strSocket; }
  /// Ends the service; then the requests the client sent, as the service read them.
  const std::vector<CRequest>& Stop() {
    if (m_thread.joinable()) {
      uint64_t nOne = 1;
      EXPECT_EQ(static_cast<ssize_t>(sizeof nOne), write(m_stop.Get(), &nOne, sizeof nOne));
      m_thread.join();
    }
    return m_requests;
  }

 private:
  void Serve() {
    pollfd entries[2] = {{m_stop.Get(), POLLIN, 0}, {m_listen.Get(), POLLIN, 0}};
    if (poll(entries, 2, -1) <= 0 || entries[0].revents != 0) return;
    CConnection connection(CUniqueFd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)));
    bool bHello = false;
    size_t nStep = 0;
    for (;;) {
      CFrame frame;
      while (connection.NextFrame(frame)) {
        std::string strError;
        if (!bHello) {
          bHello = true;
          COutFrame out;
          EXPECT_TRUE(EncodeHelloReply(CHelloReply(), out, strError)) << strError;
          connection.Queue(std::move(out));
        } else if (frame.eKind == EMessageKind::kRequest) {
          CRequest request;
          EXPECT_TRUE(DecodeRequest(frame, request, strError)) << strError;
          m_requests.push_back(std::move(request));
        }
      }
      for (; nStep < m_steps.size() && m_requests.size() >= m_steps[nStep].nAfterRequests; ++nStep)
        for (const CAnswer& answer : m_steps[nStep].answers) connection.Queue(Frame(answer));
      if (connection.Write() != CConnection::EIo::kOk) return;
      entries[1] = {connection.Fd(), static_cast<short>(POLLIN | (connection.HasOutput() ? POLLOUT : 0)), 0};
      if (poll(entries, 2, -1) <= 0 || entries[0].revents != 0) return;
      if ((entries[1].revents & POLLIN) != 0 && connection.Read() != CConnection::EIo::kOk) return;
    }
  }
  COutFrame Frame(const CAnswer& answer) {
    COutFrame out;
    std::string strError;
    if (answer.bEvent) {
      CEvent event;
      event.strJobId = "123456789abcdef";
      EXPECT_TRUE(EncodeEvent(event, out, strError)) << strError;
      return out;
    }
    CReply reply;
    reply.nRequestId = m_requests.at(answer.nIdOf).nRequestId;
    reply.hr = answer.hr;
    EXPECT_TRUE(EncodeReply(reply, out, strError)) << strError;
    return out;
  }

  CTempDir m_dir;
  std::string m_strSocket;
  CUniqueFd m_listen;
  CUniqueFd m_stop;
  std::vector<CStep> m_steps;
  std::vector<CRequest> m_requests;
  std::thread m_thread;
};

struct COutcome {
  int32_t hr;
  std::string strDescription;
};

// The lookups of a status table's ID with the Outbox lookup sent ahead: the
// Sent Items lookup (request 1) leaves with the Outbox lookup (request 2)
// behind it, whose call then comes. The service answers in order; whatever
// it sends out of turn breaks the connection at once, and no reply answers
// another call than its own.
TEST(ServiceLinkTest, ALookupSentAheadTakesOnlyTheReplyThatIsItsTurn) {
  const std::string kOutOfTurn = "reply to request 2 while waiting for 1";
  struct CCase {
    const char* szWhat;
    std::vector<CAnswer> answers;
    COutcome sentItems;
    COutcome outbox;
  } cases[] = {
      {"in turn", {{false, 0, kHrNotFound}, {false, 1, kHrJobFound}}, {kHrNotFound, ""}, {kHrJobFound, ""}},
      {"the lookup ahead answered first",
       {{false, 1, kHrJobFound}, {false, 0, kHrNotFound}},
       {kHrCallFailed, kOutOfTurn},
       {kHrServerUnavailable, kOutOfTurn}},
      {"each answered with the other's ID",
       {{false, 1, kHrNotFound}, {false, 0, kHrJobFound}},
       {kHrCallFailed, kOutOfTurn},
       {kHrServerUnavailable, kOutOfTurn}},
      {"the call answered with the lookup's ID, then only an event",
       {{false, 1, kHrNotFound}, {true}},
       {kHrCallFailed, kOutOfTurn},
       {kHrServerUnavailable, kOutOfTurn}},
      {"the lookup ahead answered with the call's ID",
       {{false, 0, kHrNotFound}, {false, 0, kHrJobFound}},
       {kHrNotFound, ""},
       {kHrCallFailed, "reply to request 1 while waiting for 2"}},
  };
  for (const CCase& test : cases) {
    SCOPED_TRACE(test.szWhat);
    CScriptedService service({{2, test.answers}});
    CServiceLink link;
    CServiceLinkOptions options;
    options.bStartOnDemand = false;
    options.nCallTimeoutMs = 10000;
    ASSERT_EQ(kHrOk, link.Connect(service.SocketPath(), options)) << link.Error();
    const std::vector<CValue> id = {CValue::String("123456789abcdef")};
    ASSERT_TRUE(link.SendAhead(kOutbox, "GetJob", id));
    CReply sentItems = link.Get(kSentItems, "GetMessage", id);
    EXPECT_EQ(test.sentItems.hr, sentItems.hr);
    EXPECT_EQ(test.sentItems.strDescription, sentItems.strDescription);
    CReply outbox = link.Get(kOutbox, "GetJob", id);
    EXPECT_EQ(test.outbox.hr, outbox.hr);
    EXPECT_EQ(test.outbox.strDescription, outbox.strDescription);
    link.Disconnect();
  }
}

// A request goes alone unless a lookup was chosen to go ahead behind it; the
// request IDs follow each other in the order the requests leave.
TEST(ServiceLinkTest, RequestIdsFollowEachOtherWithOrWithoutALookupAhead) {
  CScriptedService service({{1, {{false, 0, 0}}}, {2, {{false, 1, 0}}}, {4, {{false, 2, kHrNotFound}, {false, 3, 0}}}});
  CServiceLink link;
  CServiceLinkOptions options;
  options.bStartOnDemand = false;
  ASSERT_EQ(kHrOk, link.Connect(service.SocketPath(), options)) << link.Error();
  const std::vector<CValue> id = {CValue::String("123456789abcdef")};
  EXPECT_EQ(0, link.Get(kSentItems, "GetMessage", id).hr);
  EXPECT_EQ(0, link.Get(kSentItems, "GetMessage", id).hr);
  ASSERT_TRUE(link.SendAhead(kOutbox, "GetJob", id));
  EXPECT_EQ(kHrNotFound, link.Get(kSentItems, "GetMessage", id).hr);
  EXPECT_EQ(0, link.Get(kOutbox, "GetJob", id).hr);
  link.Disconnect();
  std::vector<std::string> sent;
  for (const CRequest& request : service.Stop())
    sent.push_back(std::to_string(request.nRequestId) + (request.bAhead ? " ahead " : " ") + request.strMember);
  EXPECT_EQ((std::vector<std::string>{"1 GetMessage", "2 GetMessage", "3 GetMessage", "4 ahead GetJob"}), sent);
}

}  // namespace
}  // namespace service_protocol
