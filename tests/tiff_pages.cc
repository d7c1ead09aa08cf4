#include "tiff_pages.h"

#include <tiffio.h>

namespace {

void Quiet(const char*, const char*, va_list) {}

}  // namespace

bool ReadTiffPages(const std::string& strPath, std::vector<CTiffPage>& pages, std::string& strError) {
  pages.clear();
  TIFFErrorHandler previousError = TIFFSetErrorHandler(Quiet);
  TIFFErrorHandler previousWarning = TIFFSetWarningHandler(Quiet);
  TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
  bool bOk = pTiff != nullptr;
  if (!bOk) strError = "cannot open " + strPath + " as a TIFF";
  while (bOk) {
    CTiffPage page;
    uint16_t nPhotometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &page.nWidth);
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &page.nHeight);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
    tmsize_t nRow = TIFFScanlineSize(pTiff);
    size_t nBytes = (page.nWidth + 7) / 8;
    if (nRow < static_cast<tmsize_t>(nBytes)) {
      strError = "page " + std::to_string(pages.size() + 1) + " of " + strPath + " is not one bit a pixel";
      bOk = false;
      break;
    }
    std::vector<uint8_t> row(static_cast<size_t>(nRow));
    for (uint32_t y = 0; y < page.nHeight && bOk; ++y) {
      if (TIFFReadScanline(pTiff, row.data(), y, 0) < 0) {
        strError = "cannot decode row " + std::to_string(y) + " of page " + std::to_string(pages.size() + 1);
        bOk = false;
      }
      for (size_t i = 0; i < nBytes; ++i)
        page.bits.push_back(nPhotometric == PHOTOMETRIC_MINISBLACK ? static_cast<uint8_t>(~row[i]) : row[i]);
      // Bits past the width are padding, whatever the writer left in them.
      if (page.nWidth % 8 != 0) page.bits.back() &= static_cast<uint8_t>(0xFF00 >> (page.nWidth % 8));
    }
    if (!bOk) break;
    pages.push_back(std::move(page));
    if (!TIFFReadDirectory(pTiff)) break;
  }
  if (pTiff != nullptr) TIFFClose(pTiff);
  TIFFSetErrorHandler(previousError);
  TIFFSetWarningHandler(previousWarning);
  return bOk;
}
