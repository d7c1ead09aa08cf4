// Whether two fax images carry the same pages pixel for pixel, and where the
// first difference is: what a test of a fax line wants to know of what
// arrived, whatever compression either end chose.
#pragma once

#include <string>

#include "faxsvc/images/fax_page_reader.h"

namespace faxsvc {

struct CPageComparison {
  /// Pages both images have and that are equal, from the first on.
  int nEqualPages = 0;
  /// Empty when the images are equal; else the first difference, such as
  /// "page 2, row 141, column 378: black in the fax, white in FILE".
  std::string strDifference;

  bool Equal() const { return strDifference.empty(); }
};

/// Compares the images page by page, first their sizes, then their rows;
/// strFirst and strSecond name them in the difference. False with strError
/// when a page of either cannot be decoded.
bool ComparePages(CFaxPageReader& first, const std::string& strFirst, CFaxPageReader& second,
                  const std::string& strSecond, CPageComparison& comparison, std::string& strError);

}  // namespace faxsvc
