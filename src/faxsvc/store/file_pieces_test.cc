/*
 * Checks ReadFilePieces on real files in a temporary directory: the whole content in several
 * pieces, then both early ends, told apart by nErrno.
 */
#include "faxsvc/store/file_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "process_runner.h"
#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

TEST(FilePiecesTest, AFileIsReadWholeFromItsStartWhateverItsOffset) {
  CTempDir dir;
  // More than one piece, and not a whole number of them.
  std::string strContent;
  // Running numbers make the text differ from place to place, so a lost, repeated or swapped piece
  // shows in the comparison.
  for (int i = 0; strContent.size() < 150000; ++i) strContent += std::to_string(i) + ",";
  WriteFileBytes(dir.File("file"), strContent);
  CUniqueFd fd(open(dir.File("file").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.IsValid());
  // A read that used the descriptor's offset would miss the first 1000 bytes.
  ASSERT_EQ(1000, lseek(fd.Get(), 1000, SEEK_SET));
  std::string strRead;
  int nPieces = 0;
  // Not 0, so the 0 expected below must come from the call.
  int nErrno = -1;
  EXPECT_TRUE(ReadFilePieces(
      fd.Get(),
      [&](const char* p, size_t n) {
        strRead.append(p, n);
        ++nPieces;
        return true;
      },
      nErrno));
  EXPECT_EQ(0, nErrno);
  EXPECT_EQ(strContent, strRead);
  EXPECT_GT(nPieces, 1);
}

TEST(FilePiecesTest, TheReadEndsWhenThePieceIsRefusedOrTheFileCannotBeRead) {
  CTempDir dir;
  WriteFileBytes(dir.File("file"), std::string(100000, 'x'));
  {
    CUniqueFd fd(open(dir.File("file").c_str(), O_RDONLY | O_CLOEXEC));
    int nPieces = 0;
    int nErrno = -1;
    // The first piece gives 1 > 1, which is false, so it is refused at once.
    EXPECT_FALSE(ReadFilePieces(fd.Get(), [&](const char*, size_t) { return ++nPieces > 1; }, nErrno));
    EXPECT_EQ(1, nPieces) << "nothing is read after a refused piece";
    EXPECT_EQ(0, nErrno);
  }
  // Open for writing only, so the first pread fails with EBADF and the callback is not reached.
  CUniqueFd fd(open(dir.File("file").c_str(), O_WRONLY | O_CLOEXEC));
  int nPieces = 0;
  int nErrno = 0;
  EXPECT_FALSE(ReadFilePieces(fd.Get(), [&](const char*, size_t) { return ++nPieces > 0; }, nErrno));
  EXPECT_EQ(0, nPieces);
  EXPECT_EQ(EBADF, nErrno);
}

}  // namespace
}  // namespace faxsvc
