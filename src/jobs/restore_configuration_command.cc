#include "jobs/restore_configuration_command.h"

#include "reports/fax_service_client.h"
#include "support/my_file.h"

void RunRestoreConfigurationOperation(const ProgramOptions& /*options*/, std::istream& input) {
  Transcript() << "\nRestore the fax server configuration:" << "\n";
  // The client's busy hook lets the restore wait for a device in a call.
  CFaxServiceClient client(OutputNone);
  client.RestoreConfiguration(input);
}
