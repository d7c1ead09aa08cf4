#include "app/id_list_input.h"

#include <regex>
#include <string>

#include "app/my_file.h"
#include "platform/win32/code_page.h"
#include "reports/report_value_format.h"

namespace {

// The reader examines at most this many characters of a line; the rest of a
// longer line is dropped.
const size_t kLineLimit = 127;

std::wstring ReadLine(std::istream& input) {
  std::string strLine;
  std::getline(input, strLine);
  // A saved copy of redirected output ends its lines with CR LF.
  if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
  if (strLine.size() > kLineLimit) strLine.resize(kLineLimit);
  return AnsiToWide(strLine);
}

void PrintLine(const std::wstring& strLine) { Transcript() << WideToAnsi(strLine) << "\n"; }

// "Job id:" is followed by one skipped character; the ID runs to the next blank.
std::wstring JobIdAfter(const std::wstring& strLine, size_t nLabel) {
  size_t nStart = nLabel + 8;
  if (nStart >= strLine.size()) return std::wstring();
  size_t nEnd = strLine.find(L' ', nLabel + 9);
  return strLine.substr(nStart, nEnd == std::wstring::npos ? std::wstring::npos : nEnd - nStart);
}

}  // namespace

void IdListInput(JobIdList& ids, std::istream& input) {
  static const std::wregex incomingJobAdded(L"Incoming job (.*) was added");
  bool bHeaderSeen = false;
  bool bTableMode = false;

  while (!input.eof()) {
    std::wstring strLine = ReadLine(input);
    if (input.bad()) break;

    std::wsmatch match;
    if (std::regex_search(strLine, match, incomingJobAdded) && match[1].matched) {
      std::wstring strId = match[1].str();
      ids.push_back(strId);
      Transcript() << "Incoming job " << WideToAnsi(strId) << " was added" << "\n";
      continue;
    }

    size_t nLabel = strLine.find(L"Job id:");
    if (nLabel != std::wstring::npos) {
      std::wstring strId = JobIdAfter(strLine, nLabel);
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
