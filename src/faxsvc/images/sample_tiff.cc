/*
 * Draws a fax-like page row by row and writes each row straight to a multi-page Group 4 TIFF.
 * Every pixel follows from page number, row and shape alone, so the same arguments give the same
 * picture each time. Measures are scaled from the page's width and height, except for the word
 * lengths and gaps, which are fixed pixel counts. The overload with bFine only fills in a shape
 * and passes it on.
 */
#include "faxsvc/images/sample_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace faxsvc {

namespace {

// Blackens the pixels from nFrom up to but not including nTo, cut off at the end of the row's
// bytes.
void SetBlack(std::vector<uint8_t>& row, int nFrom, int nTo) {
  int nWidth = static_cast<int>(row.size()) * 8;
  for (int x = nFrom; x < nTo && x < nWidth; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// One scan line of a page: a heading band, lines of "words" whose lengths vary
// by a fixed pattern, and page-number blocks at the bottom right.
std::vector<uint8_t> DrawRow(int nPage, int y, int nWidth, int nHeight) {
  std::vector<uint8_t> row(static_cast<size_t>((nWidth + 7) / 8), 0);
  const int nMargin = nWidth * 120 / 1728;
  // At least 1, since it divides below and a page of fewer than 40 rows would give 0. The usual
  // 1143 rows give 28.
  const int nLineHeight = std::max(1, nHeight / 40);
  if (y >= nLineHeight * 2 && y < nLineHeight * 3) {
    SetBlack(row, nMargin, nWidth - nMargin);  // heading rule
    return row;
  }
  int nLine = y / nLineHeight;
  int nInLine = y % nLineHeight;
  // Ink fills the middle half of a text line: with a height of 28, rows 7 to 20 of each. With a
  // height of 1 the range is empty and no words are drawn.
  if (nLine >= 4 && nLine < 32 && nInLine >= nLineHeight / 4 && nInLine < nLineHeight * 3 / 4) {
    int x = nMargin;
    for (int nWord = 0; x < nWidth - nMargin; ++nWord) {
      int nLength = 30 + ((nWord * 37 + nLine * 53 + nPage * 11) % 140);
      SetBlack(row, x, std::min(x + nLength, nWidth - nMargin));
      x += nLength + 24;
    }
    return row;
  }
  const int nBlock = nLineHeight * 2;
  int nTop = nLineHeight * 34;
  if (y >= nTop && y < nTop + nBlock) {
    for (int i = 0; i < nPage; ++i) {
      // Blocks go from right to left, half a block apart. At 1728 x 1143 a block is 56 wide, and
      // the right edges are 1608, 1524 and 1440.
      int nRight = nWidth - nMargin - i * (nBlock + nBlock / 2);
      SetBlack(row, nRight - nBlock, nRight);
    }
  }
  return row;
}

}  // namespace

bool WriteSampleTiff(const std::string& strPath, int nPages, bool bFine, std::string& strError) {
  CSampleShape shape;
  shape.m_nPages = nPages;
  if (bFine) {
    // Twice the standard 1143 rows at twice the density, so the page keeps its length.
    shape.m_nHeight = 2286;  // an A4 page at 196 lines per inch
    shape.m_dYDpi = 196.0;
  }
  return WriteSampleTiff(strPath, shape, strError);
}

bool WriteSampleTiff(const std::string& strPath, const CSampleShape& shape, std::string& strError) {
  TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
  if (pTiff == nullptr) {
    strError = "cannot create " + strPath;
    return false;
  }
  const int nPages = shape.m_nPages;
  const int nHeight = shape.m_nHeight;
  for (int nPage = 1; nPage <= nPages; ++nPage) {
    TIFFSetField(pTiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, shape.m_nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Makes a 1 bit black, which is what the drawing sets.
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(pTiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, nHeight);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, shape.m_dXDpi);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, shape.m_dYDpi);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The page number counts from 0; the second value is the total.
    TIFFSetField(pTiff, TIFFTAG_PAGENUMBER, nPage - 1, nPages);
    TIFFSetField(pTiff, TIFFTAG_SOFTWARE, "zentar faxsvc sample");
    for (int y = 0; y < nHeight; ++y) {
      std::vector<uint8_t> row = DrawRow(nPage, y, shape.m_nWidth, nHeight);
      // Rows must go in order from the top, because Group 4 codes each row against the one above
      // it.
      if (TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0) < 0) {
        TIFFClose(pTiff);
        strError = "cannot write page " + std::to_string(nPage) + " of " + strPath;
        return false;
      }
    }
    // Ends the page and starts an empty directory, which is why every field is set anew for each
    // page.
    if (!TIFFWriteDirectory(pTiff)) {
      TIFFClose(pTiff);
      strError = "cannot finish page " + std::to_string(nPage) + " of " + strPath;
      return false;
    }
  }
  TIFFClose(pTiff);
  return true;
}

}  // namespace faxsvc
