// The pages of a TIFF image as bitmaps, so that tests compare what a fax
// carried pixel by pixel whatever compression each end chose, and bitmaps
// written back as TIFF images of a chosen compression and bit sense.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CTiffPage {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  /// One bit a pixel, 1 for black, rows padded to whole bytes.
  std::vector<uint8_t> bits;

  bool operator==(const CTiffPage&) const = default;
};

/// Decodes every page with libtiff; false with strError when the file is no readable TIFF.
bool ReadTiffPages(const std::string& strPath, std::vector<CTiffPage>& pages, std::string& strError);

/// How WriteTiffPages writes: libtiff's compression (COMPRESSION_CCITTFAX4,
/// COMPRESSION_NONE, ...) and whether 0 is black (MinIsBlack) rather than white.
struct CTiffWriting {
  uint16_t nCompression = 4;
  bool bZeroIsBlack = false;
};

/// Writes the pages as a TIFF image at 204 x 98 dpi; false with strError.
bool WriteTiffPages(const std::string& strPath, const std::vector<CTiffPage>& pages, const CTiffWriting& writing,
                    std::string& strError);
