/*
 * Feeds good and bad images to the inspection functions and checks the verdict, the page count and
 * the error text. Files come from three sources: the sample writer for valid images, raw byte
 * strings for what is hardly a TIFF, and hand-made TIFFs for fields that a fax page must not have.
 * Calls that should fail mostly start with a page count of -1, which must still be there
 * afterwards, since the count is set only on success.
 */
#include "faxsvc/images/tiff_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "faxsvc/images/sample_tiff.h"
#include "hand_made_tiff.h"
#include "process_runner.h"

namespace faxsvc {
namespace {

class TiffImageTest : public ::testing::Test {
 protected:
  // The stream is a temporary, destroyed at the end of its statement, so the bytes are in the file
  // before the path is returned.
  std::string Write(const std::string& strName, const std::string& strBytes) {
    std::string strPath = m_strDir + "/" + strName;
    std::ofstream(strPath, std::ios::binary) << strBytes;
    return strPath;
  }
  // Must stay ahead of m_strDir, which is initialised from it; members are built in the order of
  // their declaration.
  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
};

// Covers a single page as well as several, at standard and fine resolution. The same path is
// written over each time, so a count left from the previous file would show.
TEST_F(TiffImageTest, TheSampleHasItsPagesAtBothResolutions) {
  for (bool bFine : {false, true}) {
    for (int nPages : {1, 3}) {
      std::string strPath = m_strDir + "/sample.tif";
      std::string strError;
      ASSERT_TRUE(WriteSampleTiff(strPath, nPages, bFine, strError)) << strError;
      int nCounted = 0;
      ASSERT_TRUE(InspectTiff(strPath, nCounted, strError)) << strError;
      EXPECT_EQ(nPages, nCounted);
    }
  }
}

TEST_F(TiffImageTest, WhatIsNoReadableTiffIsRefused) {
  std::string strPath = m_strDir + "/sample.tif";
  std::string strError;
  // A valid image, needed only so that its first 16 bytes can serve as the truncated case.
  ASSERT_TRUE(WriteSampleTiff(strPath, 3, false, strError));
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream sample;
  sample << in.rdbuf();
  // The header cases give their length of 8 explicitly, because they contain zero bytes and a
  // plain C string would end at the first of them.
  const struct {
    const char* szName;
    std::string strBytes;
  } kCases[] = {
      {"empty", ""},
      {"text", "this is a letter, not a fax"},
      {"header only", std::string("II*\0\x08\0\0\0", 8)},
      {"directory past the end", std::string("II*\0\xff\xff\0\0", 8)},
      {"cut after the header", sample.str().substr(0, 16)},
  };
  for (const auto& test : kCases) {
    int nPages = -1;
    strError.clear();
    EXPECT_FALSE(InspectTiff(Write("bad.tif", test.strBytes), nPages, strError)) << test.szName;
    EXPECT_FALSE(strError.empty()) << test.szName;
    EXPECT_EQ(-1, nPages) << test.szName;
  }
  int nPages = 0;
  // Fails when the file is opened, before libtiff is involved.
  EXPECT_FALSE(InspectTiff(m_strDir + "/missing.tif", nPages, strError));
}

// A page of the usual shape with one field changed.
CHandMadePage Page(uint16_t CHandMadePage::*pField, uint16_t nValue) {
  // The pointer to member lets a case name the one 16-bit field it changes; all others keep the
  // defaults of a good page.
  CHandMadePage page;
  page.*pField = nValue;
  return page;
}

// Its directory passes every check, so it is refused only when the rows are decoded, after the
// walk over the directories.
CHandMadePage Undecodable() {
  CHandMadePage page;
  page.bDecodable = false;
  return page;
}

TEST_F(TiffImageTest, WhatNoFaxCarriesIsRefused) {
  // Far above the limit of 1000; the walk gives up at directory 1001 without visiting the rest.
  std::vector<CHandMadePage> manyPages(10000);
  // The numbers in braces are width, rows and resolution unit. Several cases put a good page
  // before the bad one, which shows that later pages are checked too and that the message names
  // the right page.
  const struct {
    const char* szName;
    std::vector<CHandMadePage> pages;
    std::string strError;
  } kCases[] = {
      {"a row of 2^32-1 pixels", {{4294967295u, 1143, 2}},
       "page 1 of the TIFF image is 4294967295 pixels wide; a fax page is 1728, 2048 or 2432 pixels wide (A4, B4, "
       "A3), or 2592, 3072, 3648 at 300 dots per inch, or 3456, 4096, 4864 at 16 dots per mm"},
      {"a letter-sized scan on the second page", {{1728, 1143, 2}, {2550, 3300, 2}},
       "page 2 of the TIFF image is 2550 pixels wide; a fax page is 1728, 2048 or 2432 pixels wide (A4, B4, A3), or "
       "2592, 3072, 3648 at 300 dots per inch, or 3456, 4096, 4864 at 16 dots per mm"},
      {"a page of 2^32-1 rows", {{1728, 4294967295u, 2}},
       "page 1 of the TIFF image has 4294967295 rows; a fax page has at most 32768"},
      {"ten thousand pages", manyPages, "the TIFF image has more than 1000 pages; a fax has at most 1000"},
      {"a strip that decodes to no row", {{1728, 1143, 2}, Undecodable()},
       "page 2 of the TIFF image cannot be decoded at row 1 (Premature EOL at line 0 of strip 0 (got 0, expected "
       "1728))"},
      {"10825 bits per sample", {Page(&CHandMadePage::nBitsPerSample, 10825)},
       "page 1 of the TIFF image has 10825 bits per sample; a fax page has 1"},
      {"grey levels", {{1728, 1143, 2}, Page(&CHandMadePage::nBitsPerSample, 8)},
       "page 2 of the TIFF image has 8 bits per sample; a fax page has 1"},
      {"three samples per pixel", {Page(&CHandMadePage::nSamplesPerPixel, 3)},
       "page 1 of the TIFF image has 3 samples per pixel; a fax page has 1"},
      {"a compression libtiff has no codec for", {Page(&CHandMadePage::nCompression, 34712)},
       "page 1 of the TIFF image is compressed with scheme 34712, which cannot be decoded"},
  };
  for (const auto& test : kCases) {
    int nPages = -1;
    std::string strError;
    EXPECT_FALSE(InspectTiff(Write("hostile.tif", HandMadeTiff(test.pages)), nPages, strError)) << test.szName;
    // The whole text is compared, so the page number, the offending value and the stated limit are
    // all checked. Changing a limit or the list of widths means changing these strings.
    EXPECT_EQ(test.strError, strError) << test.szName;
    EXPECT_EQ(-1, nPages) << test.szName;
  }
  // What a fax does carry: every standard width, long pages, the most pages.
  std::vector<CHandMadePage> widths;
  // Nine pages in one image, one for each accepted width, each with exactly the greatest number of
  // rows: the limit itself is allowed, and only more is refused.
  for (uint32_t nWidth : {1728u, 2048u, 2432u, 2592u, 3072u, 3648u, 3456u, 4096u, 4864u})
    widths.push_back({nWidth, kMaxFaxPageRows, 2});
  // Exactly 1000 pages, the last count that passes, as the check refuses only a count above the
  // limit.
  std::vector<CHandMadePage> mostPages(kMaxFaxPages);
  for (const auto& pages : {widths, mostPages}) {
    int nPages = -1;
    std::string strError;
    EXPECT_TRUE(InspectTiff(Write("fax.tif", HandMadeTiff(pages)), nPages, strError)) << strError;
    EXPECT_EQ(static_cast<int>(pages.size()), nPages);
  }
}

// The resolution unit 17666 makes libtiff complain while the size and kind of the page pass, so
// the refusal rests on the recorded message. Comparing the exact text proves that no file name is
// in it.
TEST_F(TiffImageTest, LibtiffsMessagesNeverNameTheFile) {
  std::string strPath = Write("spool-name-7.tif", HandMadeTiff({{1728, 1143, 17666}}));
  int nPages = -1;
  std::string strError;
  ASSERT_FALSE(InspectTiff(strPath, nPages, strError));
  EXPECT_EQ("damaged TIFF image (Bad value 17666 for \"ResolutionUnit\" tag)", strError);
  // The same from an open file, whatever its offset.
  int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Moves the descriptor off the start, to show both that the image is read from its beginning all
  // the same and, further down, that this offset survives.
  ASSERT_EQ(5, lseek(fd, 5, SEEK_SET));
  // Emptied so that the text expected next cannot be the one left by the first call.
  strError.clear();
  EXPECT_FALSE(InspectTiffFd(fd, nPages, strError));
  EXPECT_EQ("damaged TIFF image (Bad value 17666 for \"ResolutionUnit\" tag)", strError);
  // Seeking by 0 from the current place reports the offset without moving it, and would fail had
  // the descriptor been closed.
  EXPECT_EQ(5, lseek(fd, 0, SEEK_CUR)) << "the caller's descriptor is left as it was";
  close(fd);
}

}  // namespace
}  // namespace faxsvc
