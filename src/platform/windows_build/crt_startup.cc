#include "platform/win32/crt_startup.h"

#include <windows.h>
#include <shellapi.h>

void RunCrtStartup() {}

std::vector<std::wstring> WideArguments(int argc, const char* const argv[]) {
  // The narrow arguments went through the ANSI code page; the wide command
  // line has every character.
  std::vector<std::wstring> args;
  int nArgs = 0;
  LPWSTR* ppszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
  if (ppszArgs != nullptr) {
    for (int i = 0; i < nArgs; ++i) args.emplace_back(ppszArgs[i]);
    LocalFree(ppszArgs);
    return args;
  }
  for (int i = 0; i < argc; ++i) {
    int cch = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
    std::wstring strArg(cch > 0 ? static_cast<size_t>(cch) : 1, L'\0');
    if (cch > 0) MultiByteToWideChar(CP_ACP, 0, argv[i], -1, strArg.data(), cch);
    strArg.resize(strArg.size() - 1);
    args.push_back(strArg);
  }
  return args;
}
