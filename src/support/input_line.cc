#include "support/input_line.h"

#include "support/ansi_text.h"

bool ReadInputLine(std::istream& input, std::wstring& strLine, bool* pbCut) {
  std::string strNarrow;
  const bool bRead = static_cast<bool>(std::getline(input, strNarrow));
  if (!strNarrow.empty() && strNarrow.back() == '\r') strNarrow.pop_back();
  // Whatever follows a NUL is never looked at: the readers match labels in
  // the line's text, and a label behind a NUL is not in it.
  const size_t nNul = strNarrow.find('\0');
  if (nNul != std::string::npos) strNarrow.resize(nNul);
  const bool bCut = strNarrow.size() > kInputLineLimit;
  if (bCut) strNarrow.resize(kInputLineLimit);
  if (pbCut != nullptr) *pbCut = bCut;
  strLine = AnsiToWide(strNarrow);
  return bRead;
}
