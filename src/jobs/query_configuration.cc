/*
 * Prints the fax server's configuration in two independent steps, devices and then outbox retries,
 * each over a client of its own that is gone when the step returns.
 */
#include "jobs/query_configuration.h"

#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

bool QueryFaxDevices(const ProgramOptions& options) {
  if (options.devicesMode != 1 && options.devicesMode != 2) return false;
  bool bList = options.devicesMode == 2;
  Transcript() << (bList ? "\nList of all installed fax devices:\n" : "\nQuery data for all installed fax devices:\n");
  CFaxServiceClient client(OutputNone);
  client.SetDeviceNumber(bList ? 1 : 0);
  if (!client.EnumerateFaxDevices()) throw new CException(L"No fax devices were detected on the fax server");
  return true;
}

bool QueryOutboxRetries(const ProgramOptions& options) {
  // Only whether -retries was given counts; its value sets nothing here.
  if (options.retries == -1) return false;
  CFaxServiceClient client(OutputNone);
  client.PrintOutboxConfiguration();
  return true;
}

bool QueryFaxServerConfiguration(const ProgramOptions& options) {
  // Both calls stay outside the return expression: with a plain || a device report returning true
  // would skip the retries.
  bool bDevices = QueryFaxDevices(options);
  bool bRetries = QueryOutboxRetries(options);
  return bDevices || bRetries;
}
