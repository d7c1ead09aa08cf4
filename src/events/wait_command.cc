#include "events/wait_command.h"

#include "events/fax_service_client_wait_events.h"
#include "support/my_file.h"

int RunWaitOperation(const ProgramOptions& options) {
  Transcript() << "\n" << "Waiting for the Fax Server events:" << "\n";
  // The handlers take IDs off the list as their jobs go; the command line's stays as it was.
  JobIdList jobIds = options.ids;
  EventKindList eventKinds = options.events;
  CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, options.times, options.tsid.c_str(), options.device.c_str());
  return wait.WaitForEvents();
}
