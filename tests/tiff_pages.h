// The pages of a TIFF image as bitmaps, so that tests compare what a fax
// carried pixel by pixel whatever compression each end chose.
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
