// One page of a fax as a PNG image (libpng), for people to look at what
// arrived: black and white at one bit a pixel, with the page's resolution.
#pragma once

#include <string>

#include "faxsvc/images/fax_page_reader.h"

namespace faxsvc {

/// The PNG file of the page. False with strError should libpng fail.
bool EncodePng(const CPageBitmap& page, std::string& strPng, std::string& strError);

}  // namespace faxsvc
