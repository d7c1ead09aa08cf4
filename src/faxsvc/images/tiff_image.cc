#include "faxsvc/images/tiff_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace faxsvc {

namespace {

// The name libtiff knows the image by. libtiff puts its file name into its
// messages, and the service's spool path means nothing to the client that
// sent the body (and is nobody's business), so it never learns the path and
// this name is taken out of what it says.
const char kImageName[] = "image";

thread_local std::string t_strTiffError;
// The first warning since it was cleared: a decoder that gives up on a strip
// says why only in a warning.
thread_local std::string t_strTiffWarning;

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

void RecordWarning(const char*, const char* szFormat, va_list args) {
  if (!t_strTiffWarning.empty()) return;
  char sz[512];
  std::vsnprintf(sz, sizeof sz, szFormat, args);
  t_strTiffWarning = WithoutImageName(sz);
}

const uint32_t kFaxWidths[] = {
    1728, 2048, 2432,  // A4, B4, A3 at 8 dots per mm (standard and fine)
    2592, 3072, 3648,  // at 300 dots per inch
    3456, 4096, 4864,  // at 16 dots per mm
};

std::string WidthsText() {
  return "1728, 2048 or 2432 pixels wide (A4, B4, A3), or 2592, 3072, 3648 at 300 dots per inch, or 3456, 4096, "
         "4864 at 16 dots per mm";
}

std::string PageText(int nPage) { return "page " + std::to_string(nPage) + " of the TIFF image"; }

// What spandsp's T.4 sender takes of a page: one bit of one sample a pixel,
// in strips that libtiff decodes.
bool CheckPageKind(TIFF* pTiff, const std::string& strPage, std::string& strError) {
  uint16_t nBits = 1, nSamples = 1, nCompression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &nCompression);
  if (nBits != 1) {
    strError = strPage + " has " + std::to_string(nBits) + " bits per sample; a fax page has 1";
    return false;
  }
  if (nSamples != 1) {
    strError = strPage + " has " + std::to_string(nSamples) + " samples per pixel; a fax page has 1";
    return false;
  }
  if (!TIFFIsCODECConfigured(nCompression)) {
    strError = strPage + " is compressed with scheme " + std::to_string(nCompression) + ", which cannot be decoded";
    return false;
  }
  if (TIFFIsTiled(pTiff)) {
    strError = strPage + " is in tiles; a fax page is in strips";
    return false;
  }
  return true;
}

// Decodes every row of every page, as the sending modem will: a page it
// cannot decode would go out without its rows, so the fax is refused now
// rather than "sent" with nothing on it.
bool DecodePages(TIFF* pTiff, int nPages, std::string& strError) {
  std::vector<uint8_t> row;
  for (int nPage = 1; nPage <= nPages; ++nPage) {
    if (!TIFFSetDirectory(pTiff, static_cast<tdir_t>(nPage - 1))) {
      strError = "damaged TIFF image (" + PageText(nPage) + " cannot be read again)";
      return false;
    }
    uint32_t nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    row.resize(static_cast<size_t>(TIFFScanlineSize(pTiff)));
    for (uint32_t nRow = 0; nRow < nHeight; ++nRow) {
      t_strTiffError.clear();
      t_strTiffWarning.clear();
      if (TIFFReadScanline(pTiff, row.data(), nRow, 0) < 0) {
        const std::string& strWhy = t_strTiffError.empty() ? t_strTiffWarning : t_strTiffError;
        strError = PageText(nPage) + " cannot be decoded at row " + std::to_string(nRow + 1) +
                   (strWhy.empty() ? std::string() : " (" + strWhy + ")");
        return false;
      }
    }
  }
  return true;
}

// Walks the directories of an open image, then decodes its pages.
bool InspectPages(TIFF* pTiff, int& nPages, std::string& strError) {
  int nCount = 0;
  do {
    if (++nCount > kMaxFaxPages) {
      strError = "the TIFF image has more than " + std::to_string(kMaxFaxPages) + " pages; a fax has at most " +
                 std::to_string(kMaxFaxPages);
      return false;
    }
    std::string strPage = PageText(nCount);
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
    if (!CheckPageKind(pTiff, strPage, strError)) return false;
  } while (TIFFReadDirectory(pTiff));
  if (!t_strTiffError.empty()) {
    strError = "damaged TIFF image (" + t_strTiffError + ")";
    return false;
  }
  if (!DecodePages(pTiff, nCount, strError)) return false;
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
    : m_previousError(TIFFSetErrorHandler(RecordError)), m_previousWarning(TIFFSetWarningHandler(RecordWarning)) {
  t_strTiffError.clear();
  t_strTiffWarning.clear();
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

}  // namespace faxsvc
