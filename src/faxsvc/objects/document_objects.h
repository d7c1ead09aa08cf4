// The document family: a document, its recipients and its sender, whose
// properties live here until ConnectedSubmit, and the read-only copies of a
// job's recipient and sender.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "faxsvc/records/fax_job.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

struct CRecipientData {
  std::string strNumber;
  std::string strName;
};

/// A recipient; a job's copy is read-only, a document's is written through.
std::shared_ptr<CServiceObject> MakeRecipientObject(std::shared_ptr<CRecipientData> pData, bool bWritable);
/// A read-only copy of a job's sender.
std::shared_ptr<CServiceObject> MakeSenderObject(const std::array<std::string, kSenderFieldCount>& fields);
/// A new, empty document.
std::shared_ptr<CServiceObject> MakeDocumentObject();

}  // namespace faxsvc
