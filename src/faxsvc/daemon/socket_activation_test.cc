/*
 * Checks which LISTEN_* variables count as passed descriptors and which sockets CheckPassedSocket
 * accepts. The parsing test hands over plain strings and a made-up process ID, while the test of
 * TakePassedSocket changes the environment of the test process itself. The socket tests bind real
 * sockets, mostly through a fixture that puts the socket file in a temporary directory. Many
 * expectations compare the whole error text, so rewording a message in the code means changing it
 * here too.
 */
#include "faxsvc/daemon/socket_activation.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "process_runner.h"

namespace faxsvc {
namespace {

TEST(SocketActivationTest, OnlyVariablesForThisProcessCount) {
  std::string strError;
  EXPECT_EQ(0, PassedDescriptorCount(nullptr, "1", 4242, strError)) << "no LISTEN_PID: nothing passed";
  // A foreign process ID yields 0, not -1: inherited variables must not stop a service that was
  // started by hand.
  EXPECT_EQ(0, PassedDescriptorCount("4241", "1", 4242, strError)) << "a parent's variables";
  EXPECT_EQ(1, PassedDescriptorCount("4242", "1", 4242, strError));
  EXPECT_EQ(0, PassedDescriptorCount("4242", "0", 4242, strError));
  EXPECT_EQ(2, PassedDescriptorCount("4242", "2", 4242, strError));

  EXPECT_EQ(-1, PassedDescriptorCount("42x", "1", 4242, strError));
  EXPECT_EQ("LISTEN_PID is not a process ID: \"42x\"", strError);
  // "0" parses as a number, but process IDs start at 1.
  EXPECT_EQ(-1, PassedDescriptorCount("0", "1", 4242, strError));
  EXPECT_EQ(-1, PassedDescriptorCount("4242", nullptr, 4242, strError));
  EXPECT_EQ("LISTEN_FDS is not a number of descriptors: \"\"", strError);
  EXPECT_EQ(-1, PassedDescriptorCount("4242", "-1", 4242, strError));
  EXPECT_EQ(-1, PassedDescriptorCount("4242", " 1", 4242, strError));
  // With a 64-bit long, ParseCount gives up at the 19th digit: the 18 nines read so far already
  // exceed (LONG_MAX - 9) / 10, so the value never overflows.
  EXPECT_EQ(-1, PassedDescriptorCount("4242", "99999999999999999999", 4242, strError));
  EXPECT_EQ("LISTEN_FDS is not a number of descriptors: \"99999999999999999999\"", strError);
}

TEST(SocketActivationTest, TheVariablesGoWhetherOrNotTheyWereForThisProcess) {
  for (std::string strPid : {std::to_string(getpid()), std::to_string(getpid() + 1)}) {
    setenv("LISTEN_PID", strPid.c_str(), 1);
    // A count of 0 keeps the test off descriptor 3, which TakePassedSocket would otherwise take
    // over and which may be in use in the test process.
    setenv("LISTEN_FDS", "0", 1);
    setenv("LISTEN_FDNAMES", "", 1);
    CUniqueFd socket;
    std::string strError;
    EXPECT_TRUE(TakePassedSocket(socket, strError)) << strError;
    EXPECT_FALSE(socket.IsValid());
    EXPECT_EQ(nullptr, getenv("LISTEN_PID"));
    EXPECT_EQ(nullptr, getenv("LISTEN_FDS"));
    EXPECT_EQ(nullptr, getenv("LISTEN_FDNAMES"));
  }
}

class PassedSocketTest : public ::testing::Test {
 protected:
  // A Unix socket bound to the path, listening unless told otherwise.
  CUniqueFd Bound(int nType = SOCK_STREAM, bool bListen = true) {
    CUniqueFd fd(socket(AF_UNIX, nType | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_strPath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(0, bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address)) << std::strerror(errno);
    // bind() makes the file with a mode that depends on the umask; setting it here gives each test
    // the same start.
    EXPECT_EQ(0, chmod(m_strPath.c_str(), 0600));
    if (bListen) {
      EXPECT_EQ(0, listen(fd.Get(), 8));
    }
    return fd;
  }

  // The order matters: members are initialized as declared, and each path is built from the member
  // before it.
  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  const std::string m_strPath = m_strDir + "/faxsvc.sock";
};

TEST_F(PassedSocketTest, APrivateListeningSocketIsServedWithoutBlocking) {
  CUniqueFd fd = Bound();
  std::string strPath, strError;
  ASSERT_TRUE(CheckPassedSocket(fd.Get(), strPath, strError)) << strError;
  EXPECT_EQ(m_strPath, strPath);
  // Bound() makes a blocking socket, so the flag can only come from CheckPassedSocket.
  EXPECT_NE(0, fcntl(fd.Get(), F_GETFL) & O_NONBLOCK);
}

TEST_F(PassedSocketTest, ASocketOthersCouldReachIsRefused) {
  CUniqueFd fd = Bound();
  std::string strPath, strError;
  ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
  EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
  EXPECT_EQ("socket directory: " + m_strDir + " has mode 0755; it must be accessible to its owner only (0700)", strError);
  // The directory is checked before the file, so it must be private again for the cases below to
  // reach the file checks.
  ASSERT_EQ(0, chmod(m_strDir.c_str(), 0700));
  // A manager that made the file with its umask's mode: the file is tightened as the service's own.
  ASSERT_EQ(0, chmod(m_strPath.c_str(), 0666));
  EXPECT_TRUE(CheckPassedSocket(fd.Get(), strPath, strError)) << strError;
  struct stat info;
  ASSERT_EQ(0, lstat(m_strPath.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  // Giving a file to another user takes root, so other users skip this case.
  if (getuid() == 0) {
    ASSERT_EQ(0, lchown(m_strPath.c_str(), 65534, 65534));
    EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
    EXPECT_EQ("the passed socket " + m_strPath + " must be a socket of this user (it belongs to user 65534)", strError);
  }
  // The file is the socket's name, not the socket: another file there is nothing to serve on.
  ASSERT_EQ(0, unlink(m_strPath.c_str()));
  EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
  EXPECT_EQ("the passed socket " + m_strPath + ": No such file or directory", strError);
}

TEST_F(PassedSocketTest, OnlyAListeningUnixStreamSocketWithAPathIsServed) {
  std::string strPath, strError;
  {
    CUniqueFd fd = Bound(SOCK_STREAM, /*bListen=*/false);
    EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
    EXPECT_EQ("the passed socket does not listen", strError);
    // Closing a Unix socket leaves its file behind, and the next bind() to the same path would
    // fail.
    unlink(m_strPath.c_str());
  }
  {
    // The type is checked before the listening state, so a datagram socket, which cannot listen,
    // gets the error about its type.
    CUniqueFd fd = Bound(SOCK_DGRAM, /*bListen=*/false);
    EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
    EXPECT_EQ("the passed socket is not a Unix stream socket", strError);
    unlink(m_strPath.c_str());
  }
  {
    // The port stays 0, so the kernel picks a free one and the test cannot clash with a running
    // server.
    CUniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(fd.Get(), 8));
    EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
    EXPECT_EQ("the passed socket is not a Unix stream socket", strError);
  }
  {
    CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string strAbstract = "zentar-activation-test-" + std::to_string(getpid());
    // The leading zero byte makes the name abstract. No file holds it, so the process ID keeps
    // test runs at the same time apart, and the address length must end exactly with the name
    // because later zero bytes would count as part of it.
    std::memcpy(address.sun_path + 1, strAbstract.data(), strAbstract.size());
    ASSERT_EQ(0, bind(fd.Get(), reinterpret_cast<sockaddr*>(&address),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strAbstract.size())));
    ASSERT_EQ(0, listen(fd.Get(), 8));
    EXPECT_FALSE(CheckPassedSocket(fd.Get(), strPath, strError));
    EXPECT_EQ("the passed socket has no path in the file system", strError);
  }
  // A pipe fails at the first getsockopt(), before any address is read.
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  EXPECT_FALSE(CheckPassedSocket(pipeFds[0], strPath, strError));
  EXPECT_EQ("the passed descriptor " + std::to_string(pipeFds[0]) + " is no socket: Socket operation on non-socket",
            strError);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace faxsvc
