// The console transcript: every print goes to standard output and is appended,
// as UTF-16LE with CR LF line ends, to cmd_window.txt. Runs that share the
// file add their lines after each other, each line whole.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string>

#include "support/file.h"
#include "support/line_lock.h"

class CMyFile : public CFile {
 public:
  /// Opens (or creates) the transcript file for appending; a failure is shown
  /// in a message box and the transcript then only writes to the console.
  /// The object becomes the process's transcript until it is destroyed.
  CMyFile(const wchar_t* szFileName, std::ostream& console);
  ~CMyFile();

  /// Prints a narrow text in the thread's ANSI code page.
  CMyFile& operator<<(const char* szText);
  CMyFile& operator<<(const std::string& strText);
  /// Prints a signed 32-bit integer in decimal.
  CMyFile& operator<<(int nValue);
  /// Prints the pieces of a text one by one for a caller with no handler left
  /// for the file exception: every piece reaches the console even when the
  /// file write of an earlier one failed. Never throws.
  void PrintWithoutRaising(std::initializer_list<std::string> pieces) noexcept;

  /// Whether this run created the transcript file.
  bool IsCreated() const;

 private:
  void WriteToFile(const std::u16string& strUnits);

  std::ostream& m_console;
  CMyFile* m_pPrevious;
  CLineLock m_lineLock;
  bool m_bWriteFailureShown = false;
};

/// The process's transcript: the CMyFile constructed last and still alive.
CMyFile& Transcript();
