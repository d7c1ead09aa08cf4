// Keeps the transcript's lines whole when runs share cmd_window.txt (a wait
// in the background and a send). Every print lands at the file's end, but a
// line is printed in pieces, and the pieces of two runs would otherwise
// alternate inside one line. So a run holds the line from the print that
// begins it to the print that ends it, as a lock of one byte far beyond any
// text (the lock of a range that is written would keep the other runs from
// writing on Windows).
#pragma once

#include "platform/win32/windows.h"

class CLineLock {
 public:
  /// How long a print waits for a line another run holds. A run stopped in
  /// the middle of a line (its console paused, say) must not stop the others:
  /// after one such wait this run writes without holding lines at all.
  static constexpr DWORD kWaitMs = 2000;

  /// Holds the line of hFile unless it holds it already; without a lock
  /// (none to be had, or given up) the print goes on all the same.
  void Hold(HANDLE hFile);
  /// Lets the line go once the print that ends it is written.
  void Release(HANDLE hFile);
  bool IsHeld() const { return m_bHeld; }
  /// Whether this run writes without holding lines since a wait ran out.
  bool IsGivenUp() const { return m_bGivenUp; }

 private:
  bool m_bHeld = false;
  bool m_bGivenUp = false;
};
