/*
 * Builds a TIFF in memory from front to back: the header, one shared strip byte, then one
 * directory per page, each holding the offset of the next. HandMadeTiff appends through Entry,
 * Put16 and Put32, which write the low byte first. An empty page list yields 12 bytes without a
 * directory.
 */
#include "hand_made_tiff.h"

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

}  // namespace

std::string HandMadeTiff(const std::vector<CHandMadePage>& pages) {
  const uint16_t kShort = 3, kLong = 4;
  std::string str = std::string("II*\0", 4);
  // The first directory follows the header and the one strip byte all pages share.
  Put32(str, 12);
  Put32(str, 0);
  const uint32_t nStrip = 8;
  for (size_t i = 0; i < pages.size(); ++i) {
    const CHandMadePage& page = pages[i];
    uint16_t nEntries = page.nResolutionUnit != 0 ? 10 : 9;
    Put16(str, nEntries);
    Entry(str, 256, kLong, page.nWidth);
    Entry(str, 257, kLong, page.nLength);
    Entry(str, 258, kShort, 1);
    Entry(str, 259, kShort, 4);
    Entry(str, 262, kShort, 0);
    Entry(str, 273, kLong, nStrip);
    Entry(str, 277, kShort, 1);
    Entry(str, 278, kLong, page.nLength);
    Entry(str, 279, kLong, 1);
    if (page.nResolutionUnit != 0) Entry(str, 296, kShort, page.nResolutionUnit);
    // The link takes 4 bytes itself. With 10 entries the first directory ends at 12 + 2 + 120 =
    // 134, so the next starts at 138.
    uint32_t nNext = i + 1 < pages.size() ? static_cast<uint32_t>(str.size() + 4) : 0;
    Put32(str, nNext);
  }
  return str;
}
