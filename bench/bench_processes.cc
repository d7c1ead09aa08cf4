/*
 * Forks and execs a program, reaps it and reads its CPU ticks; CpuSeconds must run before WaitFor,
 * because reaping removes the process's /proc entry.
 */
#include "bench_processes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& strOutput) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_RDWR);
    int out = open(strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 0);
    dup2(out, 1);
    dup2(out, 2);
    // putenv keeps the pointer itself, so the strings must outlive it, as they do here until
    // execv.
    for (const std::string& strVariable : environment) putenv(const_cast<char*>(strVariable.c_str()));
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int nStatus = 0;
  while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string strStat((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name may itself contain spaces or ')', so counting starts after the last ')', at
  // field 3.
  std::istringstream fields(strStat.substr(strStat.rfind(')') + 2));
  std::string strField;
  long long nUser = 0, nSystem = 0;
  for (int i = 3; i <= 15 && fields >> strField; ++i) {
    if (i == 14) nUser = std::stoll(strField);
    if (i == 15) nSystem = std::stoll(strField);
  }
  return static_cast<double>(nUser + nSystem) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
