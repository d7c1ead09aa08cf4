/*
 * Starts a child by fork and execve with its standard descriptors on pipes, serves those pipes
 * from one poll loop until both outputs have ended, then reaps the child. The overload taking
 * strings only fills a ProcessOptions and forwards it. CExecArguments is built before the fork,
 * which leaves the child nothing but system calls before exec. The remaining helpers give tests
 * temporary directories and whole-file reading and writing.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

CExecArguments::CExecArguments(const std::vector<std::string>& args, const std::vector<std::string>& entries) {
  for (char** p = environ; *p; ++p) m_environment.emplace_back(*p);
  for (const std::string& entry : entries) {
    std::string strName = entry.substr(0, entry.find('='));
    // The "=" belongs to the comparison: LANG=C erases LANG=de but leaves LANGUAGE=de. When
    // entries repeat a name, the last one wins.
    std::erase_if(m_environment,
                  [&](const std::string& e) { return e.compare(0, strName.size() + 1, strName + "=") == 0; });
    m_environment.push_back(entry);
  }
  for (const std::string& a : args) m_argv.push_back(const_cast<char*>(a.c_str()));
  m_argv.push_back(nullptr);
  // Pointers are taken only once m_environment is complete, since a growing vector moves its
  // strings.
  for (const std::string& e : m_environment) m_envp.push_back(const_cast<char*>(e.c_str()));
  m_envp.push_back(nullptr);
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strWorkDir,
                         const std::string& strStdin, const std::vector<std::string>& strEnvironment) {
  ProcessOptions options;
  options.strStdin = strStdin;
  options.environment = strEnvironment;
  return RunProcess(args, strWorkDir, options);
}

ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strWorkDir,
                         const ProcessOptions& options) {
  const std::string& strStdin = options.strStdin;
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  CExecArguments exec(args, options.environment);

  // A reader gone before the start: the child's copy of the read end closes
  // on exec, so no reader is left when it first writes.
  bool bOutOpen = true, bErrOpen = true;
  if (options.llStdoutLimit == 0) {
    close(outPipe[0]);
    outPipe[0] = -1;
    bOutOpen = false;
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 clears close-on-exec on the copy, so 0, 1 and 2 survive execve while the original pipe
    // ends close.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : options.closedDescriptors) close(fd);
    // As in a shell, 126 and 127 report a command that could not be run. _exit keeps the child
    // from running the parent's exit handlers or flushing its copied buffers.
    if (chdir(strWorkDir.c_str()) != 0) _exit(126);
    execve(exec.Argv()[0], exec.Argv(), exec.Envp());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: with a write end still open here, the
  // reads below would never see end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A blocking write of a long input could stall here while the child stalls on a full output pipe
  // that nobody reads.
  SetNonBlocking(inPipe[1]);

  ProcessResult result;
  size_t nWritten = 0;
  if (strStdin.empty()) {
    close(inPipe[1]);
    inPipe[1] = -1;
  }
  while (bOutOpen || bErrOpen) {
    // poll skips negative descriptors and reports no events for them, so a closed stream can keep
    // its slot.
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    if (!bOutOpen) fds[0].fd = -1;
    if (!bErrOpen) fds[1].fd = -1;
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      size_t cbWanted = sizeof buffer;
      // With a limit of 100 and 60 bytes held, at most 40 are requested, so strStdout never passes
      // the limit and the subtraction cannot wrap.
      if (i == 0 && options.llStdoutLimit > 0)
        cbWanted = std::min<size_t>(cbWanted, static_cast<size_t>(options.llStdoutLimit) - result.strStdout.size());
      ssize_t n = read(fds[i].fd, buffer, cbWanted);
      if (n > 0) {
        (i == 0 ? result.strStdout : result.strStderr).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        (i == 0 ? bOutOpen : bErrOpen) = false;
      }
      // From here on the child has no reader for standard output, though its standard error is
      // still collected to the end.
      if (i == 0 && bOutOpen && options.llStdoutLimit > 0 &&
          result.strStdout.size() == static_cast<size_t>(options.llStdoutLimit)) {
        close(outPipe[0]);
        outPipe[0] = -1;
        bOutOpen = false;
      }
    }
    if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inPipe[1], strStdin.data() + nWritten, strStdin.size() - nWritten);
      if (n > 0) nWritten += static_cast<size_t>(n);
      if (n < 0 || nWritten == strStdin.size()) {
        close(inPipe[1]);
        inPipe[1] = -1;
      }
    }
  }
  if (inPipe[1] >= 0) close(inPipe[1]);
  if (outPipe[0] >= 0) close(outPipe[0]);
  close(errPipe[0]);
  int nStatus = 0;
  while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 128 + 9 = 137.
  result.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  return result;
}

CTempDir::CTempDir() {
  const char* szBase = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so the string
  // then holds the real name.
  std::string strTemplate = std::string(szBase && *szBase ? szBase : "/tmp") + "/zentar-test-XXXXXX";
  if (mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_strPath = strTemplate;
}

CTempDir::~CTempDir() {
  std::error_code error;
  // Restores the owner's access in case a test took it from the directory. The error_code
  // overloads keep file system errors from throwing out of the destructor.
  std::filesystem::permissions(m_strPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(m_strPath, error);
}

std::string ReadFileBytes(const std::string& strPath) {
  std::ifstream file(strPath, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFileBytes(const std::string& strPath, const std::string& strBytes) {
  std::ofstream file(strPath, std::ios::binary | std::ios::trunc);
  file << strBytes;
}

std::string TranscriptBytesOf(const std::string& strText) {
  std::string strBytes;
  for (char ch : strText) {
    // The explicit length keeps the NUL, at which a plain literal would end. "A\n" becomes the
    // bytes 41 00 0D 00 0A 00.
    if (ch == '\n') strBytes += std::string("\r\0", 2);
    strBytes += ch;
    strBytes += '\0';
  }
  return strBytes;
}

std::string BuiltBinary(const std::string& strName) { return std::string(ZENTAR_BINARY_DIR) + "/" + strName; }
