// Test support: the texts every zentar run prints around its own output.
#pragma once

#include <regex>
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

/// The banner of a run that created cmd_window.txt, up to the command-line
/// echo, on a host that is no Windows.
inline const std::regex kNewTranscriptBanner(
    " Test date: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n"
    " Tarnwick Fax Service Client\\. Version 0, 0, 0, 518\\.\r\n"
    "Release Win32 [A-Z][a-z]+day, [A-Z][a-z]+ \\d{2}, \\d{4} \\d{2}:\\d{2}\\.\\d{2}\r\n"
    "/[^\n]*/zentar\n"
    "\r\n: Unknown OS\r\nversion 0\\.0 \\(Build 0\\) Win32\n\n");
