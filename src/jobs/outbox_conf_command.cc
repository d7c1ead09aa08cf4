#include "jobs/outbox_conf_command.h"

#include "reports/fax_service_client.h"
#include "support/my_file.h"

void RunOutboxConfOperation(const ProgramOptions& options) {
  Transcript() << "\nOutbox folder (outgoing queue) configuration:\n";
  // Without -retries there is nothing to set.
  if (options.retries < 0) return;
  CFaxServiceClient client(OutputNone);
  client.SetOutgoingQueueRetries(options.retries);
  // No blank after the colon here, unlike the block of a query; the restore
  // reads both.
  Transcript() << "  Retries:" << options.retries << "\n";
}
