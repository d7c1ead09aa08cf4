#include "app/main_handler.h"

#include <iostream>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "support/my_file.h"
#include "app/operations.h"
#include "app/os_info.h"
#include "app/start_banner.h"
#include "app/usage_screen.h"
#include "app/version_text.h"
#include "server_connection/com_error_report.h"
#include "support/exception.h"
#include "platform/com/comdef.h"
#include "support/ansi_text.h"

namespace {

// The range test relies on the numeric order of OsKind: Me, 98, NT and 95 are 7 to 10. A new value
// placed between them would be refused too.
bool IsRefused(OsKind eKind) {
  return eKind == OsWindows7 || (eKind >= OsWindowsMe && eKind <= OsWindows95);
}

void PrintCommandLine(int argc, const wchar_t* const argv[]) {
  for (int i = 0; i < argc; ++i) Transcript() << " " << WideToAnsi(argv[i]);
  Transcript() << "\n";
}

// The -os check: nothing is printed when the running system is listed.
int CheckOs(const ProgramOptions& options) {
  OsKind eRunning = DetectOs().kind;
  for (OsKind eListed : options.osList) {
    if (eListed == eRunning) return 0;
  }
  Transcript() << "Incorrect OS: " << WideToAnsi(OsKindName(eRunning)) << "\n";
  return 1;
}

}  // namespace

int _tmain(int argc, const wchar_t* const argv[]) {
  int nResult = 0;
  std::wstring strError;
  try {
    std::string strVersionText = WideToAnsi(VersionText());
    OsInfo osInfo = DetectOs();
    if (IsRefused(osInfo.kind)) throw new CException(L"OS Version does not support this feature.\n");

    if (argc < 2) {
      PrintUsageScreen();
      return -1;
    }
    ProgramOptions options;
    // The command line is printed before it is parsed, so a parse error follows the arguments that
    // caused it.
    if (Transcript().IsCreated()) PrintStartBanner(strVersionText, osInfo);
    PrintCommandLine(argc, argv);
    if (ParseCommandLine(argc, argv, options, std::cin) == ParseOutcome::HelpRequested) {
      PrintUsageScreen();
      return nResult;
    }

    // A system list takes precedence: operations given along with it are not run.
    if (!options.osList.empty()) {
      nResult = CheckOs(options);
    } else if (options.operations.empty()) {
      throw new CException(L"Define a option please");
    } else {
      // The first operation that throws ends the loop, and the rest are skipped.
      for (Operation eOperation : options.operations) RunOperation(eOperation, options, nResult);
    }
  } catch (CException* pException) {
    // CException is thrown as a pointer from new, so the handler has to delete it.
    std::unique_ptr<CException> owner(pException);
    strError = pException->m_strMessage;
  } catch (const _com_error& error) {
    strError = TopLevelComErrorReport(error);
  } catch (...) {
    strError = L"Unhandled exception!!!\n_tmain\n";
  }

  if (strError.empty()) return nResult;
  // Outside the protected region a transcript that cannot be written must not
  // end the process abnormally nor cut the line short on the console; the
  // exit code still says the run failed.
  Transcript().PrintWithoutRaising({"\n", " ERROR: ", WideToAnsi(strError), "\n"});
  return 1;
}
