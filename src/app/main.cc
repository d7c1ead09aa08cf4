// Process entry point. The transcript is a static object, so cmd_window.txt is
// open (or its open has failed) before the first line of the run is printed.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_handler.h"
#include "support/my_file.h"
#include "app/version_text.h"
#include "support/ansi_text.h"
#include "platform/win32/crt_startup.h"

namespace {

// Ahead of every static constructor of the program, the transcript's below
// included: a closed standard output must not become cmd_window.txt.
__attribute__((constructor(101))) void StartLikeThePlatform() { RunCrtStartup(); }

CMyFile g_transcript(L"cmd_window.txt", std::cout);

// Standard output is buffered: a run that ends by an unhandled exception
// (a transcript that cannot be written) still shows what it printed.
std::terminate_handler g_pfnTerminate = nullptr;
[[noreturn]] void FlushAndTerminate() {
  std::cout.flush();
  if (g_pfnTerminate != nullptr) g_pfnTerminate();
  std::abort();
}

}  // namespace

int main(int argc, char* argv[]) {
  g_pfnTerminate = std::set_terminate(FlushAndTerminate);
  std::vector<std::wstring> args = WideArguments(argc, argv);
  std::vector<const wchar_t*> wideArgv;
  for (const std::wstring& arg : args) wideArgv.push_back(arg.c_str());

  int nResult = _tmain(argc, wideArgv.data());
  // A transcript that cannot be written leaves the exit code to tell the outcome.
  Transcript().PrintWithoutRaising({" ", WideToAnsi(DisplayName()), " exitting", "\n", "\n"});
  return nResult;
}
