#include "platform/win32/crt_startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

void RunCrtStartup() {
  // The lowest free descriptor is the one open() takes, so going up from 0
  // fills exactly the closed ones.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int fdNull = open("/dev/null", O_RDWR);
    if (fdNull >= 0 && fdNull != fd) {
      dup2(fdNull, fd);
      close(fdNull);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::wstring> WideArguments(int argc, const char* const argv[]) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(layer_text::SystemBytesToWide(argv[i]));
  return args;
}
