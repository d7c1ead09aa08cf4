#include "app/operations.h"

#include <iostream>

#include "faxserver/fax_server_interface_ext.h"
#include "jobs/conf_command.h"
#include "jobs/delete_command.h"
#include "jobs/outbox_conf_command.h"
#include "jobs/query_command.h"
#include "jobs/restore_configuration_command.h"
#include "jobs/send_command.h"
#include "jobs/status_command.h"
#include "jobs/test_command.h"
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
    {OperationQuery, [](const ProgramOptions& options, int&) { RunQueryOperation(options); }},
    {OperationDelete, [](const ProgramOptions& options, int&) { RunDeleteOperation(options); }},
    {OperationWait, nullptr},
    {OperationConf, [](const ProgramOptions& options, int&) { RunConfOperation(options); }},
    {OperationOutboxConf, [](const ProgramOptions& options, int&) { RunOutboxConfOperation(options); }},
    {OperationStatus, [](const ProgramOptions& options, int&) { RunStatusOperation(options); }},
    {OperationRestoreConfiguration,
     [](const ProgramOptions& options, int&) { RunRestoreConfigurationOperation(options, std::cin); }},
    {OperationTest, [](const ProgramOptions& options, int&) { RunTestOperation(options); }},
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
  for (const OperationEntry& entry : kOperationTable) {
    if (entry.eOperation != eOperation) continue;
    if (entry.pfnFlow == nullptr) RunMissingOperation(eOperation);
    entry.pfnFlow(options, nResult);
    return;
  }
  throw new CException(L"Unknown option = %d", static_cast<int>(eOperation));
}
