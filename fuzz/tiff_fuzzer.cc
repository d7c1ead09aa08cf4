// The check of a submitted body: any bytes, as an open file, the way the
// service reads them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "faxsvc/images/tiff_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  int fd = memfd_create("body", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (nSize > 0 && write(fd, pData, nSize) != static_cast<ssize_t>(nSize)) std::abort();
  int nPages = -1;
  std::string strError;
  bool bFax = faxsvc::InspectTiffFd(fd, nPages, strError);
  close(fd);
  // An image that passes has pages a fax can carry; one that fails says why.
  if (bFax ? (nPages < 1 || nPages > faxsvc::kMaxFaxPages) : strError.empty()) std::abort();
  return 0;
}
