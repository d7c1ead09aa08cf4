// zentar's command line: the arguments (NUL-separated) and, after two NULs,
// what -cin reads. Every input either parses or throws the program's own
// CException; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/exception.h"
#include "support/my_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  std::string strInput(reinterpret_cast<const char*>(pData), nSize);
  std::string strStdin;
  size_t nSplit = strInput.find(std::string("\0\0", 2));
  if (nSplit != std::string::npos) {
    strStdin = strInput.substr(nSplit + 2);
    strInput.resize(nSplit);
  }
  std::vector<std::wstring> args = {L"zentar"};
  std::wstring strArg;
  for (char ch : strInput) {
    if (ch == '\0') {
      args.push_back(strArg);
      strArg.clear();
    } else {
      strArg += static_cast<wchar_t>(static_cast<unsigned char>(ch));
    }
  }
  args.push_back(strArg);
  if (args.size() > 64) return 0;
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : args) argv.push_back(arg.c_str());
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  std::istringstream idInput(strStdin);
  ProgramOptions options;
  try {
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, idInput);
  } catch (CException* pError) {
    delete pError;
  }
  return 0;
}
