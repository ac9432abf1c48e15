// ctest-label: component
// The unbuffered local file writer and the placement of download temporary
// files, on real files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/DownloadTempFile.h"
#include "localmodel/streams/LocalFileOutputStream.h"
#include "support/TempHome.h"
#include "support/WideText.h"

namespace {

namespace fs = std::filesystem;
using ZEV::LocalFileOutputStream;
using ZEVTest::N;
using ZEVTest::W;

// A file that can't be opened reads as an empty string, so a missing file shows up as a content
// mismatch, not an exception. It opens the path independently of the stream under test, so it sees
// only bytes that have already left that stream.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
// file before a test opens it again.
void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class LocalFileOutputStreamTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Sub(name); }
  // A new fixture is built for each test, so file names can repeat between tests without clashing.
  ZEVTest::TempDir dir_;
};

TEST_F(LocalFileOutputStreamTest, MissingFoldersAreCreatedAndWritingStartsAtZero) {
  const std::string path = Path("a/b/c/file.bin");
  LocalFileOutputStream stream(W(path), false);
  EXPECT_TRUE(fs::is_regular_file(path));
  // Checked before the first Write, because the constructor itself must create the folders and the
  // empty file.
  EXPECT_EQ(0u, fs::file_size(path));
  EXPECT_EQ(5u, stream.Write("hello", 5));
  stream.Close();
  EXPECT_EQ("hello", ReadAll(path));
}

// A resumed download continues the bytes already there; a fresh one never
// carries the remains of an earlier attempt.
TEST_F(LocalFileOutputStreamTest, ResumeKeepsExistingBytesAndFreshStreamEmptiesTheFile) {
  const std::string path = Path("partial.bin");
  WriteAll(path, "0123456789");
  {
    // Resuming keeps the content but leaves the position at 0, not at the end: "abcd" replaces
    // bytes 0 to 3 and "456789" survives.
    LocalFileOutputStream resumed(W(path), true);
    resumed.Write("abcd", 4);
    EXPECT_EQ("abcd456789", ReadAll(path));
    // The caller must seek to continue a partial file. Offset 10 is its current length, so "XY"
    // extends it to 12 bytes.
    resumed.SetFilePos(10);
    resumed.Write("XY", 2);
  }
  EXPECT_EQ("abcd456789XY", ReadAll(path));

  {
    LocalFileOutputStream fresh(W(path), false);
    EXPECT_EQ(0u, fs::file_size(path));
    fresh.Write("new", 3);
  }
  EXPECT_EQ("new", ReadAll(path));
}

TEST_F(LocalFileOutputStreamTest, EveryWriteIsOnDiskWhenItReturns) {
  const std::string path = Path("unbuffered.bin");
  LocalFileOutputStream stream(W(path), false);
  const std::string block(8192, 'z');
  stream.Write(block.data(), block.size());
  EXPECT_EQ(8192u, fs::file_size(path));
  // A single byte would linger in a buffer if there were one. The size is queried by path while
  // the stream is still open, so it shows that the write reached the file system, not that it was
  // synced to the device.
  stream.Write("x", 1);
  EXPECT_EQ(8193u, fs::file_size(path));
}

TEST_F(LocalFileOutputStreamTest, AbortRemovesOnlyAnOpenFile) {
  const std::string open = Path("open.bin");
  {
    LocalFileOutputStream stream(W(open), false);
    stream.Write("x", 1);
    // The destructor still runs after Abort and must not bring the file back.
    stream.Abort();
  }
  EXPECT_FALSE(fs::exists(open));

  const std::string closed = Path("closed.bin");
  LocalFileOutputStream stream(W(closed), false);
  stream.Write("x", 1);
  stream.Close();
  // Once closed, the file is finished: Abort must leave it in place, and a second Close must do
  // nothing harmful.
  stream.Abort();
  stream.Close();
  EXPECT_EQ("x", ReadAll(closed));
}

TEST_F(LocalFileOutputStreamTest, WriteAfterCloseThrowsCodeOne) {
  LocalFileOutputStream stream(W(Path("f.bin")), false);
  stream.Close();
  try {
    stream.Write("x", 1);
    FAIL() << "expected LocalFileIOException";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(1u, e.GetError());
  }
}

// Neither a symbolic link nor a special file is written through, and a FIFO
// without a reader does not hang the open.
TEST_F(LocalFileOutputStreamTest, RefusesLinksAndSpecialFiles) {
  const std::string target = Path("target.txt");
  WriteAll(target, "keep me");
  const std::string link = Path("link");
  fs::create_symlink(target, link);
  const std::string fifo = Path("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

  // Three paths in two modes give six opens, with the folder itself as the third kind of
  // non-regular target. ADD_FAILURE doesn't leave the loop, so one wrong success doesn't hide the
  // others.
  for (const std::string& path : {link, fifo, dir_.Path()}) {
    for (bool resume : {false, true}) {
      try {
        LocalFileOutputStream stream(W(path), resume);
        ADD_FAILURE() << "opened " << path;
      } catch (const ZEV::LocalFileIOException& e) {
        EXPECT_EQ(1u, e.GetError()) << path;
      }
    }
  }
  // Refusal has to come before truncation, otherwise the fresh open through the link would already
  // have emptied the target.
  EXPECT_EQ("keep me", ReadAll(target));
  EXPECT_THROW(LocalFileOutputStream(L"relative/file.bin", false), ZEV::LocalFileIOException);
}

TEST_F(LocalFileOutputStreamTest, CreateUniqueMakesAPrivateNewFileEachTime) {
  auto first = LocalFileOutputStream::CreateUnique(W(dir_.Path()), L".dl-");
  auto second = LocalFileOutputStream::CreateUnique(W(dir_.Path()), L".dl-");
  ASSERT_NE(first->GetFilePath(), second->GetFilePath());
  // The braced list copies both handles, so the result of CreateUnique must be copyable, and first
  // stays usable after the loop.
  for (const auto& stream : {first, second}) {
    const std::string path = N(stream->GetFilePath());
    EXPECT_EQ(dir_.Path(), fs::path(path).parent_path().string());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with the prefix.
    EXPECT_EQ(0u, fs::path(path).filename().string().rfind(".dl-", 0));
    struct stat info {};
    // lstat doesn't follow links, so a symbolic link would fail the regular file check below.
    ASSERT_EQ(0, ::lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ(0, info.st_size);
  }
  first->Write("abc", 3);
  first->Close();
  EXPECT_EQ("abc", ReadAll(N(first->GetFilePath())));

  // Unlike the constructor, CreateUnique doesn't create a missing folder.
  EXPECT_THROW(LocalFileOutputStream::CreateUnique(W(dir_.Sub("missing")), L"x"),
               ZEV::FileNotFoundException);
  EXPECT_THROW(LocalFileOutputStream::CreateUnique(L"relative", L"x"), ZEV::LocalFileIOException);
}

// Committing a download is one rename only when the temporary file lies on
// the destination's file system.
class DownloadTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/dev/shm/zev-tmp-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      GTEST_SKIP() << "no second file system (/dev/shm) to test with";
    }
    // Stored before the device check, because TearDown also runs after a skip and needs the path
    // to remove the folder.
    other_ = pattern;
    struct stat a {};
    struct stat b {};
    if (::stat(other_.c_str(), &a) != 0 || ::stat(dir_.Path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
      GTEST_SKIP() << "/dev/shm is on the same file system as the temporary folder";
    }
  }
  void TearDown() override {
    if (!other_.empty()) {
      std::error_code ignored;
      fs::remove_all(other_, ignored);
    }
  }
  ZEVTest::TempDir dir_;
  std::string other_;
};

TEST_F(DownloadTempFolderTest, ChoosesTheDestinationFolderOnlyAcrossFileSystems) {
  fs::create_directories(dir_.Sub("ws/A"));
  fs::create_directories(dir_.Sub("tmp"));
  const std::wstring sameDevice = W(dir_.Sub("tmp"));
  const std::wstring otherDevice = W(other_);
  struct Case {
    std::wstring preferred;
    std::wstring destination;
    std::wstring expected;
  };
  // In order: same device keeps the preferred folder; a different device switches to the
  // destination's folder; a destination folder that doesn't exist can't be used, so the preferred
  // one stays; a missing preferred folder is returned unchanged.
  const Case cases[] = {
      {sameDevice, W(dir_.Sub("ws/A/a.txt")), sameDevice},
      {otherDevice, W(dir_.Sub("ws/A/a.txt")), W(dir_.Sub("ws/A"))},
      {otherDevice, W(dir_.Sub("ws/Missing/a.txt")), otherDevice},
      {W(dir_.Sub("no-such-folder")), W(dir_.Sub("ws/A/a.txt")), W(dir_.Sub("no-such-folder"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ZEV::ChooseDownloadTempFolder(c.preferred, c.destination))
        << N(c.preferred) << " -> " << N(c.destination);
  }

  auto stream = ZEV::CreateDownloadTempFile(otherDevice, W(dir_.Sub("ws/A/a.txt")));
  const fs::path made = N(stream->GetFilePath());
  EXPECT_EQ(dir_.Sub("ws/A"), made.parent_path().string());
  // Hidden, so that synchronisation never picks it up.
  EXPECT_EQ(0u, made.filename().string().rfind(N(ZEV::kDownloadTempFilePrefix), 0));
  // Checked apart from the prefix, since changing the constant to a name that synchronisation
  // accepts would still pass the line above.
  EXPECT_FALSE(ZEVFS::IsSyncableFilespec(stream->GetFilePath()));
}

}  // namespace
