/*
 * Draws small pages in memory, writes them as TIFF files, and checks what the page reader, the
 * comparison and the PNG encoder make of them. Most tests go through the fixture, which writes
 * files into a temporary directory and compares two of them under the labels A and B. The expected
 * texts are exact, so a change of wording in the comparison or the reader has to be made here too.
 * The PNG test goes the whole way round, from drawing to TIFF to bitmap to PNG and back to a
 * drawing.
 */
#include "faxsvc/images/page_compare.h"

#include <fcntl.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "service_protocol/unique_fd.h"
#include "faxsvc/images/png_writer.h"
#include "process_runner.h"
#include "tiff_pages.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// A small page with a pattern no two rows share, so that a wrong row or bit order shows.
CTiffPage Drawn(uint32_t nWidth, uint32_t nHeight, int nSeed) {
  CTiffPage page{nWidth, nHeight, {}};
  const size_t nRowBytes = (nWidth + 7) / 8;
  page.bits.resize(nRowBytes * nHeight);
  // Works in the layout of the decoded bitmaps: 1 is black and the first pixel is the high bit.
  // With seed 1, row 0 gives 1, 8, 4, 0 for the first four columns, and values below 4 are black,
  // so it starts black, white, white, black. The seed shifts the pattern, which makes the pages of
  // one image differ.
  for (uint32_t y = 0; y < nHeight; ++y)
    for (uint32_t x = 0; x < nWidth; ++x)
      if ((x * 7 + y * 13 + static_cast<uint32_t>(nSeed)) % 11 < 4)
        page.bits[y * nRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return page;
}

// XOR turns the pixel whichever colour it has, and a second call would turn it back. On a page 45
// wide, (3, 29) is byte 29 * 6 + 0 = 174 with mask 0x10.
void Flip(CTiffPage& page, uint32_t x, uint32_t y) { page.bits[y * ((page.nWidth + 7) / 8) + x / 8] ^= 0x80 >> (x % 8); }

class PageCompareTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
  // returns a string. After a failed write the test goes on with the path and fails again where
  // the file is read.
  std::string Write(const std::string& strName, const std::vector<CTiffPage>& pages, CTiffWriting writing = {}) {
    std::string strPath = m_dir.File(strName), strError;
    EXPECT_TRUE(WriteTiffPages(strPath, pages, writing, strError)) << strError;
    return strPath;
  }
  // Compares the two files as `faxsvc compare` does.
  CPageComparison Compare(const std::string& strA, const std::string& strB) {
    // Declared before the readers, so destroyed after them: a descriptor must outlive the reader
    // that uses it.
    CUniqueFd a(open(strA.c_str(), O_RDONLY | O_CLOEXEC)), b(open(strB.c_str(), O_RDONLY | O_CLOEXEC));
    CFaxPageReader first, second;
    EXPECT_TRUE(first.Open(a.Get())) << first.Error();
    EXPECT_TRUE(second.Open(b.Get())) << second.Error();
    CPageComparison comparison;
    std::string strError;
    EXPECT_TRUE(ComparePages(first, "A", second, "B", comparison, strError)) << strError;
    return comparison;
  }

  CTempDir m_dir;
  // Odd sizes: the last byte of a row has padding.
  std::vector<CTiffPage> m_pages = {Drawn(45, 30, 1), Drawn(45, 30, 2)};
};

// Writes the same drawing in three other ways and compares each with one file in the default
// writing. b.tif is replaced on each turn.
TEST_F(PageCompareTest, PagesOfAnyCompressionAndBitSenseAreEqualPixelForPixel) {
  std::string strA = Write("a.tif", m_pages);
  for (CTiffWriting writing : {CTiffWriting{COMPRESSION_NONE, true}, CTiffWriting{COMPRESSION_CCITTFAX3, false},
                               CTiffWriting{COMPRESSION_PACKBITS, true}}) {
    CPageComparison comparison = Compare(strA, Write("b.tif", m_pages, writing));
    EXPECT_EQ("", comparison.strDifference) << writing.nCompression;
    // The count guards against an empty success: two images with no pages at all would also show
    // no difference.
    EXPECT_EQ(2, comparison.nEqualPages);
  }
}

// Each case changes a copy of the drawing, writes it as B and states both the text and the number
// of equal pages before the difference.
TEST_F(PageCompareTest, TheFirstDifferenceIsNamedByPageRowAndColumn) {
  struct CCase {
    const char* szWhat;
    std::function<void(std::vector<CTiffPage>&)> change;
    const char* szDifference;
    int nEqualPages;
  };
  const CCase cases[] = {
      {"a pixel of page 2 turned",
       [](std::vector<CTiffPage>& pages) {
         // The pixel further right is turned first, so the expected column shows the order of the
         // search, not the order of the changes. Column index 44 is the last of the row, right
         // beside the padding.
         Flip(pages[1], 44, 29);
         Flip(pages[1], 3, 29);
       },
       // Row by row, the first turned pixel is column 4 of the last row, white in the drawing.
       "page 2, row 30, column 4: white in A, black in B", 1},
      {"a shorter first page", [](std::vector<CTiffPage>& pages) { pages[0] = Drawn(45, 29, 1); },
       "page 1 is 45 x 30 pixels in A, 45 x 29 pixels in B", 0},
      {"a page less", [](std::vector<CTiffPage>& pages) { pages.pop_back(); }, "A has 2 pages, B 1 page", 1},
      {"a page more", [](std::vector<CTiffPage>& pages) { pages.push_back(Drawn(45, 30, 3)); },
       "A has 2 pages, B 3 pages", 2},
  };
  std::string strA = Write("a.tif", m_pages);
  for (const CCase& test : cases) {
    // A fresh copy for each case, so that one case's change does not carry over into the next.
    std::vector<CTiffPage> changed = m_pages;
    test.change(changed);
    CPageComparison comparison = Compare(strA, Write("b.tif", changed, {COMPRESSION_NONE, false}));
    EXPECT_EQ(test.szDifference, comparison.strDifference) << test.szWhat;
    EXPECT_EQ(test.nEqualPages, comparison.nEqualPages) << test.szWhat;
  }
}

// Opening succeeds, because the file is a valid TIFF; the kind of page is only judged when that
// page is read.
TEST_F(PageCompareTest, APageThatIsNotBlackAndWhiteIsNotRead) {
  std::string strPath = m_dir.File("grey.tif");
  TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
  ASSERT_NE(nullptr, pTiff);
  TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  uint8_t row[8] = {};
  TIFFWriteScanline(pTiff, row, 0, 0);
  // Closing writes out the directory, so it has to happen before the file is opened again for
  // reading.
  TIFFClose(pTiff);
  CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  CFaxPageReader reader;
  ASSERT_TRUE(reader.Open(fd.Get())) << reader.Error();
  CPageBitmap page;
  EXPECT_FALSE(reader.ReadPage(1, page));
  EXPECT_EQ("page 1 is not black and white (1 samples of 8 bits a pixel); a fax page has one bit a pixel", reader.Error());
  // Asks the same reader again after a failure: it still answers, and the new error replaces the
  // old one.
  EXPECT_FALSE(reader.ReadPage(2, page));
  EXPECT_EQ("page 2 is not in the image, which has 1 page", reader.Error());
}

TEST_F(PageCompareTest, APngOfAPageHoldsItsPixelsAtItsSize) {
  CUniqueFd fd(open(Write("a.tif", m_pages).c_str(), O_RDONLY | O_CLOEXEC));
  CFaxPageReader reader;
  ASSERT_TRUE(reader.Open(fd.Get())) << reader.Error();
  CPageBitmap page;
  // Takes the second page, so that a reader which stayed on the first would be noticed: the two
  // are drawn with different seeds.
  ASSERT_TRUE(reader.ReadPage(2, page)) << reader.Error();
  std::string strPng, strError;
  ASSERT_TRUE(EncodePng(page, strPng, strError)) << strError;
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, strPng.data(), strPng.size())) << image.message;
  // Asks for one byte a pixel, so the one-bit samples come out as 0 or 255. It must follow the
  // header read, which fills in the format of the file, and precede PNG_IMAGE_SIZE, which is
  // computed from it.
  image.format = PNG_FORMAT_GRAY;
  EXPECT_EQ(45u, image.width);
  EXPECT_EQ(30u, image.height);
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
  // A row of 45 pixels takes (45 + 7) / 8 = 6 bytes, and there are 30 rows. The bytes start at 0,
  // which is all white, so only black pixels need to be set.
  CTiffPage decoded{image.width, image.height, std::vector<uint8_t>(6 * 30)};
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (grey[y * image.width + x] == 0) decoded.bits[y * 6 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  // Compares with the drawing, not with the bitmap that was encoded, so an error in reading the
  // TIFF would show as well.
  EXPECT_EQ(m_pages[1], decoded);
}

}  // namespace
}  // namespace faxsvc
