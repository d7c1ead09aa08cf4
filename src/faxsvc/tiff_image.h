// What the service needs to know of a fax image: is it a TIFF, how many pages.
#pragma once

#include <string>

namespace faxservice {

/// Opens the file with libtiff, walks its pages and checks each has a size.
/// True with nPages set for a readable TIFF; false with strError otherwise.
/// Never writes to standard error.
bool InspectTiff(const std::string& strPath, int& nPages, std::string& strError);

}  // namespace faxservice
