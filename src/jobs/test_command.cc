#include "jobs/test_command.h"

#include "reports/fax_service_client.h"
#include "support/ansi_text.h"
#include "support/exception.h"
#include "support/my_file.h"

void RunTestOperation(const ProgramOptions& options) {
  Transcript() << "\nTest for fax device: " << WideToAnsi(options.device) << "\n";
  if (options.device.empty()) throw new CException(L"Define a fax device for testing");
  CFaxServiceClient client(OutputNone);
  std::wstring strName = client.GetFaxDeviceNameFromArgument(options.device);
  if (strName.empty()) throw new CException(L"The fax device " + options.device + L" was not detected.");
  // The name as the fax service has it, which a position does not show.
  Transcript() << " The fax device \"" << WideToAnsi(strName) << "\" was detected." << "\n";
}
