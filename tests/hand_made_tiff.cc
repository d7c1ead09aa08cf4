#include "hand_made_tiff.h"

#include <algorithm>

namespace {

void Put16(std::string& str, uint16_t n) {
  str += static_cast<char>(n & 0xff);
  str += static_cast<char>(n >> 8);
}

void Put32(std::string& str, uint32_t n) {
  for (int i = 0; i < 4; ++i) str += static_cast<char>((n >> (8 * i)) & 0xff);
}

// One directory entry with a value that fits in the entry.
void Entry(std::string& str, uint16_t nTag, uint16_t nType, uint32_t nValue) {
  Put16(str, nTag);
  Put16(str, nType);
  Put32(str, 1);
  // Type 3 is SHORT: its value fills the first two bytes of the field and zeros pad the rest,
  // keeping entries at 12 bytes.
  if (nType == 3) {
    Put16(str, static_cast<uint16_t>(nValue));
    Put16(str, 0);
  } else {
    Put32(str, nValue);
  }
}

// Group 4 codes a white row under a white one as a single vertical-mode 0
// (a "1" bit); the strip ends with the end-of-facsimile-block code.
std::string WhiteRows(uint32_t nRows) {
  std::string str((nRows + 7) / 8, '\0');
  for (uint32_t i = 0; i < nRows; ++i) str[i / 8] = static_cast<char>(str[i / 8] | (0x80 >> (i % 8)));
  // EOFB, two EOLs (000000000001 twice), from the next whole byte on.
  str += std::string("\x00\x10\x01", 3);
  return str;
}

}  // namespace

std::string HandMadeTiff(const std::vector<CHandMadePage>& pages) {
  const uint16_t kShort = 3, kLong = 4;
  uint32_t nRows = 1;
  for (const CHandMadePage& page : pages) nRows = std::max(nRows, std::min<uint32_t>(page.nLength, 65536));
  const std::string strWhite = WhiteRows(nRows);
  // The header, the damaged strip (one zero byte, padded), the white strip, then the directories.
  const uint32_t nDamagedStrip = 8, nWhiteStrip = 12;
  std::string str = std::string("II*\0", 4);
  uint32_t nFirst = nWhiteStrip + static_cast<uint32_t>(strWhite.size());
  nFirst += nFirst % 2;
  Put32(str, nFirst);
  Put32(str, 0);
  str += strWhite;
  str.resize(nFirst, '\0');
  for (size_t i = 0; i < pages.size(); ++i) {
    const CHandMadePage& page = pages[i];
    uint16_t nEntries = page.nResolutionUnit != 0 ? 10 : 9;
    Put16(str, nEntries);
    Entry(str, 256, kLong, page.nWidth);
    Entry(str, 257, kLong, page.nLength);
    Entry(str, 258, kShort, page.nBitsPerSample);
    Entry(str, 259, kShort, page.nCompression);
    Entry(str, 262, kShort, 0);
    Entry(str, 273, kLong, page.bDecodable ? nWhiteStrip : nDamagedStrip);
    Entry(str, 277, kShort, page.nSamplesPerPixel);
    Entry(str, 278, kLong, page.nLength);
    Entry(str, 279, kLong, page.bDecodable ? static_cast<uint32_t>(strWhite.size()) : 1);
    if (page.nResolutionUnit != 0) Entry(str, 296, kShort, page.nResolutionUnit);
    uint32_t nNext = i + 1 < pages.size() ? static_cast<uint32_t>(str.size() + 4) : 0;
    Put32(str, nNext);
  }
  return str;
}
