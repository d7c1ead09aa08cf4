#include "faxsvc/tiff_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace faxservice {

namespace {

// The name libtiff knows the image by. libtiff puts its file name into its
// messages, and the service's spool path means nothing to the client that
// sent the body (and is nobody's business), so it never learns the path and
// this name is taken out of what it says.
const char kImageName[] = "image";

thread_local std::string t_strTiffError;

std::string WithoutImageName(std::string strText) {
  const std::string strPrefix = std::string(kImageName) + ": ";
  for (size_t nAt; (nAt = strText.find(strPrefix)) != std::string::npos;) strText.erase(nAt, strPrefix.size());
  return strText;
}

void RecordError(const char*, const char* szFormat, va_list args) {
  char sz[512];
  std::vsnprintf(sz, sizeof sz, szFormat, args);
  t_strTiffError = WithoutImageName(sz);
}

void IgnoreWarning(const char*, const char*, va_list) {}

const uint32_t kFaxWidths[] = {
    1728, 2048, 2432,  // A4, B4, A3 at 8 dots per mm (standard and fine)
    2592, 3072, 3648,  // at 300 dots per inch
    3456, 4096, 4864,  // at 16 dots per mm
};

std::string WidthsText() {
  return "1728, 2048 or 2432 pixels wide (A4, B4, A3), or 2592, 3072, 3648 at 300 dots per inch, or 3456, 4096, "
         "4864 at 16 dots per mm";
}

// Walks the directories of an open image.
bool InspectPages(TIFF* pTiff, int& nPages, std::string& strError) {
  int nCount = 0;
  do {
    if (++nCount > kMaxFaxPages) {
      strError = "the TIFF image has more than " + std::to_string(kMaxFaxPages) + " pages; a fax has at most " +
                 std::to_string(kMaxFaxPages);
      return false;
    }
    std::string strPage = "page " + std::to_string(nCount) + " of the TIFF image";
    uint32_t nWidth = 0, nHeight = 0;
    if (!TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth) || !TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight) ||
        nWidth == 0 || nHeight == 0) {
      strError = strPage + " has no size";
      return false;
    }
    if (!IsFaxPageWidth(nWidth)) {
      strError = strPage + " is " + std::to_string(nWidth) + " pixels wide; a fax page is " + WidthsText();
      return false;
    }
    if (nHeight > kMaxFaxPageRows) {
      strError = strPage + " has " + std::to_string(nHeight) + " rows; a fax page has at most " +
                 std::to_string(kMaxFaxPageRows);
      return false;
    }
  } while (TIFFReadDirectory(pTiff));
  if (!t_strTiffError.empty()) {
    strError = "damaged TIFF image (" + t_strTiffError + ")";
    return false;
  }
  nPages = nCount;
  return true;
}

// libtiff reads through these, at an offset of their own, so the caller's
// descriptor keeps its offset and stays open.
using CReader = CTiffReader::CSource;

tmsize_t ReadProc(thandle_t h, void* p, tmsize_t n) {
  CReader* pReader = static_cast<CReader*>(h);
  ssize_t nRead;
  do {
    nRead = pread(pReader->fd, p, static_cast<size_t>(n), static_cast<off_t>(pReader->nOffset));
  } while (nRead < 0 && errno == EINTR);
  if (nRead > 0) pReader->nOffset += static_cast<toff_t>(nRead);
  return nRead;
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SizeProc(thandle_t h) {
  struct stat info;
  return fstat(static_cast<CReader*>(h)->fd, &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}

toff_t SeekProc(thandle_t h, toff_t nOffset, int nWhence) {
  CReader* pReader = static_cast<CReader*>(h);
  if (nWhence == SEEK_SET) pReader->nOffset = nOffset;
  else if (nWhence == SEEK_CUR) pReader->nOffset += nOffset;
  else if (nWhence == SEEK_END) pReader->nOffset = SizeProc(h) + nOffset;
  return pReader->nOffset;
}

int CloseProc(thandle_t) { return 0; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

bool IsFaxPageWidth(uint32_t nWidth) {
  for (uint32_t nFaxWidth : kFaxWidths)
    if (nWidth == nFaxWidth) return true;
  return false;
}

// libtiff reports through process-wide handlers; the service is single-threaded.
CTiffReader::CTiffReader()
    : m_previousError(TIFFSetErrorHandler(RecordError)), m_previousWarning(TIFFSetWarningHandler(IgnoreWarning)) {
  t_strTiffError.clear();
}

CTiffReader::~CTiffReader() {
  if (m_pTiff != nullptr) TIFFClose(m_pTiff);
  TIFFSetErrorHandler(m_previousError);
  TIFFSetWarningHandler(m_previousWarning);
}

bool CTiffReader::Open(int fd, std::string& strError) {
  m_source = CSource{fd, 0};
  m_pTiff = TIFFClientOpen(kImageName, "rm", &m_source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                           UnmapProc);
  if (m_pTiff != nullptr) return true;
  std::string strWhy = TakeError();
  strError = "not a TIFF image" + (strWhy.empty() ? std::string() : " (" + strWhy + ")");
  return false;
}

std::string CTiffReader::TakeError() {
  std::string str;
  str.swap(t_strTiffError);
  return str;
}

bool InspectTiffFd(int fd, int& nPages, std::string& strError) {
  CTiffReader reader;
  return reader.Open(fd, strError) && InspectPages(reader.Tiff(), nPages, strError);
}

bool InspectTiff(const std::string& strPath, int& nPages, std::string& strError) {
  int fd = open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    strError = std::string("cannot open the image: ") + std::strerror(errno);
    return false;
  }
  bool bOk = InspectTiffFd(fd, nPages, strError);
  close(fd);
  return bOk;
}

}  // namespace faxservice
