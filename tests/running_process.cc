/*
 * Runs a program with its three standard streams on pipes and gathers what it prints while the
 * caller goes on with other work. The constructor writes the whole input and closes it, then
 * leaves both output ends non-blocking. ReadSome alone moves bytes into m_result; the waits and
 * Finish call it in a loop. A descriptor of -1 means that output has ended, a pid of -1 that the
 * process was reaped, so Finish is the last call to make.
 */
#include "running_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

CRunningProcess::CRunningProcess(const std::vector<std::string>& args, const std::string& strWorkDir,
                                 const std::string& strStdin, const std::vector<std::string>& strEnvironment) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  // The whole input goes into the pipe at once: it must fit.
  if (strStdin.size() > 60000) throw std::runtime_error("standard input too long for a pipe");

  // Made before the fork, so the child has only to hand the arrays to execve.
  CExecArguments exec(args, strEnvironment);

  m_pid = fork();
  if (m_pid < 0) throw std::runtime_error("fork failed");
  if (m_pid == 0) {
    // The copies dup2 makes lack O_CLOEXEC, so streams 0 to 2 survive execve while the original
    // pipe ends close.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (chdir(strWorkDir.c_str()) != 0) _exit(126);
    execve(exec.Argv()[0], exec.Argv(), exec.Envp());
    _exit(127);
  }
  // A write end still open here would keep the output pipes from ever reporting their end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  size_t nWritten = 0;
  while (nWritten < strStdin.size()) {
    ssize_t n = write(inPipe[1], strStdin.data() + nWritten, strStdin.size() - nWritten);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    nWritten += static_cast<size_t>(n);
  }
  close(inPipe[1]);
  m_nOut = outPipe[0];
  m_nErr = errPipe[0];
  fcntl(m_nOut, F_SETFL, fcntl(m_nOut, F_GETFL) | O_NONBLOCK);
  fcntl(m_nErr, F_SETFL, fcntl(m_nErr, F_GETFL) | O_NONBLOCK);
}

CRunningProcess::~CRunningProcess() {
  if (m_nOut >= 0) close(m_nOut);
  if (m_nErr >= 0) close(m_nErr);
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

bool CRunningProcess::ReadSome(int nTimeoutMs) {
  if (m_nOut < 0 && m_nErr < 0) return false;
  // poll skips a negative descriptor, so an output already closed needs no case of its own.
  pollfd fds[2] = {{m_nOut, POLLIN, 0}, {m_nErr, POLLIN, 0}};
  int n = poll(fds, 2, nTimeoutMs);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? m_nOut : m_nErr;
    if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t nRead = read(fd, buffer, sizeof buffer);
    if (nRead > 0) {
      (i == 0 ? m_result.strStdout : m_result.strStderr).append(buffer, static_cast<size_t>(nRead));
    } else if (nRead == 0 || errno != EAGAIN) {
      close(fd);
      fd = -1;
    }
  }
  return true;
}

bool CRunningProcess::WaitForOutput(const std::string& strText, int nTimeoutMs) {
  return WaitForOutputAfter(0, strText, nTimeoutMs);
}

bool CRunningProcess::WaitForOutputAfter(size_t nFrom, const std::string& strText, int nTimeoutMs) {
  // Each look searches again from nFrom, so a text split over two reads is found.
  while (m_result.strStdout.size() < nFrom || m_result.strStdout.find(strText, nFrom) == std::string::npos) {
    if (m_nOut < 0 || !ReadSome(nTimeoutMs)) return false;
  }
  return true;
}

void CRunningProcess::Kill() {
  if (m_pid > 0) kill(m_pid, SIGKILL);
}

ProcessResult CRunningProcess::Finish(int nTimeoutMs) {
  while (m_nOut >= 0 || m_nErr >= 0) {
    if (!ReadSome(nTimeoutMs)) {
      kill(m_pid, SIGKILL);
      break;
    }
  }
  int nStatus = 0;
  while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
  m_result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  return m_result;
}
