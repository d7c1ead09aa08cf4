// TIFF files written byte by byte, for the images no well-behaved writer
// makes: widths no fax has, thousands of pages, tags with bad values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CHandMadePage {
  uint32_t nWidth = 1728;
  uint32_t nLength = 1143;
  /// ResolutionUnit; 0 leaves the tag out.
  uint16_t nResolutionUnit = 2;
};

/// A little-endian TIFF with one directory per page, each with a one-byte
/// Group 4 strip; enough for a reader of directories, not for a decoder.
std::string HandMadeTiff(const std::vector<CHandMadePage>& pages);
