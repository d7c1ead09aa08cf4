// The outbox retry count of CFaxServiceClient: read, written, and printed as
// the block that ends a saved configuration.
#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

IFaxOutgoingQueuePtr GetOutgoingQueue(CFaxServerInterfaceExt& connection) {
  IFaxOutgoingQueuePtr sipQueue = connection.GetFaxFolders()->GetOutgoingQueue();
  if (!sipQueue) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!");
  return sipQueue;
}

}  // namespace

LONG CFaxServiceClient::GetOutgoingQueueRetries() { return GetOutgoingQueue(*this)->GetRetries(); }

void CFaxServiceClient::SetOutgoingQueueRetries(LONG lRetries) {
  IFaxOutgoingQueuePtr sipQueue = GetOutgoingQueue(*this);
  sipQueue->PutRetries(lRetries);
  sipQueue->Save();
}

void CFaxServiceClient::PrintOutboxConfiguration() {
  // Read first: a failing read must leave no half block behind.
  LONG lRetries = GetOutgoingQueueRetries();
  Transcript() << "Outbox folder (outgoing queue) configuration:" << "\n" << "  Retries: " << static_cast<int>(lRetries)
               << "\n";
}
