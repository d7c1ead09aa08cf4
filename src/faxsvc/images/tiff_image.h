// What the service needs to know of a fax image: is it a TIFF a fax can
// carry, how many pages.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

typedef struct tiff TIFF;

namespace faxsvc {

// What a fax carries; docs/faxsvc.md lists the same limits.
/// Pages of one fax: about an hour of line time at the usual three seconds a page.
inline constexpr int kMaxFaxPages = 1000;
/// Rows of one page: A3 at 1200 lines per inch and more, four metres at fine resolution.
inline constexpr uint32_t kMaxFaxPageRows = 32768;

/// Whether a page of this many pixels per row is one the fax standards
/// define: A4, B4 or A3 at 8 dots per mm, 300 dots per inch or 16 dots per mm.
bool IsFaxPageWidth(uint32_t nWidth);

/// Reads the file's directories with libtiff, checks each page against what
/// a fax carries and what the sending modem reads (one bit a pixel, a
/// compression libtiff decodes), and decodes every row of every page. True
/// with nPages set for a fax image; false with
/// strError otherwise. Never writes to standard error, and strError never
/// names the file: the client that sent it knows it by another name.
bool InspectTiff(const std::string& strPath, int& nPages, std::string& strError);
/// The same for an open file, read from its start; fd stays open.
bool InspectTiffFd(int fd, int& nPages, std::string& strError);

/// An image in an open file, open in libtiff for reading. libtiff reads at
/// an offset of its own (the descriptor keeps its offset and stays open, and
/// must outlive the reader), and its messages are caught, without the file's
/// name, instead of going to standard error. Readers nest: each restores the
/// handlers it found.
class CTiffReader {
 public:
  CTiffReader();
  ~CTiffReader();
  CTiffReader(const CTiffReader&) = delete;
  CTiffReader& operator=(const CTiffReader&) = delete;

  /// False with strError when the file is no TIFF.
  bool Open(int fd, std::string& strError);
  TIFF* Tiff() const { return m_pTiff; }
  /// What libtiff last complained of ("" when nothing), and forgets it.
  static std::string TakeError();

  /// Where libtiff reads: the descriptor and libtiff's own offset.
  struct CSource {
    int fd = -1;
    uint64_t nOffset = 0;
  };

 private:
  using Handler = void (*)(const char*, const char*, va_list);

  CSource m_source;
  TIFF* m_pTiff = nullptr;
  Handler m_previousError = nullptr;
  Handler m_previousWarning = nullptr;
};

}  // namespace faxsvc
