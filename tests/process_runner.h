// Runs a real binary for end-to-end tests and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  /// The exit status as the shell sees it (0..255), or 128 + signal.
  int nExitCode = -1;
  std::string strStdout;
  std::string strStderr;
};

/// Runs args[0] with the arguments in strWorkDir, feeding strStdin, with the
/// environment plus strEnvironment entries ("NAME=value").
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strWorkDir,
                         const std::string& strStdin = "",
                         const std::vector<std::string>& strEnvironment = {});

/// A fresh directory under $TMPDIR or /tmp, removed with its contents.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  const std::string& Path() const { return m_strPath; }
  std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

 private:
  std::string m_strPath;
};

/// The whole content of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::string& strPath);
void WriteFileBytes(const std::string& strPath, const std::string& strBytes);

/// What the transcript file holds for an ASCII text: each LF as CR LF, each
/// character as one UTF-16LE code unit.
std::string TranscriptBytesOf(const std::string& strText);

/// Path of a binary built next to the tests (zentar, faxsvc).
std::string BuiltBinary(const std::string& strName);
