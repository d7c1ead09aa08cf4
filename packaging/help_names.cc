/*
 * Turns printed help into lists of names by cutting it into words and sorting these by their
 * shape. Two parsers do this: the one for zentar's usage screen judges single words and the lists
 * after them, the one for faxsvc's help first joins lines into whole synopses by their
 * indentation. The page-name functions merge what the parsers find, without duplicates, and the
 * whole-word search tells which of a set of names a text lacks. Nothing is kept between calls.
 */
#include "help_names.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "app/operation_words.h"

namespace {

std::vector<std::string> Words(const std::string& strLine) {
  std::istringstream words(strLine);
  std::vector<std::string> result;
  for (std::string strWord; words >> strWord;) result.push_back(strWord);
  return result;
}

// The result has at least one part, even for empty text, so callers may use parts[0] and
// parts.back() unchecked. Empty parts are kept: "a||b" gives "a", "" and "b".
std::vector<std::string> Split(const std::string& strText, char chSeparator) {
  std::vector<std::string> parts;
  size_t nStart = 0;
  for (;;) {
    size_t nEnd = strText.find(chSeparator, nStart);
    parts.push_back(strText.substr(nStart, nEnd - nStart));
    if (nEnd == std::string::npos) return parts;
    nStart = nEnd + 1;
  }
}

// Drops empty names and keeps the order of first mention, which the callers' results depend on.
void AddOnce(std::vector<std::string>& names, const std::string& strName) {
  if (!strName.empty() && std::find(names.begin(), names.end(), strName) == names.end()) names.push_back(strName);
}

// The cast matters: isalpha is undefined for a negative char, which a byte outside ASCII can be.
bool IsLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }

// --- zentar's usage screen ---

// A word of the screen without what sticks to it there: the brackets of an
// optional part, the quotes of an example, a redirection ("-cin<%jobIdFile%")
// and the colon of a description ("-cin:").
std::string BareWord(std::string strWord) {
  while (!strWord.empty() && (strWord[0] == '[' || strWord[0] == '"')) strWord.erase(0, 1);
  // Opening quotes and brackets are already gone, so a quote found here is a closing one:
  // "-cin<%jobIdFile%]" becomes "-cin".
  size_t nCut = strWord.find_first_of("<>\"]:");
  if (nCut != std::string::npos) strWord.resize(nCut);
  return strWord;
}

// Letters alone may follow the dash or slash, so a ruler such as "-----" and a number such as "-1"
// are no options.
bool IsZentarOption(const std::string& strWord) {
  if (strWord == "-?" || strWord == "/?") return true;
  if (strWord.size() < 2 || (strWord[0] != '-' && strWord[0] != '/')) return false;
  return std::all_of(strWord.begin() + 1, strWord.end(), IsLetter);
}

// The dot is not allowed, so a file name such as sample.tif does not pass as a keyword, though a
// plain hexadecimal id does.
bool IsKeyword(const std::string& strWord) {
  return !strWord.empty() && !IsZentarOption(strWord) &&
         std::all_of(strWord.begin(), strWord.end(), [](char ch) { return IsLetter(ch) || ch == '_' || std::isdigit(static_cast<unsigned char>(ch)); });
}

// The values that follow an option: "a | b | c" or "a|b|c" (one word per
// value, the bars written alone or inside words).
std::vector<std::string> ValuesAfter(const std::vector<std::string>& words, size_t nOption) {
  std::vector<std::string> values;
  // Values and bars have to alternate. In "-priority low | normal | high -output", each bar asks
  // for one more value; after "high" none is asked for, so "-output" ends the list.
  bool bWantValue = true;
  for (size_t i = nOption + 1; i < words.size(); ++i) {
    if (words[i] == "|") {
      // A bar straight after the option, as in "-? | -help", separates alternative options and
      // starts no list of values.
      if (bWantValue) break;
      bWantValue = true;
      continue;
    }
    if (!bWantValue) break;
    std::vector<std::string> parts = Split(words[i], '|');
    bool bAllValues = true;
    for (size_t nPart = 0; nPart < parts.size(); ++nPart) {
      // Only the last part can have a bracket or redirection stuck to its end, so the others must
      // be keywords as they stand.
      std::string strPart = nPart + 1 == parts.size() ? BareWord(parts[nPart]) : parts[nPart];
      if (!IsKeyword(strPart)) {
        bAllValues = false;
        break;
      }
      values.push_back(strPart);
    }
    if (!bAllValues) break;
    bWantValue = false;
    // A word that ends in a redirection or a bracket ends the list.
    if (BareWord(parts.back()) != parts.back()) break;
  }
  return values;
}

// --- faxsvc's help ---

// A command, an action or a keyword: lower case from its first letter on, digits after it ("g711", "t38").
bool IsLowerWord(const std::string& strWord) {
  return !strWord.empty() && std::islower(static_cast<unsigned char>(strWord[0])) &&
         std::all_of(strWord.begin(), strWord.end(), [](char ch) {
           return std::islower(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)) || ch == '-';
         });
}

// Reads the leading lower-case words as the command, then sorts the rest. "line NUMBER
// answer|drop-after PAGE|fail CODE [--csid CSID]" gives the command "line", as NUMBER stops it,
// the actions answer, drop-after and fail, and the option --csid; the upper-case placeholders are
// dropped.
CCommandSynopsis ParseSynopsis(const std::string& strText) {
  CCommandSynopsis synopsis;
  std::vector<std::string> words = Words(strText);
  size_t i = 0;
  // The program's own name is lower case too and would otherwise become part of the command.
  if (i < words.size() && words[i] == "faxsvc") ++i;
  for (; i < words.size() && IsLowerWord(words[i]); ++i)
    synopsis.strCommand += (synopsis.strCommand.empty() ? "" : " ") + words[i];
  std::string strLastOption;
  for (; i < words.size(); ++i) {
    std::string strWord = words[i];
    // Has to be read before the brackets are erased on the next line.
    bool bOptional = !strWord.empty() && strWord[0] == '[';
    strWord.erase(std::remove_if(strWord.begin(), strWord.end(), [](char ch) { return ch == '[' || ch == ']'; }),
                  strWord.end());
    std::vector<std::string> parts = Split(strWord, '|');
    if (parts[0].rfind("--", 0) == 0) {
      for (const std::string& strPart : parts) AddOnce(synopsis.options, strPart);
      // After "--get|--put" it is open which option a following list would belong to, so none is
      // remembered.
      strLastOption = parts.size() == 1 ? parts[0] : "";
      continue;
    }
    // Only a list with a bar counts as an option's keywords: "on|off" after "--send" does, a
    // placeholder such as NAME does not.
    if (!strLastOption.empty() && parts.size() > 1 && std::all_of(parts.begin(), parts.end(), IsLowerWord)) {
      synopsis.optionKeywords[strLastOption] = parts;
    } else if (!bOptional) {
      for (const std::string& strPart : parts)
        if (IsLowerWord(strPart)) AddOnce(synopsis.actions, strPart);
    }
    // Forgotten after one word, so that a later list is not taken for this option's keywords.
    strLastOption.clear();
  }
  return synopsis;
}

// An empty line has indent 0; a line of spaces alone counts in full, so indexing it at the result
// reads the string's terminator.
size_t Indent(const std::string& strLine) {
  size_t n = strLine.find_first_not_of(' ');
  return n == std::string::npos ? strLine.size() : n;
}

}  // namespace

std::vector<std::string> UsageScreenOptions(const std::string& strUsage) {
  std::vector<std::string> options;
  for (const std::string& strWord : Words(strUsage)) {
    std::string strBare = BareWord(strWord);
    if (IsZentarOption(strBare)) AddOnce(options, strBare);
  }
  return options;
}

std::map<std::string, std::vector<std::string>> UsageScreenKeywords(const std::string& strUsage) {
  std::map<std::string, std::vector<std::string>> keywords;
  std::istringstream lines(strUsage);
  for (std::string strLine; std::getline(lines, strLine);) {
    std::vector<std::string> words = Words(strLine);
    for (size_t i = 0; i < words.size(); ++i) {
      std::string strOption = BareWord(words[i]);
      // The option must stand bare. After "-cin:" comes a description and "-cin<" already has its
      // redirection, so the words behind them are not values.
      if (!IsZentarOption(strOption) || BareWord(words[i]) != words[i]) continue;
      std::vector<std::string> values = ValuesAfter(words, i);
      // The operations are shown one per example, never as a list.
      if (values.size() < 2 && strOption != "-op") continue;
      // The map entry is made only when there is a value to add, so an option without keywords has
      // no entry.
      for (const std::string& strValue : values) AddOnce(keywords[strOption], strValue);
    }
  }
  return keywords;
}

// Collects one synopsis at a time in strPending and parses it when a line shows that it is
// complete. Indent 2 starts a synopsis, a deeper line that opens with "[" continues it, and other
// lines end it.
std::vector<CCommandSynopsis> FaxsvcSynopses(const std::string& strHelp) {
  std::vector<CCommandSynopsis> synopses;
  std::istringstream lines(strHelp);
  std::string strSection;
  std::string strPending;
  auto Flush = [&] {
    if (!strPending.empty()) synopses.push_back(ParseSynopsis(strPending));
    strPending.clear();
  };
  for (std::string strLine; std::getline(lines, strLine);) {
    size_t nIndent = Indent(strLine);
    // Empty lines land here too and clear the section, so synopses are read only up to the first
    // empty line after the heading.
    if (nIndent == 0) {
      Flush();
      strSection = strLine;
    } else if (nIndent == 2 && (strSection == "Usage:" || strSection == "Commands:")) {
      Flush();
      strPending = strLine;
    } else if (!strPending.empty() && nIndent > 2 && strLine[nIndent] == '[') {
      strPending += " " + strLine.substr(nIndent);
    } else {
      // A description ends the synopsis, and with strPending empty a bracketed line further down
      // cannot be added to it.
      Flush();
    }
  }
  // The last synopsis may have no line after it that would complete it.
  Flush();
  return synopses;
}

std::vector<std::string> UnmentionedNames(const std::string& strText, const std::vector<std::string>& names) {
  auto IsWordChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-'; };
  std::vector<std::string> missing;
  for (const std::string& strName : names) {
    bool bFound = false;
    // The search goes on one character after a rejected match, since a whole word may still
    // follow: "no-answer, answer" mentions "answer" the second time.
    for (size_t n = strText.find(strName); n != std::string::npos && !bFound; n = strText.find(strName, n + 1)) {
      size_t nEnd = n + strName.size();
      bFound = (n == 0 || !IsWordChar(strText[n - 1])) && (nEnd == strText.size() || !IsWordChar(strText[nEnd]));
    }
    if (!bFound) missing.push_back(strName);
  }
  return missing;
}

std::vector<std::string> FaxsvcPageNames(const std::string& strHelp) {
  std::vector<std::string> names;
  for (const CCommandSynopsis& synopsis : FaxsvcSynopses(strHelp)) {
    // The general form has an empty command, which AddOnce drops.
    AddOnce(names, synopsis.strCommand);
    for (const std::string& strAction : synopsis.actions) AddOnce(names, strAction);
    for (const std::string& strOption : synopsis.options) AddOnce(names, strOption);
  }
  return names;
}

std::vector<std::string> ZentarOperationWords() {
  std::vector<std::string> words;
  for (const COperationWord& word : kOperationWords) {
    std::wstring strWide = word.szName;
    words.emplace_back(strWide.begin(), strWide.end());  // the words are ASCII
  }
  return words;
}

// Options come first, then keywords in the sorted order of their options, then the table's words
// not named yet.
std::vector<std::string> ZentarPageNames(const std::string& strUsage) {
  std::vector<std::string> names = UsageScreenOptions(strUsage);
  for (const auto& entry : UsageScreenKeywords(strUsage))
    for (const std::string& strValue : entry.second) AddOnce(names, strValue);
  for (const std::string& strWord : ZentarOperationWords()) AddOnce(names, strWord);
  return names;
}
