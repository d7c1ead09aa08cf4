#include "app/operations.h"

#include <iostream>

#include "events/fax_service_client_wait_events.h"
#include "events/wait_command.h"
#include "jobs/conf_command.h"
#include "jobs/delete_command.h"
#include "jobs/outbox_conf_command.h"
#include "jobs/query_command.h"
#include "jobs/restore_configuration_command.h"
#include "jobs/send_command.h"
#include "jobs/status_command.h"
#include "jobs/test_command.h"
#include "reports/fax_service_client.h"
#include "support/exception.h"

namespace {

/// The flow of one operation; a wait stores its result in nResult.
using OperationFlow = void (*)(const ProgramOptions& options, int& nResult);

struct OperationEntry {
  Operation eOperation;
  OperationFlow pfnFlow;
};

// One entry per operation, in the order of the Operation values.
constexpr OperationEntry kOperationTable[] = {
    {OperationSend, [](const ProgramOptions& options, int&) { RunSendOperation(options); }},
    {OperationQuery, [](const ProgramOptions& options, int&) { RunQueryOperation(options); }},
    {OperationDelete, [](const ProgramOptions& options, int&) { RunDeleteOperation(options); }},
    {OperationWait, [](const ProgramOptions& options, int& nResult) { nResult = RunWaitOperation(options); }},
    {OperationConf, [](const ProgramOptions& options, int&) { RunConfOperation(options); }},
    {OperationOutboxConf, [](const ProgramOptions& options, int&) { RunOutboxConfOperation(options); }},
    {OperationStatus, [](const ProgramOptions& options, int&) { RunStatusOperation(options); }},
    {OperationRestoreConfiguration,
     [](const ProgramOptions& options, int&) { RunRestoreConfigurationOperation(options, std::cin); }},
    {OperationTest, [](const ProgramOptions& options, int&) { RunTestOperation(options); }},
};

}  // namespace

void RunOperation(Operation eOperation, const ProgramOptions& options, int& nResult) {
  // Changing a busy device waits for its job through the event wait, which
  // the client cannot reach from below.
  SetFaxDeviceBusyWait(&WaitUntilFaxJobStops);
  for (const OperationEntry& entry : kOperationTable) {
    if (entry.eOperation != eOperation) continue;
    entry.pfnFlow(options, nResult);
    return;
  }
  throw new CException(L"Unknown option = %d", static_cast<int>(eOperation));
}
