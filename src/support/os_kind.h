// The Windows versions zentar tells apart; the numbers appear in messages
// and on the command line's -os check, so they are fixed.
#pragma once

enum OsKind {
  OsWindows7 = 0,
  OsWindowsVista = 1,
  OsWindowsServer2008 = 2,
  OsWindowsServer2008R2 = 3,
  OsWindowsServer2003 = 4,
  OsWindowsXP = 5,
  OsWindows2000 = 6,
  OsWindowsMe = 7,
  OsWindows98 = 8,
  OsWindowsNT = 9,
  OsWindows95 = 10,
  OsUnknown = 11,
};
