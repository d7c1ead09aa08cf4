/*
 * Prints through transcripts on a temporary file and compares the console text with the file's
 * bytes, also when two transcripts share the file or when opening or writing fails. Where the
 * whole file is compared, an inner scope destroys the transcript first, which closes its handle.
 * Write failures come from a link to /dev/full, a device that refuses every write as if the disk
 * were full.
 */
#include "support/my_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "platform/fake/fake_tick_clock.h"
#include "platform/win32/file.h"
#include "process_runner.h"

namespace {

class MyFileTest : public ::testing::Test {
 protected:
  // Widens byte by byte, which is right for ASCII paths only.
  std::wstring WidePath() const { return std::wstring(m_strPath.begin(), m_strPath.end()); }

  CTempDir m_dir;
  std::string m_strPath = m_dir.File("cmd_window.txt");
  std::ostringstream m_console;
};

TEST_F(MyFileTest, PrintsToConsoleAndAppendsUtf16WithCrLf) {
  {
    CMyFile transcript(WidePath().c_str(), m_console);
    EXPECT_TRUE(transcript.IsCreated());
    transcript << "a\nb" << -42;
  }
  EXPECT_EQ("a\nb-42", m_console.str());
  // Seven units of two bytes: a, CR, LF, b, -, 4 and 2. The literal is split before the digits so
  // that they do not join the octal escape of the NUL.
  EXPECT_EQ(std::string("a\0\r\0\n\0b\0-\0" "4\0" "2\0", 14), ReadFileBytes(m_strPath));
}

TEST_F(MyFileTest, CrLfInTheTextBecomesCrCrLf) {
  {
    CMyFile transcript(WidePath().c_str(), m_console);
    transcript << "x\r\ny";
  }
  EXPECT_EQ(std::string("x\0\r\0\r\0\n\0y\0", 10), ReadFileBytes(m_strPath));
}

TEST_F(MyFileTest, AppendsToAnExistingFileWithoutShorteningIt) {
  WriteFileBytes(m_strPath, std::string("o\0l\0d\0", 6));
  {
    CMyFile transcript(WidePath().c_str(), m_console);
    // False because the constructor found the file before opening it.
    EXPECT_FALSE(transcript.IsCreated());
    transcript << "new";
  }
  EXPECT_EQ(std::string("o\0l\0d\0n\0e\0w\0", 12), ReadFileBytes(m_strPath));
}

TEST_F(MyFileTest, TranscriptsOpenAtOnceAppendAfterEachOther) {
  // Two runs in one directory: both find the same end at their start, and
  // each print must still land after whatever the other wrote meanwhile.
  WriteFileBytes(m_strPath, std::string("o\0", 2));
  {
    std::ostringstream otherConsole;
    CMyFile first(WidePath().c_str(), m_console);
    CMyFile second(WidePath().c_str(), otherConsole);
    first << "a1\n";
    second << "b1\n";
    first << "a2\n";
    // Leaves its line open and so keeps the lock until second is destroyed; nothing prints after
    // it, so nobody waits.
    second << -7;
  }
  EXPECT_EQ(TranscriptBytesOf("o") + TranscriptBytesOf("a1\nb1\na2\n-7"), ReadFileBytes(m_strPath));
}

TEST_F(MyFileTest, LineOfAnotherTranscriptStaysWhole) {
  // The other run's line is printed in pieces; this run's print waits for
  // its end instead of landing inside it.
  CFakeTickClock clock;
  {
    std::ostringstream otherConsole;
    CMyFile first(WidePath().c_str(), m_console);
    CMyFile second(WidePath().c_str(), otherConsole);
    // Neither piece ends in a line feed, so first holds the line from here on.
    first << "   Job id: " << 7;
    // Runs during the wait of second, after 5 ms; the "\n" releases the lock and lets second
    // print.
    clock.After(5, [&] { first << " or 7" << "\n"; });
    second << "Outgoing job 8 was added\n";
    EXPECT_EQ(5u, clock.WaitedMs());
  }
  EXPECT_EQ(TranscriptBytesOf("   Job id: 7 or 7\nOutgoing job 8 was added\n"), ReadFileBytes(m_strPath));
}

TEST_F(MyFileTest, FailedWriteThatEndsALineLetsTheLineGo) {
  ASSERT_EQ(0, symlink("/dev/full", m_strPath.c_str()));
  CFakeTickClock clock;
  CMyFile failing(WidePath().c_str(), m_console);
  testing::internal::CaptureStderr();
  // The lock is taken before the write, and a failed piece without a line feed keeps it. The "\n"
  // below fails too, but releases it.
  EXPECT_THROW(failing << "lost", CFileException);
  EXPECT_THROW(failing << "\n", CFileException);
  testing::internal::GetCapturedStderr();
  HANDLE hOther = CreateFileW(WidePath().c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, hOther);
  CLineLock other;
  other.Hold(hOther);
  EXPECT_TRUE(other.IsHeld());
  // No wait at all shows that the lock was already free when other asked for it.
  EXPECT_EQ(0u, clock.WaitedMs());
  CloseHandle(hOther);
}

TEST_F(MyFileTest, IsTheProcessTranscriptWhileAlive) {
  // A null file name opens no file, yet the object still becomes the process's transcript. The
  // inner one remembers it and puts it back when destroyed.
  CMyFile outer(nullptr, m_console);
  {
    std::ostringstream inner;
    CMyFile transcript(WidePath().c_str(), inner);
    EXPECT_EQ(&transcript, &Transcript());
  }
  EXPECT_EQ(&outer, &Transcript());
}

TEST_F(MyFileTest, OpenFailureIsShownAndPrintingGoesOn) {
  std::string strDirectory = m_dir.File("is_a_directory");
  // A directory cannot be opened for appending, so the constructor takes its failure path.
  ASSERT_EQ(0, mkdir(strDirectory.c_str(), 0700));
  std::wstring strWide(strDirectory.begin(), strDirectory.end());
  testing::internal::CaptureStderr();
  CMyFile transcript(strWide.c_str(), m_console);
  std::string strError = testing::internal::GetCapturedStderr();
  // Compares from "Open" on, whatever the message box prints before it.
  EXPECT_EQ("Open cmd_window.txt file failed!\n", strError.substr(strError.find("Open")));
  // Without a file handle the file part returns at once, so this print raises nothing.
  transcript << "still here\n";
  EXPECT_EQ("still here\n", m_console.str());
}

TEST_F(MyFileTest, WriteFailureRaisesTheFileException) {
  ASSERT_EQ(0, symlink("/dev/full", m_strPath.c_str()));
  CMyFile transcript(WidePath().c_str(), m_console);
  EXPECT_THROW(transcript << "lost", CFileException);
  // The console is written before the file, so the text is shown although the print threw.
  EXPECT_EQ("lost", m_console.str());
}

TEST_F(MyFileTest, PrintWithoutRaisingShowsEveryPieceAndTheFailedWriteIsNamedOnce) {
  ASSERT_EQ(0, symlink("/dev/full", m_strPath.c_str()));
  CMyFile transcript(WidePath().c_str(), m_console);
  testing::internal::CaptureStderr();
  // This first failure names the file on standard error and sets the flag that keeps the later
  // ones quiet. The six pieces below fail as well, but each exception is caught for its own piece,
  // so the next one still reaches the console.
  EXPECT_THROW(transcript << "echo", CFileException);
  transcript.PrintWithoutRaising({"\n", " ERROR: ", "lost", "\n"});
  transcript.PrintWithoutRaising({" closing", "\n"});
  EXPECT_EQ("Write cmd_window.txt file failed!\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ("echo\n ERROR: lost\n closing\n", m_console.str());
}

TEST_F(MyFileTest, PrintWithoutRaisingWritesEachPieceToTheFile) {
  {
    CMyFile transcript(WidePath().c_str(), m_console);
    transcript.PrintWithoutRaising({"a", "\n", "b"});
  }
  EXPECT_EQ("a\nb", m_console.str());
  // The line feed, a piece of its own, still gets its CR: four units, 8 bytes.
  EXPECT_EQ(std::string("a\0\r\0\n\0b\0", 8), ReadFileBytes(m_strPath));
}

}  // namespace
