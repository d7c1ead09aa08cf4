/*
 * Tests the framing over a real socket pair, with one connection object at each end. Most tests
 * queue or write on m_pA, read on m_pB and then take frames out with NextFrame. Some write raw
 * bytes to the descriptor of m_pA instead, which bypasses the encoder and its queue and so allows
 * split, malformed and random input.
 */
#include "faxproto/connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace faxservice {
namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  // Also called by the random test to replace both ends, so it must leave nothing from an earlier
  // pair in use.
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
    m_pA = std::make_unique<CConnection>(CUniqueFd(fds[0]));
    m_pB = std::make_unique<CConnection>(CUniqueFd(fds[1]));
  }
  // One Write and one Read suffice only while the queued frames fit the socket buffer; the check
  // on HasOutput() catches a test that outgrows it.
  void Deliver() {
    ASSERT_EQ(CConnection::EIo::kOk, m_pA->Write());
    EXPECT_FALSE(m_pA->HasOutput());
    ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  }
  static COutFrame Request(const std::string& strMember, std::vector<CValue> args = {}) {
    CRequest request;
    request.strMember = strMember;
    request.args = std::move(args);
    COutFrame frame;
    std::string strError;
    EXPECT_TRUE(EncodeRequest(request, frame, strError)) << strError;
    return frame;
  }

  std::unique_ptr<CConnection> m_pA, m_pB;
};

// The descriptor belongs to the middle frame, so the test fails if it is handed to the frame
// before or after it.
TEST_F(ConnectionTest, FramesAndTheirDescriptorsArriveInOrder) {
  CUniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat original;
  fstat(file.Get(), &original);
  std::vector<CValue> args;
  args.push_back(CValue::Fd(std::move(file)));
  m_pA->Queue(Request("First"));
  m_pA->Queue(Request("WithFile", std::move(args)));
  m_pA->Queue(Request("Last"));
  Deliver();
  std::vector<std::string> members;
  CFrame frame;
  while (m_pB->NextFrame(frame)) {
    CRequest request;
    std::string strError;
    ASSERT_TRUE(DecodeRequest(frame, request, strError)) << strError;
    members.push_back(request.strMember);
    if (request.strMember == "WithFile") {
      struct stat received;
      fstat(request.args.at(0).AsFd(), &received);
      // The received descriptor may have another number, so the inode is compared to show that it
      // refers to the same file.
      EXPECT_EQ(original.st_ino, received.st_ino);
    }
  }
  EXPECT_FALSE(m_pB->HasFailed());
  EXPECT_EQ((std::vector<std::string>{"First", "WithFile", "Last"}), members);
}

// Pieces of 7 bytes are shorter than the 8-byte header, so the first NextFrame calls see an empty
// buffer and then a partial header, and later ones a partial body.
TEST_F(ConnectionTest, AFrameSplitIntoPiecesIsReassembled) {
  COutFrame frame = Request("Pieces", {CValue::String(std::string(3000, 'p'))});
  std::string strBytes = frame.strBytes;
  int fd = m_pA->Fd();
  CFrame received;
  for (size_t i = 0; i < strBytes.size(); i += 7) {
    EXPECT_FALSE(m_pB->NextFrame(received));
    size_t n = std::min<size_t>(7, strBytes.size() - i);
    ASSERT_EQ(static_cast<ssize_t>(n), write(fd, strBytes.data() + i, n));
    ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  }
  ASSERT_TRUE(m_pB->NextFrame(received));
  CRequest request;
  std::string strError;
  ASSERT_TRUE(DecodeRequest(received, request, strError));
  EXPECT_EQ(3000u, request.args.at(0).AsString().size());
}

TEST_F(ConnectionTest, ABadHeaderFailsTheConnectionAndAPeerCloseIsSeen) {
  // The length is little-endian: ff ff ff 0f is 0x0FFFFFFF, or 268435455, the number in the
  // expected error.
  unsigned char header[8] = {0xff, 0xff, 0xff, 0x0f, 100, 0, 0, 0};
  ASSERT_EQ(8, write(m_pA->Fd(), header, 8));
  ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  CFrame frame;
  EXPECT_FALSE(m_pB->NextFrame(frame));
  EXPECT_TRUE(m_pB->HasFailed());
  EXPECT_EQ("message of 268435455 bytes exceeds the limit of 1048576", m_pB->Error());
  // Destroying this end closes its socket, which the other end then sees as end of stream.
  m_pB.reset();
  EXPECT_EQ(CConnection::EIo::kClosed, m_pA->Read());
}

TEST_F(ConnectionTest, AFrameThatAnnouncesMissingDescriptorsFails) {
  COutFrame frame = Request("X");
  frame.strBytes[6] = 1;  // one descriptor announced, none sent
  m_pA->Queue(std::move(frame));
  Deliver();
  CFrame received;
  EXPECT_FALSE(m_pB->NextFrame(received));
  EXPECT_TRUE(m_pB->HasFailed());
  EXPECT_EQ("message announces 1 file descriptors but 0 arrived", m_pB->Error());
}

TEST_F(ConnectionTest, RandomBytesNeverCrashTheFramer) {
  // The fixed seed makes a failing input repeatable.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    // A fresh pair for each round, because a connection that failed once refuses further frames.
    SetUp();
    std::string strBytes(random() % 200, '\0');
    for (char& ch : strBytes) ch = static_cast<char>(random());
    if (!strBytes.empty()) {
      ASSERT_EQ(static_cast<ssize_t>(strBytes.size()), write(m_pA->Fd(), strBytes.data(), strBytes.size()));
    }
    m_pB->Read();
    CFrame frame;
    for (int k = 0; k < 100 && m_pB->NextFrame(frame); ++k) {
      EXPECT_LE(frame.strBody.size(), kMaxMessageSize);
    }
  }
}

}  // namespace
}  // namespace faxservice
