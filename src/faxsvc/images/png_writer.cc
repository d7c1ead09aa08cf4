/*
 * Turns a page bitmap into a PNG held in memory. The pixels are inverted into a copy, row pointers
 * are laid over it, and libpng writes through a callback that appends to the caller's string. When
 * libpng fails, the error handler stores the message and jumps back into the encoding function,
 * which frees libpng's structures and returns false; the entry point then builds the error text.
 */
#include "faxsvc/images/png_writer.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace faxsvc {

namespace {

// libpng reports failures by longjmp; only plain data lives in the frame it
// jumps back to, and the message waits in the output's error text.
struct COutput {
  // Neither string is owned here. Both belong to frames above the one that is jumped back to, so
  // they outlive a failure.
  std::string* pData;
  std::string* pError;
};

void AppendBytes(png_structp pPng, png_bytep pBytes, size_t nBytes) {
  COutput* pOutput = static_cast<COutput*>(png_get_io_ptr(pPng));
  pOutput->pData->append(reinterpret_cast<const char*>(pBytes), nBytes);
}

// Nothing is buffered, so there is nothing to do, but the function must be given: for a null
// pointer libpng takes its default, which treats the output as a FILE.
void Flush(png_structp) {}

void OnError(png_structp pPng, png_const_charp szMessage) {
  COutput* pOutput = static_cast<COutput*>(png_get_error_ptr(pPng));
  *pOutput->pError = szMessage;
  // libpng requires that an error handler does not return.
  png_longjmp(pPng, 1);
}

void OnWarning(png_structp, png_const_charp) {}

png_uint_32 PixelsPerMetre(double dDotsPerInch) {
  // An inch is 0.0254 m: 204 dots per inch give 8031.496, rounded to 8031.
  return static_cast<png_uint_32>(std::lround(dDotsPerInch / 0.0254));
}

bool Encode(const CPageBitmap& page, const png_bytep* ppRows, COutput* pOutput) {
  png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, pOutput, OnError, OnWarning);
  if (pPng == nullptr) return false;
  png_infop pInfo = png_create_info_struct(pPng);
  // A longjmp arrives here as a second, nonzero return of setjmp and takes the cleanup path. Both
  // pointers are set before setjmp and not changed between it and the jump, so their values still
  // hold.
  if (pInfo == nullptr || setjmp(png_jmpbuf(pPng))) {
    png_destroy_write_struct(&pPng, &pInfo);
    return false;
  }
  png_set_write_fn(pPng, pOutput, AppendBytes, Flush);
  png_set_IHDR(pPng, pInfo, page.nWidth, page.nHeight, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // An unknown resolution is 0; the chunk is then left out.
  if (page.dXResolution > 0 && page.dYResolution > 0)
    png_set_pHYs(pPng, pInfo, PixelsPerMetre(page.dXResolution), PixelsPerMetre(page.dYResolution),
                 PNG_RESOLUTION_METER);
  png_set_rows(pPng, pInfo, const_cast<png_bytepp>(ppRows));
  png_write_png(pPng, pInfo, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&pPng, &pInfo);
  return true;
}

}  // namespace

bool EncodePng(const CPageBitmap& page, std::string& strPng, std::string& strError) {
  // In a PNG grey image of one bit, 0 is black; in the bitmap 1 is.
  std::vector<uint8_t> bits(page.bits.size());
  // Padding bits are inverted too, which does no harm as they lie beyond the image width.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(~page.bits[i]);
  std::vector<png_bytep> rows(page.nHeight);
  for (uint32_t y = 0; y < page.nHeight; ++y) rows[y] = bits.data() + y * page.RowBytes();
  strPng.clear();
  std::string strWhy;
  COutput output{&strPng, &strWhy};
  // After a failure strPng may hold the part written so far, so it is meaningful only on true.
  if (Encode(page, rows.data(), &output)) return true;
  strError = "cannot write the PNG image" + (strWhy.empty() ? std::string() : ": " + strWhy);
  return false;
}

}  // namespace faxsvc
