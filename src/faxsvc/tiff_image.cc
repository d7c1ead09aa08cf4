#include "faxsvc/tiff_image.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace faxservice {

namespace {

// More pages than any fax has; a loop of directories ends here too.
constexpr int kMaxPages = 10000;

thread_local std::string t_strTiffError;

// libtiff names the file as its module: the service's own spool path, which
// means nothing to the client that sent the body, so only the message is kept.
void RecordError(const char*, const char* szFormat, va_list args) {
  char sz[512];
  std::vsnprintf(sz, sizeof sz, szFormat, args);
  t_strTiffError = sz;
}

void IgnoreWarning(const char*, const char*, va_list) {}

}  // namespace

bool InspectTiff(const std::string& strPath, int& nPages, std::string& strError) {
  // libtiff reports through process-wide handlers; the service is single-threaded.
  TIFFErrorHandler previousError = TIFFSetErrorHandler(RecordError);
  TIFFErrorHandler previousWarning = TIFFSetWarningHandler(IgnoreWarning);
  t_strTiffError.clear();
  bool bOk = false;
  TIFF* pTiff = TIFFOpen(strPath.c_str(), "rm");
  if (pTiff == nullptr) {
    strError = "not a TIFF image" + (t_strTiffError.empty() ? std::string() : " (" + t_strTiffError + ")");
  } else {
    int nCount = 0;
    bOk = true;
    do {
      uint32_t nWidth = 0, nHeight = 0;
      if (!TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth) || !TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight) ||
          nWidth == 0 || nHeight == 0) {
        strError = "page " + std::to_string(nCount + 1) + " of the TIFF image has no size";
        bOk = false;
        break;
      }
      if (++nCount > kMaxPages) {
        strError = "the TIFF image has more than " + std::to_string(kMaxPages) + " pages";
        bOk = false;
        break;
      }
    } while (TIFFReadDirectory(pTiff));
    if (bOk && !t_strTiffError.empty()) {
      strError = "damaged TIFF image (" + t_strTiffError + ")";
      bOk = false;
    }
    if (bOk) nPages = nCount;
    TIFFClose(pTiff);
  }
  TIFFSetErrorHandler(previousError);
  TIFFSetWarningHandler(previousWarning);
  return bOk;
}

}  // namespace faxservice
