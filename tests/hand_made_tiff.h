// TIFF files written byte by byte, for the images no well-behaved writer
// makes: widths no fax has, thousands of pages, tags with bad values, strips
// that cannot be decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CHandMadePage {
  uint32_t nWidth = 1728;
  uint32_t nLength = 1143;
  /// ResolutionUnit; 0 leaves the tag out.
  uint16_t nResolutionUnit = 2;
  uint16_t nBitsPerSample = 1;
  uint16_t nSamplesPerPixel = 1;
  uint16_t nCompression = 4;
  /// False: the page's strip is one byte no decoder makes a row of.
  bool bDecodable = true;
};

/// A little-endian TIFF with one directory per page. The pages share one
/// Group 4 strip of white rows (for at most 65536 rows: longer pages are
/// there for readers of directories, not for decoders).
std::string HandMadeTiff(const std::vector<CHandMadePage>& pages);
