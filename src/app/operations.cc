#include "app/operations.h"

#include "support/exception.h"
#include "faxserver/fax_server_interface_ext.h"
#include "jobs/send_command.h"

namespace {

// Operations whose flows this build does not have yet still need the fax
// service first, so they fail the way the service's absence shows; with a
// service they say plainly that they are missing.
void RunMissingOperation(Operation eOperation) {
  CFaxServerInterfaceExt connection;
  throw new CException(L"Operation %d is not available in this build of zentar.", static_cast<int>(eOperation));
}

}  // namespace

void RunOperation(Operation eOperation, const ProgramOptions& options, int& /*nResult*/) {
  switch (eOperation) {
    case OperationSend:
      RunSendOperation(options);
      return;
    case OperationQuery:
    case OperationDelete:
    case OperationWait:
    case OperationConf:
    case OperationOutboxConf:
    case OperationStatus:
    case OperationRestoreConfiguration:
    case OperationTest:
      RunMissingOperation(eOperation);
      return;
  }
  throw new CException(L"Unknown option = %d", static_cast<int>(eOperation));
}
