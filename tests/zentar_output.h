// Test support: the texts every zentar run prints around its own output.
#pragma once

#include <string>
#include <vector>

/// The last text of every run.
inline const std::string kZentarClosing = " Tarnwick Fax Service Client exitting\n\n";

/// The echo of a command line: the program path and every argument, each
/// after one blank, then a line feed.
inline std::string CommandLineEcho(const std::string& strProgram, const std::vector<std::string>& args) {
  std::string strLine = " " + strProgram;
  for (const std::string& arg : args) strLine += " " + arg;
  return strLine + "\n";
}
