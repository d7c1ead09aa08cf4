// The sample fax image: a small multi-page bilevel TIFF drawn by the project
// itself, so tests and demos never need an image from elsewhere.
#pragma once

#include <string>

namespace faxsvc {

/// Writes a fax-shaped TIFF to strPath: nPages pages, 1728 pixels wide, CCITT
/// Group 4, 204 x 98 dpi (or 204 x 196 with bFine). Each page shows text-like
/// bars and as many solid blocks as its page number. False with strError set
/// when the file cannot be written.
bool WriteSampleTiff(const std::string& strPath, int nPages, bool bFine, std::string& strError);

/// The shape of a drawn image, for images that tests want small or unusual.
struct CSampleShape {
  int m_nPages = 3;
  int m_nWidth = 1728;
  int m_nHeight = 1143;
  double m_dXDpi = 204.0;
  double m_dYDpi = 98.0;
};

/// Writes pages of the sample's drawing in the given shape.
bool WriteSampleTiff(const std::string& strPath, const CSampleShape& shape, std::string& strError);

}  // namespace faxsvc
