/*
 * Answers a query from the server configuration if that handles the options, and otherwise goes
 * through the named folders. With IDs, each one is looked up in every named folder, in list order;
 * without IDs only the Inbox can be listed. Errors are raised when the loop reaches them, so
 * folders and IDs that came earlier have already been reported by then.
 */
#include "jobs/query_command.h"

#include "jobs/query_configuration.h"
#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

// Being noreturn, it can end a default case without a break. The number is the enum value, for
// example 4 for FolderIncoming.
[[noreturn]] void RaiseUnknownQueue(FolderKind eFolder) {
  throw new CException(L"Unknown queue = %d", static_cast<int>(eFolder));
}

void CheckFoldersOfIds(const ProgramOptions& options) {
  // One connection for the outgoing folders whatever -output says; each
  // Inbox lookup opens one of its own with the -output kind.
  CFaxServiceClient client(OutputNone);
  for (const std::wstring& strId : options.ids) {
    if (options.folders.empty()) throw new CException(L"Define a queue please");
    for (FolderKind eFolder : options.folders) {
      switch (eFolder) {
        case FolderOutbox:
          client.CheckOutgoingQueue2(strId);
          break;
        case FolderSent:
          client.CheckOutgoingArchive2(strId);
          break;
        case FolderInbox: {
          CFaxServiceClient inboxClient(options.output);
          // A fax still being received is not in the Inbox yet, so an ID the Inbox lacks is tried
          // in the Incoming queue.
          if (!inboxClient.CheckIncomingArchive(strId)) inboxClient.CheckIncomingQueue(strId);
          break;
        }
        default:
          RaiseUnknownQueue(eFolder);
      }
    }
  }
}

// Faxes being received are listed before those in the Inbox. The client exists before the output
// kind is checked, but a refused kind throws before any folder is opened.
void ListInbox(const ProgramOptions& options) {
  CFaxServiceClient client(options.output);
  switch (options.output) {
    case OutputNone:
      Transcript() << "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:"
                   << "\n" << "FaxID:           Status" << "\n" << "--------------------------" << "\n";
      client.CheckIncomingQueue();
      client.CheckIncomingArchive();
      Transcript() << "--------------------------" << "\n";
      break;
    case OutputIncomingList:
      client.CheckIncomingQueue();
      client.CheckIncomingArchive();
      break;
    default:
      throw new CException(L"Unavailable -output paramter. The incoming_list allowed only.");
  }
}

void CheckFoldersWithoutIds(const ProgramOptions& options) {
  if (options.folders.empty()) throw new CException(L"Define a queue please");
  for (FolderKind eFolder : options.folders) {
    switch (eFolder) {
      case FolderOutbox:
      case FolderSent:
        // There is no listing for the outgoing folders, so they need an ID.
        throw new CException(L"Define a Job ID please");
      case FolderInbox:
        ListInbox(options);
        break;
      default:
        RaiseUnknownQueue(eFolder);
    }
  }
}

}  // namespace

void RunQueryOperation(const ProgramOptions& options) {
  // False means that the options asked for no configuration, which leaves the folder check.
  if (!QueryFaxServerConfiguration(options)) RunFolderCheck(options);
}

void RunFolderCheck(const ProgramOptions& options) {
  Transcript() << "\nCheck a queue:" << "\n";
  if (!options.ids.empty()) {
    CheckFoldersOfIds(options);
  } else {
    CheckFoldersWithoutIds(options);
  }
}
