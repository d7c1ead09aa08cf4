/*
 * Converts between TIFF files and bitmaps in which 1 is black. Reading hands the decoding to the
 * service's own page reader and moves the bits over; writing goes through libtiff, one directory a
 * page.
 */
#include "tiff_pages.h"

#include <tiffio.h>

#include "faxsvc/images/fax_page_reader.h"

bool ReadTiffPages(const std::string& strPath, std::vector<CTiffPage>& pages, std::string& strError) {
  pages.clear();
  std::vector<faxsvc::CPageBitmap> bitmaps;
  if (!faxsvc::ReadPageBitmaps(strPath, bitmaps, strError)) return false;
  for (faxsvc::CPageBitmap& bitmap : bitmaps) pages.push_back({bitmap.nWidth, bitmap.nHeight, std::move(bitmap.bits)});
  return true;
}

bool WriteTiffPages(const std::string& strPath, const std::vector<CTiffPage>& pages, const CTiffWriting& writing,
                    std::string& strError) {
  TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
  if (pTiff == nullptr) {
    strError = "cannot write " + strPath;
    return false;
  }
  bool bOk = true;
  // Stops at the first failure, but still reaches TIFFClose, which frees the handle.
  for (size_t nPage = 0; nPage < pages.size() && bOk; ++nPage) {
    const CTiffPage& page = pages[nPage];
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, page.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, page.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, writing.nCompression);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, writing.bZeroIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(pTiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // Puts the whole page into a single strip.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, page.nHeight);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 98.0);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(pTiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(nPage), static_cast<uint16_t>(pages.size()));
    // Rounds up to whole bytes: 1728 pixels take 216 bytes, 1729 take 217. The page's bits must
    // hold this many bytes for each row.
    const size_t nRowBytes = (page.nWidth + 7) / 8;
    std::vector<uint8_t> row(nRowBytes);
    for (uint32_t y = 0; y < page.nHeight && bOk; ++y) {
      for (size_t i = 0; i < nRowBytes; ++i) {
        uint8_t nBits = page.bits[y * nRowBytes + i];
        // The bitmap has 1 for black, so a file in which 0 is black needs each byte inverted,
        // padding bits included: 0xF0 becomes 0x0F.
        row[i] = writing.bZeroIsBlack ? static_cast<uint8_t>(~nBits) : nBits;
      }
      bOk = TIFFWriteScanline(pTiff, row.data(), y, 0) >= 0;
    }
    // Ends this page, so that the fields set next belong to a new one.
    bOk = bOk && TIFFWriteDirectory(pTiff);
  }
  TIFFClose(pTiff);
  if (!bOk) strError = "cannot write the pages of " + strPath;
  return bOk;
}
