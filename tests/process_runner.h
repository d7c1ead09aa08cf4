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

/// How a child starts and is read, beyond its arguments and directory.
struct ProcessOptions {
  std::string strStdin;
  /// Entries ("NAME=value") added to the environment, replacing any of the
  /// same name; a locale is set this way ("LC_ALL=C").
  std::vector<std::string> environment;
  /// Standard descriptors (0, 1, 2) the child starts with closed, as `>&-`.
  std::vector<int> closedDescriptors;
  /// The reader of standard output goes away after this many bytes, as
  /// `head -c N` does; with 0 it is gone before the child starts. -1 reads all.
  long long llStdoutLimit = -1;
};

/// What execve takes for args: the arguments, and this process's environment
/// with entries ("NAME=value") replacing any of the same name. The pointers
/// lead into args and into the object, which therefore stays where it is made.
class CExecArguments {
 public:
  CExecArguments(const std::vector<std::string>& args, const std::vector<std::string>& entries);
  CExecArguments(const CExecArguments&) = delete;
  CExecArguments& operator=(const CExecArguments&) = delete;
  char* const* Argv() const { return m_argv.data(); }
  char* const* Envp() const { return m_envp.data(); }

 private:
  std::vector<std::string> m_environment;
  std::vector<char*> m_argv;
  std::vector<char*> m_envp;
};

/// Runs args[0] with the arguments in strWorkDir as options say.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& strWorkDir,
                         const ProcessOptions& options);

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
