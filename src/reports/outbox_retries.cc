#include "reports/outbox_retries.h"

#include "support/exception.h"
#include "support/my_file.h"

IFaxOutgoingQueuePtr COutboxRetries::Outbox() {
  IFaxOutgoingQueuePtr sipQueue = m_pConnection->GetFaxFolders()->GetOutgoingQueue();
  if (!sipQueue) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!");
  return sipQueue;
}

LONG COutboxRetries::Get() { return Outbox()->GetRetries(); }

void COutboxRetries::Set(LONG lRetries) {
  IFaxOutgoingQueuePtr sipQueue = Outbox();
  sipQueue->PutRetries(lRetries);
  sipQueue->Save();
}

void COutboxRetries::PrintConfiguration() {
  // Read first: a failing read must leave no half block behind.
  LONG lRetries = Get();
  Transcript() << "Outbox folder (outgoing queue) configuration:" << "\n" << "  Retries: " << static_cast<int>(lRetries)
               << "\n";
}
