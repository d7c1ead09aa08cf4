#include "jobs/delete_command.h"

#include <string>

#include "reports/fax_service_client.h"
#include "support/my_file.h"

namespace {

// An ID is most often one that a send run printed, whose fax has reached
// Sent Items by the time anyone deletes it.
const FolderKind kIdSearchOrder[] = {FolderSent, FolderOutbox, FolderIncoming, FolderInbox};
const FolderKind kEmptyingOrder[] = {FolderOutbox, FolderSent, FolderIncoming, FolderInbox};

/// The folder's deletion; false for an ID the folder does not hold, and for
/// a value that names no folder.
bool DeleteFromFolder(CFaxServiceClient& client, FolderKind eFolder, const std::wstring& strId) {
  switch (eFolder) {
    case FolderOutbox: return client.DeleteOutgoingQueue(strId);
    case FolderSent: return client.DeleteOutgoingArchive(strId);
    case FolderIncoming: return client.DeleteIncomingQueue(strId);
    case FolderInbox: return client.DeleteIncomingArchive(strId);
  }
  return false;
}

template <class Folders>
void DeleteFromFirstHolder(CFaxServiceClient& client, const Folders& folders, const std::wstring& strId) {
  for (FolderKind eFolder : folders)
    if (DeleteFromFolder(client, eFolder, strId)) return;
}

template <class Folders>
void EmptyFolders(CFaxServiceClient& client, const Folders& folders) {
  for (FolderKind eFolder : folders) DeleteFromFolder(client, eFolder, std::wstring());
}

}  // namespace

void RunDeleteOperation(const ProgramOptions& options) {
  Transcript() << "\nDeleting faxes:\n";
  CFaxServiceClient client(OutputNone);
  if (!options.ids.empty()) {
    for (const std::wstring& strId : options.ids) {
      // An empty ID (an ID file's "Job id:" line with nothing after it) names
      // no fax; given to a folder's deletion it would empty the folder.
      if (strId.empty()) continue;
      if (options.folders.empty()) DeleteFromFirstHolder(client, kIdSearchOrder, strId);
      else DeleteFromFirstHolder(client, options.folders, strId);
    }
  } else if (options.folders.empty()) {
    EmptyFolders(client, kEmptyingOrder);
  } else {
    EmptyFolders(client, options.folders);
  }
}
