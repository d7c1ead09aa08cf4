// The names a manual page and a completion have to know, read from what the
// programs print (zentar's usage screen and faxsvc's help) and from the table
// zentar parses its operations with. Reading them from there, not from a list
// of our own, is what makes a new option that the pages and completions miss
// fail the build and the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

/// One synopsis line of faxsvc's help, with its continuation lines.
struct CCommandSynopsis {
  /// The command's words: "run", "device add", "line clear"; empty for the
  /// general form that takes the options of every command.
  std::string strCommand;
  /// Its options, in order ("--name", "--get", "--put").
  std::vector<std::string> options;
  /// The keywords an option takes ("--send": on, off).
  std::map<std::string, std::vector<std::string>> optionKeywords;
  /// The keywords that stand after its placeholders ("line": answer, busy, ..., clear).
  std::vector<std::string> actions;
};

/// The options the usage screen names ("-op", "-?", "/help"), each once, in
/// the order of their first mention.
std::vector<std::string> UsageScreenOptions(const std::string& strUsage);

/// The keywords the usage screen names for an option: those listed with "|"
/// ("-queue": outbox, sent, ...), and for "-op" each operation its examples run.
std::map<std::string, std::vector<std::string>> UsageScreenKeywords(const std::string& strUsage);

/// The synopses of faxsvc's help: "faxsvc run ..." and the general form in
/// its usage part, then each line of its command list.
std::vector<CCommandSynopsis> FaxsvcSynopses(const std::string& strHelp);

/// The names that a text does not mention as whole words ("-device" is not
/// mentioned by "-devicesList", "answer" not by "no-answer").
std::vector<std::string> UnmentionedNames(const std::string& strText, const std::vector<std::string>& names);

/// What faxsvc's page must name: every command, action and option of the help.
std::vector<std::string> FaxsvcPageNames(const std::string& strHelp);

/// The words -op takes, from the command line's own table (the usage screen
/// does not show them all), in the table's order.
std::vector<std::string> ZentarOperationWords();

/// What zentar's page must name: every option of the usage screen, every
/// keyword, and every operation word.
std::vector<std::string> ZentarPageNames(const std::string& strUsage);
