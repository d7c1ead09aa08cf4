#include "app/operations.h"

#include "events/fax_service_client_wait_events.h"
#include "events/wait_command.h"
#include "faxserver/fax_server_interface_ext.h"
#include "jobs/send_command.h"
#include "reports/fax_service_client.h"
#include "support/exception.h"

namespace {

/// The flow of one operation; a wait stores its result in nResult.
using OperationFlow = void (*)(const ProgramOptions& options, int& nResult);

struct OperationEntry {
  Operation eOperation;
  /// Null while this build has no flow for the operation.
  OperationFlow pfnFlow;
};

// One entry per operation, in the order of the Operation values.
constexpr OperationEntry kOperationTable[] = {
    {OperationSend, [](const ProgramOptions& options, int&) { RunSendOperation(options); }},
    {OperationQuery, nullptr},
    {OperationDelete, nullptr},
    {OperationWait, [](const ProgramOptions& options, int& nResult) { nResult = RunWaitOperation(options); }},
    {OperationConf, nullptr},
    {OperationOutboxConf, nullptr},
    {OperationStatus, nullptr},
    {OperationRestoreConfiguration, nullptr},
    {OperationTest, nullptr},
};

// Operations whose flows this build does not have yet still need the fax
// service first, so they fail the way the service's absence shows; with a
// service they say plainly that they are missing.
[[noreturn]] void RunMissingOperation(Operation eOperation) {
  CFaxServerInterfaceExt connection;
  throw new CException(L"Operation %d is not available in this build of zentar.", static_cast<int>(eOperation));
}

}  // namespace

void RunOperation(Operation eOperation, const ProgramOptions& options, int& nResult) {
  // Changing a busy device waits for its job through the event wait, which
  // the client cannot reach from below.
  SetFaxDeviceBusyWait(&WaitUntilFaxJobStops);
  for (const OperationEntry& entry : kOperationTable) {
    if (entry.eOperation != eOperation) continue;
    if (entry.pfnFlow == nullptr) RunMissingOperation(eOperation);
    entry.pfnFlow(options, nResult);
    return;
  }
  throw new CException(L"Unknown option = %d", static_cast<int>(eOperation));
}
