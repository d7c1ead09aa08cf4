/*
 * Takes a client's fax image into the store as a temporary file, then inspects that copy as a
 * TIFF. A body of the wrong kind is refused before anything is copied, and a copy that fails
 * inspection is removed again.
 */
#include "faxsvc/service/body_import.h"

#include <sys/stat.h>

#include "faxsvc/images/tiff_image.h"
#include "faxsvc/service/job_records.h"

namespace faxsvc {

CResult ImportBody(CFaxStore& store, const CValue& body, std::string& strTempName, int64_t& nSize, int& nPages) {
  // Stays -1 for a body given as bytes, which makes the import below pass those bytes instead of
  // an empty string.
  int fd = -1;
  if (body.IsEmpty()) return CResult::Error(kHrFileNotFound, "The document has no body file");
  if (body.Type() == EValueType::kFd) {
    fd = body.AsFd();
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
      return CResult::Error(kHrInvalidData, "The body is not a regular file");
  } else if (body.Type() != EValueType::kBytes) {
    return CResult::Error(kHrTypeMismatch, "The body must be a file descriptor or bytes");
  }
  if (!store.Images().Import(fd, fd < 0 ? body.AsBytes() : std::string(), kMaxImageBytes, strTempName, nSize))
    return CResult::Error(HrOfStoreCause(store.ErrorCause(), kHrInvalidData), "Cannot take the body: " + store.Error());
  std::string strError;
  // The copy is inspected rather than the client's file, so what was checked is what is kept.
  if (!InspectTiff(store.Images().Path(strTempName), nPages, strError)) {
    store.Images().Remove(strTempName);
    return CResult::Error(kHrInvalidData, "The body is not a fax image: " + strError);
  }
  return CResult::Ok();
}

}  // namespace faxsvc
