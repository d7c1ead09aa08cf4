/*
 * Walks the arguments from left to right with a cursor and writes each setting straight into the
 * caller's ProgramOptions. Word values go through keyword tables that share one lookup, and
 * numbers through a saturating conversion. Repeating an option appends where the target is a list
 * and overwrites where it is a single value. An exception or a help request ends the walk, and
 * what was stored before it stays in options.
 */
#include "app/command_line.h"

#include <climits>
#include <cwchar>
#include <string>

#include "app/id_list_input.h"
#include "app/operation_words.h"
#include "support/exception.h"

namespace {

template <typename T>
struct Keyword {
  const wchar_t* szName;
  T value;
};

const Keyword<int> kPriorities[] = {{L"low", 0}, {L"normal", 1}, {L"high", 2}};

const Keyword<FolderKind> kFolders[] = {
    {L"outbox", FolderOutbox},
    {L"sent", FolderSent},
    {L"inbox", FolderInbox},
    {L"incoming", FolderIncoming},
};

const Keyword<OutputKind> kOutputs[] = {
    {L"wait_removed", OutputWaitRemoved},
    {L"outbox_list", OutputOutboxList},
    {L"incoming_list", OutputIncomingList},
    {L"delete_list", OutputDeleteList},
};

const Keyword<EventKind> kEvents[] = {
    {L"incomingJobAdded", EventIncomingJobAdded},
    {L"incomingJobRemoved", EventIncomingJobRemoved},
    {L"incomingJobChanged", EventIncomingJobChanged},
    {L"outgoingJobAdded", EventOutgoingJobAdded},
    {L"outgoingJobRemoved", EventOutgoingJobRemoved},
    {L"outgoingJobChanged", EventOutgoingJobChanged},
    {L"outgoingJobRetrying", EventOutgoingJobRetrying},
    {L"outgoingJobCompleted", EventOutgoingJobCompleted},
    {L"outgoingJobRetriesExceeded", EventOutgoingJobRetriesExceeded},
};

const Keyword<int> kReceiveModes[] = {{L"noAnswer", 0}, {L"autoAnswer", 1}, {L"manualAnswer", 2}};

const Keyword<OsKind> kOsKinds[] = {
    {L"Windows7", OsWindows7},
    {L"WindowsVista", OsWindowsVista},
    {L"WindowsServer2008", OsWindowsServer2008},
    {L"WindowsServer2008R2", OsWindowsServer2008R2},
    {L"WindowsServer2003", OsWindowsServer2003},
    {L"WindowsXP", OsWindowsXP},
    {L"Windows2000", OsWindows2000},
};

// Keywords are case-sensitive: "Send" is not "send".
template <typename Table>
auto LookUp(const Table& table, const std::wstring& strValue, const wchar_t* szError, const wchar_t* szErrorTail = L"") {
  // The table's value type becomes the return type, so one function serves the enum tables and the
  // int tables alike.
  for (const auto& keyword : table) {
    if (strValue == keyword.szName) return keyword.value;
  }
  // The rejected word stands between the two texts; szErrorTail lets -receiveMode add the list of
  // words it accepts.
  throw new CException(szError + strValue + szErrorTail);
}

bool IsHelp(const std::wstring& strArg) {
  return strArg == L"-?" || strArg == L"-help" || strArg == L"/?" || strArg == L"/help";
}

// A cursor over argv that starts at 1, behind the program name. Current() needs AtEnd() to be
// false and Next() needs HasNext() to be true; neither checks this itself. The pointers are
// borrowed, so argv must outlive the reader.
class CArgumentReader {
 public:
  CArgumentReader(int argc, const wchar_t* const argv[]) : m_argc(argc), m_argv(argv) {}

  bool AtEnd() const { return m_i >= m_argc; }
  std::wstring Current() const { return m_argv[m_i]; }
  bool HasNext() const { return m_i + 1 < m_argc; }
  std::wstring Next() const { return m_argv[m_i + 1]; }

  /// The value of the current option; the missing one is counted with the
  /// program name as argument 0.
  std::wstring Value() const {
    // With "zentar -op" the cursor is at 1 and the message names argument 2.
    if (!HasNext()) throw new CException(L"The %d command line argument is not exists.", m_i + 1);
    return Next();
  }

  void SkipFlag() { m_i += 1; }
  void SkipOptionWithValue() { m_i += 2; }

 private:
  int m_argc;
  const wchar_t* const* m_argv;
  int m_i = 1;
};

}  // namespace

int LeadingDecimalInteger(const std::wstring& strText) {
  // wcstoll itself saturates at the 64-bit limits, so the two tests below also hold for longer
  // numbers: "99999999999" gives 2147483647, "12abc" gives 12 and "abc" gives 0.
  long long llValue = std::wcstoll(strText.c_str(), nullptr, 10);
  if (llValue > INT_MAX) return INT_MAX;
  if (llValue < INT_MIN) return INT_MIN;
  return static_cast<int>(llValue);
}

ParseOutcome ParseCommandLine(int argc, const wchar_t* const argv[], ProgramOptions& options,
                              std::istream& idInput) {
  CArgumentReader args(argc, argv);
  while (!args.AtEnd()) {
    std::wstring strArg = args.Current();
    // Help counts only where an option is expected: in "-file -?" the "-?" is taken as the file
    // name. An error in an earlier argument is thrown before a later help option is met.
    if (IsHelp(strArg)) return ParseOutcome::HelpRequested;

    if (strArg == L"-op") {
      options.operations.push_back(LookUp(kOperationWords, args.Value(), L"Unknown option: "));
    } else if (strArg == L"-times") {
      options.times = LeadingDecimalInteger(args.Value());
    } else if (strArg == L"-priority") {
      options.priority = LookUp(kPriorities, args.Value(), L"Unknown option: ");
    } else if (strArg == L"-file") {
      options.file = args.Value();
    } else if (strArg == L"-number") {
      options.number = args.Value();
    } else if (strArg == L"-queue") {
      options.folders.push_back(LookUp(kFolders, args.Value(), L"Unknown queue: "));
    } else if (strArg == L"-id") {
      options.ids.push_back(args.Value());
    } else if (strArg == L"-output") {
      options.output = LookUp(kOutputs, args.Value(), L"Unknown output: ");
    } else if (strArg == L"-cin") {
      // Read on the spot, so the IDs land between those of the -id options before and after it.
      IdListInput(options.ids, idInput);
      args.SkipFlag();
      // A flag has moved the cursor by one already; falling through to the end of the loop would
      // skip the next option.
      continue;
    } else if (strArg == L"-event") {
      options.events.push_back(LookUp(kEvents, args.Value(), L"Unknown event: "));
    } else if (strArg == L"-device") {
      options.device = args.Value();
    } else if (strArg == L"-receiveMode") {
      options.receiveMode =
          LookUp(kReceiveModes, args.Value(), L"Unknown receive mode: ",
                 L". The noAnswer or autoAnswer or manualAnswer receive mode available only.");
    } else if (strArg == L"-sendEnabled" || strArg == L"-sendNotEnabled") {
      options.sendEnabled = strArg == L"-sendEnabled";
      args.SkipFlag();
      continue;
    } else if (strArg == L"-retries") {
      // The one optional value: a following option is not consumed.
      if (!args.HasNext() || args.Next().compare(0, 1, L"-") == 0) {
        // "-retries -5" therefore stores 0 and leaves "-5" to the next pass, which rejects it as
        // an unknown argument. An empty next argument does not begin with a dash; it is consumed
        // and converts to 0.
        options.retries = 0;
        args.SkipFlag();
        continue;
      }
      options.retries = LeadingDecimalInteger(args.Next());
    } else if (strArg == L"-devices" || strArg == L"-devicesList") {
      options.devicesMode = strArg == L"-devices" ? 1 : 2;
      args.SkipFlag();
      continue;
    } else if (strArg == L"-TSID") {
      options.tsid = args.Value();
    } else if (strArg == L"-os") {
      options.osList.push_back(LookUp(kOsKinds, args.Value(), L"Unknown OS: "));
    } else {
      // The following argument is shown for context only and may be an option in its own right.
      throw new CException(L"Unknown argument: " + strArg + L" " + (args.HasNext() ? args.Next() : L""));
    }
    // Reached only by options that consumed a value, so there is an argument to skip and the
    // cursor ends at argc at most.
    args.SkipOptionWithValue();
  }
  return ParseOutcome::Parsed;
}
