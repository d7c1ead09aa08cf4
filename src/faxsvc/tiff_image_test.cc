/*
 * Checks the TIFF inspection against real files in a temporary directory made fresh for every
 * test. Samples from WriteSampleTiff must be counted correctly, and byte strings saved through
 * Write must be refused with an error text. The directory is removed again in TearDown.
 */
#include "faxsvc/tiff_image.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "faxsvc/sample_tiff.h"

namespace faxservice {
namespace {

class TiffImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so the template must be a writable array.
    char szTemplate[] = "/tmp/tiff-image-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
  }
  void TearDown() override { std::filesystem::remove_all(m_strDir); }
  std::string Write(const std::string& strName, const std::string& strBytes) {
    std::string strPath = m_strDir + "/" + strName;
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(strPath, std::ios::binary) << strBytes;
    return strPath;
  }
  std::string m_strDir;
};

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
  ASSERT_TRUE(WriteSampleTiff(strPath, 3, false, strError));
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream sample;
  sample << in.rdbuf();
  // The headers contain zero bytes, so they are built with an explicit length. One points at
  // offset 8, just where its file ends, the other at 65535.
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
    // The -1 must survive: a refused image leaves nPages untouched.
    int nPages = -1;
    strError.clear();
    EXPECT_FALSE(InspectTiff(Write("bad.tif", test.strBytes), nPages, strError)) << test.szName;
    EXPECT_FALSE(strError.empty()) << test.szName;
    EXPECT_EQ(-1, nPages) << test.szName;
  }
  int nPages = 0;
  EXPECT_FALSE(InspectTiff(m_strDir + "/missing.tif", nPages, strError));
}

}  // namespace
}  // namespace faxservice
