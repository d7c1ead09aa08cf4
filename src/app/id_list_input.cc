#include "app/id_list_input.h"

#include <string>

#include "reports/report_value_format.h"
#include "support/ansi_text.h"
#include "support/input_line.h"
#include "support/my_file.h"

namespace {

void PrintLine(const std::wstring& strLine) { Transcript() << WideToAnsi(strLine) << "\n"; }

// The ID of "Incoming job " + ID + " was added" anywhere in the line. As the
// pattern Incoming job (.*) was added, the ID runs from the first label to
// the last " was added" after it.
bool FindIncomingJobId(const std::wstring& strLine, std::wstring& strId) {
  static const std::wstring strLabel = L"Incoming job ";
  static const std::wstring strTail = L" was added";
  size_t nLabel = strLine.find(strLabel);
  if (nLabel == std::wstring::npos) return false;
  size_t nStart = nLabel + strLabel.size();
  size_t nTail = strLine.rfind(strTail);
  if (nTail == std::wstring::npos || nTail < nStart) return false;
  strId = strLine.substr(nStart, nTail - nStart);
  return true;
}

// "Job id:" is followed by one skipped character; the ID runs to the next blank.
std::wstring JobIdAfter(const std::wstring& strLine, size_t nLabel) {
  size_t nStart = nLabel + 8;
  if (nStart >= strLine.size()) return std::wstring();
  size_t nEnd = strLine.find(L' ', nLabel + 9);
  return strLine.substr(nStart, nEnd == std::wstring::npos ? std::wstring::npos : nEnd - nStart);
}

}  // namespace

void IdListInput(JobIdList& ids, std::istream& input) {
  bool bHeaderSeen = false;
  bool bTableMode = false;

  while (!input.eof()) {
    // The read after the input's last line feed gives one more, empty, line.
    std::wstring strLine;
    ReadInputLine(input, strLine);
    if (input.bad()) break;

    std::wstring strId;
    if (FindIncomingJobId(strLine, strId)) {
      ids.push_back(strId);
      Transcript() << "Incoming job " << WideToAnsi(strId) << " was added" << "\n";
      continue;
    }

    size_t nLabel = strLine.find(L"Job id:");
    if (nLabel != std::wstring::npos) {
      strId = JobIdAfter(strLine, nLabel);
      std::wstring strHex = strId;
      Transcript() << "  JobID: " << WideToAnsi(strId) << " or " << WideToAnsi(DecimalIdToHex(strHex))
                   << "\n";
      ids.push_back(strId);
      continue;
    }

    if (bTableMode) {
      size_t nColon = strLine.find(L':');
      PrintLine(strLine);
      if (nColon == std::wstring::npos) return;  // the closing dash line ends the table
      ids.push_back(strLine.substr(0, nColon));
      continue;
    }

    if (bHeaderSeen) {
      if (strLine.compare(0, 5, L"-----") == 0) {
        bTableMode = true;
        PrintLine(strLine);
      }
      continue;
    }

    if (strLine.find(L"FaxID:") != std::wstring::npos) {
      PrintLine(strLine);
      bHeaderSeen = true;
    }
  }
}
