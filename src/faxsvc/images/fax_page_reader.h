// The pages of a fax image as bitmaps, decoded by libtiff whatever
// compression and bit order the writer chose, so that what a fax carried can
// be shown (as PNG) and compared pixel for pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faxsvc/images/tiff_image.h"

namespace faxsvc {

struct CPageBitmap {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  /// Dots per inch across and down; 0 when the image does not say.
  double dXResolution = 0;
  double dYResolution = 0;
  /// One bit a pixel, 1 for black, the first pixel in the high bit, rows
  /// padded to whole bytes (with 0).
  std::vector<uint8_t> bits;

  size_t RowBytes() const { return (nWidth + 7) / 8; }
  bool Black(uint32_t x, uint32_t y) const { return (bits[y * RowBytes() + x / 8] >> (7 - x % 8)) & 1; }
};

/// Reads the pages of a TIFF image one at a time. Only black-and-white pages
/// (one sample of one bit) decode: that is what a fax carries.
class CFaxPageReader {
 public:
  /// Opens the image in an open file (read from its start; fd stays open
  /// and must outlive the reader). False with Error() when it is no TIFF.
  bool Open(int fd);
  /// The number of pages.
  int Pages();
  /// Decodes page nPage (from 1). False with Error(), which names the page.
  bool ReadPage(int nPage, CPageBitmap& page);
  const std::string& Error() const { return m_strError; }

 private:
  bool Fail(int nPage, const std::string& strWhat);

  CTiffReader m_reader;
  bool m_bOpen = false;
  std::string m_strError;
};

/// Every page of the TIFF file at strPath; false with strError.
bool ReadPageBitmaps(const std::string& strPath, std::vector<CPageBitmap>& pages, std::string& strError);

}  // namespace faxsvc
