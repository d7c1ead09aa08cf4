// Build step: writes the sample fax image (three pages, standard resolution)
// that the demo and the tests send.
#include <cstdio>
#include <string>

#include "faxsvc/images/sample_tiff.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_tiff OUTPUT.tif\n");
    return 2;
  }
  std::string strError;
  if (!faxsvc::WriteSampleTiff(argv[1], 3, false, strError)) {
    std::fprintf(stderr, "make_sample_tiff: %s\n", strError.c_str());
    return 1;
  }
  return 0;
}
