/*
 * Decodes the pages of a TIFF image into one-bit bitmaps in which a set bit is black, whichever
 * way round the file stores them. A reader is opened on a descriptor, and pages are then read by
 * number, counting from 1. Each page is checked for format and size before memory is taken for its
 * pixels. Failures return false and leave a message in the reader, to which the path-based
 * function adds the file name.
 */
#include "faxsvc/images/fax_page_reader.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// Resolution in dots per inch, from the tags of the current page.
double DotsPerInch(TIFF* pTiff, ttag_t nTag) {
  // Gives 0 when the tag is missing or the unit is none, so 0 means unknown. Values per centimeter
  // are converted: 77 becomes 195.58 dots per inch.
  float fValue = 0;
  uint16_t nUnit = RESUNIT_INCH;
  if (!TIFFGetField(pTiff, nTag, &fValue)) return 0;
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &nUnit);
  if (nUnit == RESUNIT_CENTIMETER) return fValue * 2.54;
  return nUnit == RESUNIT_NONE ? 0 : fValue;
}

}  // namespace

bool CFaxPageReader::Open(int fd) {
  m_bOpen = m_reader.Open(fd, m_strError);
  return m_bOpen;
}

int CFaxPageReader::Pages() {
  return m_bOpen ? TIFFNumberOfDirectories(m_reader.Tiff()) : 0;
}

bool CFaxPageReader::Fail(int nPage, const std::string& strWhat) {
  m_strError = "page " + std::to_string(nPage) + " " + strWhat;
  return false;
}

// Resets the page first, so nothing of an earlier one remains. After a failure the page may be
// partly filled and must not be used.
bool CFaxPageReader::ReadPage(int nPage, CPageBitmap& page) {
  TIFF* pTiff = m_reader.Tiff();
  page = CPageBitmap();
  if (!m_bOpen) return Fail(nPage, "cannot be read: the image is not open");
  if (nPage < 1 || nPage > Pages())
    return Fail(nPage, "is not in the image, which has " + std::to_string(Pages()) + (Pages() == 1 ? " page" : " pages"));
  if (!TIFFSetDirectory(pTiff, static_cast<tdir_t>(nPage - 1))) return Fail(nPage, "cannot be read");
  // These starting values stand wherever the file has no tag and libtiff supplies no default.
  uint16_t nSamples = 1, nBits = 1, nPhotometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &page.nWidth);
  TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &page.nHeight);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &nBits);
  TIFFGetFieldDefaulted(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
  if (page.nWidth == 0 || page.nHeight == 0) return Fail(nPage, "has no size");
  if (nSamples != 1 || nBits != 1)
    return Fail(nPage, "is not black and white (" + std::to_string(nSamples) + " samples of " + std::to_string(nBits) +
                           " bits a pixel); a fax page has one bit a pixel");
  // Must stay ahead of the allocation below, so that dimensions claimed by a damaged file cannot
  // ask for huge amounts of memory.
  if (page.nHeight > kMaxFaxPageRows || page.nWidth > 16384)
    return Fail(nPage, "is larger than a fax page (" + std::to_string(page.nWidth) + " x " +
                           std::to_string(page.nHeight) + " pixels)");
  page.dXResolution = DotsPerInch(pTiff, TIFFTAG_XRESOLUTION);
  page.dYResolution = DotsPerInch(pTiff, TIFFTAG_YRESOLUTION);
  const size_t nBytes = page.RowBytes();
  tmsize_t nRowSize = TIFFScanlineSize(pTiff);
  // The copy loop reads nBytes from every decoded row, so a shorter row would be read past its
  // end. Longer rows are fine; the rest is ignored.
  if (nRowSize < static_cast<tmsize_t>(nBytes)) return Fail(nPage, "has rows shorter than its width");
  std::vector<uint8_t> row(static_cast<size_t>(nRowSize));
  page.bits.resize(nBytes * page.nHeight);
  const bool bInvert = nPhotometric == PHOTOMETRIC_MINISBLACK;
  // Keeps the leftmost width % 8 bits of a row's last byte. Width 1728 divides evenly and keeps
  // 0xFF; width 1732 leaves 4, and 0xFF00 >> 4 cut to a byte is 0xF0.
  const uint8_t nLastMask = page.nWidth % 8 == 0 ? 0xFF : static_cast<uint8_t>(0xFF00 >> (page.nWidth % 8));
  for (uint32_t y = 0; y < page.nHeight; ++y) {
    // Rows are read strictly from the top, since compressed fax data can depend on the row before.
    if (TIFFReadScanline(pTiff, row.data(), y, 0) < 0) {
      std::string strWhy = CTiffReader::TakeError();
      return Fail(nPage, "cannot be decoded at row " + std::to_string(y + 1) + (strWhy.empty() ? "" : " (" + strWhy + ")"));
    }
    uint8_t* pOut = page.bits.data() + y * nBytes;
    // Inverting also turns zero padding into ones, so the mask has to come after it.
    for (size_t i = 0; i < nBytes; ++i) pOut[i] = bInvert ? static_cast<uint8_t>(~row[i]) : row[i];
    // Bits past the width are padding, whatever the writer left in them.
    pOut[nBytes - 1] &= nLastMask;
  }
  return true;
}

// All or nothing by its result, but on failure the vector still holds the pages decoded before the
// bad one.
bool ReadPageBitmaps(const std::string& strPath, std::vector<CPageBitmap>& pages, std::string& strError) {
  pages.clear();
  CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid()) {
    strError = "cannot open " + strPath + ": " + std::strerror(errno);
    return false;
  }
  // Declared after the descriptor, so it is destroyed while that is still open.
  CFaxPageReader reader;
  if (!reader.Open(fd.Get())) {
    strError = strPath + ": " + reader.Error();
    return false;
  }
  for (int nPage = 1; nPage <= reader.Pages(); ++nPage) {
    CPageBitmap page;
    if (!reader.ReadPage(nPage, page)) {
      strError = strPath + ": " + reader.Error();
      return false;
    }
    pages.push_back(std::move(page));
  }
  return true;
}

}  // namespace faxsvc
