/*
 * Checks the arguments, echoes them to the transcript and submits the fax through a client that
 * lives until the function returns. Both checks come first, so a missing file or number prints no
 * heading and opens no connection.
 */
#include "jobs/send_command.h"

#include "support/my_file.h"
#include "support/exception.h"
#include "reports/fax_service_client.h"
#include "support/ansi_text.h"

void RunSendOperation(const ProgramOptions& options) {
  if (options.file.empty()) throw new CException(L"Unknown file for faxing");
  if (options.number.empty()) throw new CException(L"Unknown number for faxing");

  Transcript() << "\n" << "\n" << " Submit a fax to Fax Service:" << "\n"
               << "  File        : " << WideToAnsi(options.file) << "\n"
               << "  Phone number: " << WideToAnsi(options.number) << "\n" << "\n";

  CFaxServiceClient client(options.output);
  client.SendTestFax(_bstr_t(options.number.c_str()), static_cast<unsigned>(options.times),
                     _bstr_t(options.file.c_str()), options.priority);
}
