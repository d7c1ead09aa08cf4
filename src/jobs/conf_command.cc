/*
 * Applies the receive mode, send permission and TSID to the selected fax device, then prints them.
 * The heading is written before the device is looked up, so it stays in the transcript on failure.
 */
#include "jobs/conf_command.h"

#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

void RunConfOperation(const ProgramOptions& options) {
  CFaxServiceClient client(OutputNone);
  Transcript() << "\nConfigure a fax device:\n";
  LONG lPosition = client.GetFaxDeviceIndexFromArgument(options.device);
  // The other devices keep their send permission.
  if (!client.ConfigureFaxDevices(options.receiveMode, options.sendEnabled, lPosition, options.tsid, false))
    throw new CException(ConfigureFaxDeviceFailedMessage(options.device));
  client.PrintFaxDeviceSettingsByIndex(options.receiveMode, options.sendEnabled, lPosition, options.tsid);
}
