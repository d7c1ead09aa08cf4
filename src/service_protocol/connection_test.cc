/*
 * Drives two CConnection ends over a Unix socket pair: A sends and B reads. Frames leave through
 * A's queue and Write, or as raw bytes on A's descriptor, which lets a test split a frame, break
 * its header or attach descriptors the header doesn't announce. B's Read and NextFrame then give
 * the result, checked by decoding requests, comparing inode numbers and watching whether a pipe's
 * write end has closed. Both sockets are non-blocking, so one thread plays both ends, and what a
 * test sends must fit in the socket's buffer.
 */
#include "service_protocol/connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace service_protocol {
namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
    m_pA = std::make_unique<CConnection>(CUniqueFd(fds[0]));
    m_pB = std::make_unique<CConnection>(CUniqueFd(fds[1]));
  }
  // Empties A's queue into the socket, then reads once on B. A failed ASSERT in here leaves only
  // this helper, and the calling test goes on.
  void Deliver() {
    ASSERT_EQ(CConnection::EIo::kOk, m_pA->Write());
    EXPECT_FALSE(m_pA->HasOutput());
    ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  }
  // Reads on B until n frames are in (or the reads bring nothing more).
  std::vector<CFrame> Frames(size_t n) {
    std::vector<CFrame> frames;
    // The first round takes what an earlier Read already brought in; each later round reads once
    // more. With n = 3 that makes at most four rounds and three reads, so a lost frame gives a
    // shorter list instead of an endless loop.
    for (size_t nReads = 0; frames.size() < n && nReads <= n; ++nReads) {
      if (nReads > 0) {
        EXPECT_EQ(CConnection::EIo::kOk, m_pB->Read());
      }
      CFrame frame;
      while (m_pB->NextFrame(frame)) frames.push_back(std::move(frame));
    }
    return frames;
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

TEST_F(ConnectionTest, FramesAndTheirDescriptorsArriveInOrder) {
  CUniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat original;
  fstat(file.Get(), &original);
  std::vector<CValue> args;
  args.push_back(CValue::Fd(std::move(file)));
  // Write needs three sendmsg calls for these: WithFile brings a descriptor and goes out alone,
  // which leaves First and Last in calls of their own.
  m_pA->Queue(Request("First"));
  m_pA->Queue(Request("WithFile", std::move(args)));
  m_pA->Queue(Request("Last"));
  Deliver();
  // A read stops once a whole frame is in; the rest waits for the next read.
  std::vector<CFrame> frames = Frames(3);
  std::vector<std::string> members;
  for (CFrame& frame : frames) {
    CRequest request;
    std::string strError;
    ASSERT_TRUE(DecodeRequest(frame, request, strError)) << strError;
    members.push_back(request.strMember);
    if (request.strMember == "WithFile") {
      struct stat received;
      fstat(request.args.at(0).AsFd(), &received);
      // The received descriptor is a new one for the same open file, so the inode is compared and
      // not the descriptor number.
      EXPECT_EQ(original.st_ino, received.st_ino);
    }
  }
  EXPECT_FALSE(m_pB->HasFailed());
  EXPECT_EQ((std::vector<std::string>{"First", "WithFile", "Last"}), members);
}

// Sends the frame's bytes with descriptors attached, whatever its header announces.
void SendWithDescriptors(int fdSocket, const COutFrame& frame, const std::vector<int>& fds) {
  iovec iov{const_cast<char*>(frame.strBytes.data()), frame.strBytes.size()};
  // Room for four descriptors, so fds must not hold more.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
  cmsghdr* pHeader = CMSG_FIRSTHDR(&message);
  pHeader->cmsg_level = SOL_SOCKET;
  pHeader->cmsg_type = SCM_RIGHTS;
  pHeader->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
  std::memcpy(CMSG_DATA(pHeader), fds.data(), sizeof(int) * fds.size());
  ASSERT_EQ(static_cast<ssize_t>(frame.strBytes.size()), sendmsg(fdSocket, &message, 0));
}

// Whether the only other copy of a pipe's write end is closed: its read end then sees the end.
bool WriteEndClosed(int fdRead) {
  char ch;
  // The pipe must be non-blocking: while a write end is open, read then returns -1 instead of
  // waiting, and the result is false.
  return read(fdRead, &ch, 1) == 0;
}

TEST_F(ConnectionTest, ADescriptorBelongsToItsOwnFrameAndUnannouncedOnesCloseAtOnce) {
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK));
  CUniqueFd readEnd(pipeFds[0]);
  CUniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  struct stat original;
  fstat(file.Get(), &original);
  // A frame that announces no descriptor but carries the pipe, then a frame
  // that announces one and carries the file.
  SendWithDescriptors(m_pA->Fd(), Request("NoFile"), {pipeFds[1]});
  // The copy in flight to B must be the last one, or the read end would never see the end of the
  // pipe.
  close(pipeFds[1]);
  std::vector<CValue> args;
  args.push_back(CValue::Fd(std::move(file)));
  m_pA->Queue(Request("WithFile", std::move(args)));
  Deliver();
  std::vector<CFrame> frames = Frames(2);
  ASSERT_EQ(2u, frames.size());
  EXPECT_TRUE(frames[0].fds.empty());
  ASSERT_EQ(1u, frames[1].fds.size());
  struct stat received;
  fstat(frames[1].fds[0].Get(), &received);
  EXPECT_EQ(original.st_ino, received.st_ino) << "the second frame got the first one's descriptor";
  EXPECT_TRUE(WriteEndClosed(readEnd.Get())) << "the unannounced descriptor is still open";

  // More than a frame announces: the extra one closes as well.
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK));
  readEnd.Reset(pipeFds[0]);
  CUniqueFd second(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  // CValue::Fd takes over a descriptor, so it gets a duplicate; second stays open to be sent by
  // hand and compared later.
  COutFrame one = Request("OneFile", {CValue::Fd(CUniqueFd(dup(second.Get())))});
  // Two descriptors travel but the header announces one: TakeDescriptors cuts the list from two to
  // one, keeping the file, which comes first, and closing the pipe end.
  SendWithDescriptors(m_pA->Fd(), one, {second.Get(), pipeFds[1]});
  close(pipeFds[1]);
  ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  frames = Frames(1);
  ASSERT_EQ(1u, frames.size());
  ASSERT_EQ(1u, frames[0].fds.size());
  fstat(frames[0].fds[0].Get(), &received);
  EXPECT_EQ(original.st_ino, received.st_ino);
  EXPECT_TRUE(WriteEndClosed(readEnd.Get()));
  EXPECT_FALSE(m_pB->HasFailed());
}

// A peer that writes raw bytes may queue none at all (a hostile service's
// last words before it closes): such a frame leaves the queue with the frames
// around it, and the write ends.
TEST_F(ConnectionTest, EmptyFramesLeaveTheQueueWithTheFramesAroundThem) {
  m_pA->Queue(COutFrame());
  m_pA->Queue(Request("First"));
  m_pA->Queue(COutFrame());
  m_pA->Queue(Request("Last"));
  m_pA->Queue(COutFrame());
  // All five frames fit in one sendmsg call. An empty one counts as sent with 0 of 0 bytes, so the
  // loop in Write pops it and goes on to its neighbour.
  Deliver();
  std::vector<std::string> members;
  for (CFrame& frame : Frames(2)) {
    CRequest request;
    std::string strError;
    ASSERT_TRUE(DecodeRequest(frame, request, strError)) << strError;
    members.push_back(request.strMember);
  }
  EXPECT_EQ((std::vector<std::string>{"First", "Last"}), members);
  // Alone in the queue, an empty frame makes sendmsg return 0; it must still be popped, or Write
  // would never end.
  m_pA->Queue(COutFrame());
  EXPECT_EQ(CConnection::EIo::kOk, m_pA->Write());
  EXPECT_FALSE(m_pA->HasOutput());
}

TEST_F(ConnectionTest, AFrameSplitIntoPiecesIsReassembled) {
  COutFrame frame = Request("Pieces", {CValue::String(std::string(3000, 'p'))});
  std::string strBytes = frame.strBytes;
  int fd = m_pA->Fd();
  CFrame received;
  // Seven bytes are one short of a header, so the first piece tests an incomplete header and later
  // ones an incomplete body. NextFrame must return false before every piece and succeed only after
  // the last.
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
  // The first four bytes are the body length, low byte first: 0x0fffffff is 268435455.
  // HasWholeFrame reports such a length as whole, so Read returns at once without waiting for a
  // body, and NextFrame fails the connection.
  unsigned char header[8] = {0xff, 0xff, 0xff, 0x0f, 100, 0, 0, 0};
  ASSERT_EQ(8, write(m_pA->Fd(), header, 8));
  ASSERT_EQ(CConnection::EIo::kOk, m_pB->Read());
  CFrame frame;
  EXPECT_FALSE(m_pB->NextFrame(frame));
  EXPECT_TRUE(m_pB->HasFailed());
  EXPECT_EQ("message of 268435455 bytes exceeds the limit of 1048576", m_pB->Error());
  // Destroying B closes its socket, which A sees as a read of 0 bytes.
  m_pB.reset();
  EXPECT_EQ(CConnection::EIo::kClosed, m_pA->Read());
}

TEST_F(ConnectionTest, AFrameThatAnnouncesMissingDescriptorsFails) {
  COutFrame frame = Request("X");
  // Byte 6 is the low byte of the descriptor count. The body stays whole, so NextFrame gets as far
  // as comparing the count with what arrived.
  frame.strBytes[6] = 1;  // one descriptor announced, none sent
  m_pA->Queue(std::move(frame));
  Deliver();
  CFrame received;
  EXPECT_FALSE(m_pB->NextFrame(received));
  EXPECT_TRUE(m_pB->HasFailed());
  EXPECT_EQ("message announces 1 file descriptors but 0 arrived", m_pB->Error());
}

TEST_F(ConnectionTest, RandomBytesNeverCrashTheFramer) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    // Each round needs a fresh pair: a connection that has failed refuses further reads and
    // frames, and leftover bytes would shift the next round's framing.
    SetUp();
    std::string strBytes(random() % 200, '\0');
    for (char& ch : strBytes) ch = static_cast<char>(random());
    if (!strBytes.empty()) {
      ASSERT_EQ(static_cast<ssize_t>(strBytes.size()), write(m_pA->Fd(), strBytes.data(), strBytes.size()));
    }
    m_pB->Read();
    CFrame frame;
    // Each frame uses up at least its 8-byte header, so 199 bytes hold at most 24 frames; the
    // bound of 100 only stops a NextFrame that no longer advances.
    for (int k = 0; k < 100 && m_pB->NextFrame(frame); ++k) {
      EXPECT_LE(frame.strBody.size(), kMaxMessageSize);
    }
  }
}

}  // namespace
}  // namespace service_protocol
