// Writes zentar's bash completion with the operation words of the command
// line's table in place of @ZENTAR_OPERATIONS@:
//   fill_completion TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "help_names.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fill_completion TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  std::ostringstream text;
  text << input.rdbuf();
  std::string strText = text.str();
  const std::string strPlaceholder = "@ZENTAR_OPERATIONS@";
  size_t nAt = strText.find(strPlaceholder);
  // A template that cannot be opened ends here as well: it yields no text, so the placeholder is
  // not found and the same message is printed.
  if (!input || nAt == std::string::npos) {
    std::fprintf(stderr, "fill_completion: %s has no %s\n", argv[1], strPlaceholder.c_str());
    return 1;
  }
  std::string strWords;
  for (const std::string& strWord : ZentarOperationWords()) strWords += (strWords.empty() ? "" : " ") + strWord;
  // Only the first placeholder is filled; a second one would stay in the output as it is.
  strText.replace(nAt, strPlaceholder.size(), strWords);
  std::ofstream output(argv[2], std::ios::binary);
  output << strText;
  // Closing flushes the buffer, so a write that fails only then still shows in the stream's state
  // below.
  output.close();
  if (!output) {
    std::fprintf(stderr, "fill_completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
