/*
 * Steps through two images in parallel, decoding one page of each at a time, and stops at the
 * first page that differs in size or in a pixel. Sizes are settled before rows, because the row
 * search uses one page's dimensions for both. Page counts are weighed last, so a changed pixel on
 * page 1 is reported ahead of a missing page 3. A difference is a successful result; false is kept
 * for a page that fails to decode.
 */
#include "faxsvc/images/page_compare.h"

#include <cstring>

namespace faxsvc {

namespace {

std::string Size(const CPageBitmap& page) {
  return std::to_string(page.nWidth) + " x " + std::to_string(page.nHeight) + " pixels";
}

std::string PagesText(int nPages) { return std::to_string(nPages) + (nPages == 1 ? " page" : " pages"); }

// Where two pages of one size first differ; "" when they do not.
std::string FirstDifference(const CPageBitmap& a, const std::string& strA, const CPageBitmap& b,
                            const std::string& strB) {
  // Holds for b as well: the caller has already found the widths and heights equal, and without
  // that the reads from b could run past its bits.
  const size_t nRowBytes = a.RowBytes();
  for (uint32_t y = 0; y < a.nHeight; ++y) {
    const uint8_t* pA = a.bits.data() + y * nRowBytes;
    const uint8_t* pB = b.bits.data() + y * nRowBytes;
    // Equal rows are passed over whole, and only a row whose bytes differ is searched pixel by
    // pixel. The search ends at nWidth, so padding is never reported: a row of 45 pixels takes 6
    // bytes, and its last 3 bits are not looked at.
    if (std::memcmp(pA, pB, nRowBytes) == 0) continue;
    for (uint32_t x = 0; x < a.nWidth; ++x) {
      if (a.Black(x, y) == b.Black(x, y)) continue;
      auto Colour = [&](const CPageBitmap& page) { return page.Black(x, y) ? "black" : "white"; };
      return "row " + std::to_string(y + 1) + ", column " + std::to_string(x + 1) + ": " + Colour(a) + " in " + strA +
             ", " + Colour(b) + " in " + strB;
    }
  }
  return "";
}

}  // namespace

bool ComparePages(CFaxPageReader& first, const std::string& strFirst, CFaxPageReader& second,
                  const std::string& strSecond, CPageComparison& comparison, std::string& strError) {
  // Clears what an earlier comparison left, since nEqualPages is counted up from 0 and an old
  // strDifference would make equal images look different.
  comparison = CPageComparison();
  const int nFirst = first.Pages();
  const int nSecond = second.Pages();
  for (int nPage = 1; nPage <= nFirst && nPage <= nSecond; ++nPage) {
    CPageBitmap a, b;
    if (!first.ReadPage(nPage, a)) {
      strError = strFirst + ": " + first.Error();
      return false;
    }
    if (!second.ReadPage(nPage, b)) {
      strError = strSecond + ": " + second.Error();
      return false;
    }
    std::string strPage = "page " + std::to_string(nPage);
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight) {
      comparison.strDifference = strPage + " is " + Size(a) + " in " + strFirst + ", " + Size(b) + " in " + strSecond;
      return true;
    }
    std::string strWhere = FirstDifference(a, strFirst, b, strSecond);
    if (!strWhere.empty()) {
      comparison.strDifference = strPage + ", " + strWhere;
      return true;
    }
    ++comparison.nEqualPages;
  }
  // Reached only when the pages both images have are equal. With 2 pages against 1, nEqualPages is
  // 1 and the text reads "A has 2 pages, B 1 page".
  if (nFirst != nSecond)
    comparison.strDifference = strFirst + " has " + PagesText(nFirst) + ", " + strSecond + " " + PagesText(nSecond);
  return true;
}

}  // namespace faxsvc
