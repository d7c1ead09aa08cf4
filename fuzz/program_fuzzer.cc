// zentar itself, run in process on one of its usual command lines, against
// a fax service that answers from the input (hostile_service.h): reports
// of the four folders and of single jobs, devices and retries, a
// submission, deletes, configuration and waits for events. Whatever the
// service answers, the run ends as the program ends a run (its own error
// texts, an exit code); it never crashes, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_handler.h"
#include "hostile_service.h"
#include "support/my_file.h"

namespace {

CHostileService* g_pService = nullptr;
std::string g_strFiles;

// BODY stands for the path of a body file.
const std::vector<std::vector<std::wstring>> kCommandLines = {
    {L"-op", L"query", L"-queue", L"outbox"},
    {L"-op", L"query", L"-queue", L"sent"},
    {L"-op", L"query", L"-queue", L"incoming"},
    {L"-op", L"query", L"-queue", L"inbox"},
    {L"-op", L"query", L"-queue", L"outbox", L"-id", L"201ca8d1446cef0"},
    {L"-op", L"query", L"-queue", L"sent", L"-id", L"201ca8d1446cef0"},
    {L"-op", L"query", L"-queue", L"incoming", L"-id", L"401ca9418ab5327"},
    {L"-op", L"query", L"-queue", L"inbox", L"-id", L"401ca9418ab5327"},
    {L"-op", L"query", L"-devices", L"-retries"},
    {L"-op", L"query", L"-devicesList"},
    {L"-op", L"status", L"-queue", L"outbox", L"-id", L"201ca8d1446cef0", L"-id", L"201ca8d1446cef1"},
    {L"-op", L"status", L"-queue", L"sent", L"-id", L"144619370331950832"},
    {L"-op", L"status", L"-queue", L"incoming", L"-id", L"401ca9418ab5327"},
    {L"-op", L"status", L"-queue", L"inbox", L"-id", L"401ca9418ab5327"},
    {L"-op", L"send", L"-times", L"3", L"-file", L"BODY", L"-number", L"102"},
    {L"-op", L"send", L"-times", L"1", L"-file", L"BODY", L"-number", L"102", L"-output", L"outbox_list"},
    {L"-op", L"send", L"-times", L"1", L"-file", L"BODY", L"-number", L"102", L"-output", L"wait_removed"},
    {L"-op", L"delete", L"-queue", L"sent", L"-id", L"201ca8d1446cef0"},
    {L"-op", L"delete", L"-queue", L"inbox"},
    {L"-op", L"delete", L"-queue", L"outbox"},
    {L"-op", L"conf", L"-device", L"Virtual Fax Modem 2", L"-receiveMode", L"manualAnswer", L"-sendNotEnabled"},
    {L"-op", L"conf", L"-device", L"2", L"-TSID", L"4711"},
    {L"-op", L"outboxConf", L"-retries", L"5"},
    {L"-op", L"wait", L"-times", L"2"},
    {L"-op", L"wait", L"-id", L"201ca8d1446cef0"},
    {L"-op", L"wait", L"-event", L"outgoingJobCompleted", L"-times", L"1"},
    {L"-op", L"wait", L"-TSID", L"101", L"-device", L"Virtual Fax Modem 1"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pService = &LocalHostileService("program-fuzz", true);
  g_strFiles = g_pService->Directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  std::vector<std::wstring> args = {L"zentar"};
  for (const std::wstring& arg : kCommandLines[pData[0] % kCommandLines.size()])
    args.push_back(arg == L"BODY" ? std::wstring(g_strFiles.begin(), g_strFiles.end()) + L"/body.tif" : arg);
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : args) argv.push_back(arg.c_str());
  g_pService->BeginInput(pData + 1, nSize - 1);
  {
    std::ostringstream console;
    CMyFile transcript(nullptr, console);
    int nExit = _tmain(static_cast<int>(argv.size()), argv.data());
    // For a look at a run of an input: what zentar printed.
    if (getenv("PROGRAM_FUZZER_ECHO") != nullptr)
      std::fprintf(stderr, "%s(exit code %d)\n", console.str().c_str(), nExit);
  }
  g_pService->EndInput();
  return 0;
}
