// ctest-label: component
// The temporary-file stream of downloads: its states (commit, abort, close
// for resume, dropped open) against a real local hierarchy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <boost/make_shared.hpp>

#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "localmodel/FinalizeFixture.h"
#include "localmodel/streams/DownloadTempFile.h"
#include "localmodel/streams/TransactionedFileOutputStream.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;
using ZEV::TransactionedFileOutputStream;

class TransactionedStreamTest : public ZEVTest::FinalizeFixture {
 protected:
  // A stream for a new file at the relative path, its temporary file made
  // the way downloads make it.
  boost::shared_ptr<TransactionedFileOutputStream> NewFileStream(const std::string& relative,
                                                                 std::uint64_t expectedSize) {
    auto temp = ZEV::CreateDownloadTempFile(ZEVFS::GetPrivateTempFolder(), WAbs(relative));
    return boost::make_shared<TransactionedFileOutputStream>(
        WAbs(relative), expectedSize, &H(), temp, nullptr, L"univ-1", 1500000000, 1600000000);
  }
  static void ExpectLocalFileIOCodeOne(const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "expected LocalFileIOException";
    } catch (const ZEV::LocalFileIOException& e) {
      EXPECT_EQ(1u, e.GetError());
    }
  }
};

TEST_F(TransactionedStreamTest, DroppedOpenOrAbortedStreamDeletesItsTemporaryFile) {
  std::string dropped;
  {
    auto stream = NewFileStream("a.txt", 0);
    dropped = ZEV::WideToUTF8(stream->GetTempFilePath());
    stream->Write("abc", 3);
    ASSERT_TRUE(fs::exists(dropped));
  }
  EXPECT_FALSE(fs::exists(dropped));

  auto stream = NewFileStream("a.txt", 0);
  const std::string aborted = ZEV::WideToUTF8(stream->GetTempFilePath());
  stream->Write("abc", 3);
  stream->Abort();
  EXPECT_FALSE(fs::exists(aborted));
  stream->Abort();
  EXPECT_FALSE(Exists("a.txt"));
  ExpectLocalFileIOCodeOne([&] { stream->Write("x", 1); });
  ExpectLocalFileIOCodeOne([&] { stream->Close(); });
}

TEST_F(TransactionedStreamTest, CloseForResumeKeepsTheTemporaryFile) {
  auto stream = NewFileStream("a.txt", 0);
  const std::string temp = ZEV::WideToUTF8(stream->GetTempFilePath());
  EXPECT_EQ(0u, stream->GetCurrentFileSize());
  const std::string block(8192, 'q');
  stream->Write(block.data(), block.size());
  EXPECT_EQ(8192u, stream->GetCurrentFileSize());
  stream->CloseForResume();
  stream->CloseForResume();
  stream->Abort();
  EXPECT_EQ(8192u, fs::file_size(temp));
  EXPECT_FALSE(Exists("a.txt"));
  ExpectLocalFileIOCodeOne([&] { stream->GetTempFilePath(); });
  ExpectLocalFileIOCodeOne([&] { stream->GetCurrentFileSize(); });
  EXPECT_EQ(WAbs("a.txt"), stream->GetFinalFilePath());
}

TEST_F(TransactionedStreamTest, CurrentSizeIsZeroWhenTheTemporaryFileWasRemoved) {
  auto stream = NewFileStream("a.txt", 0);
  stream->Write("abc", 3);
  fs::remove(ZEV::WideToUTF8(stream->GetTempFilePath()));
  EXPECT_EQ(0u, stream->GetCurrentFileSize());
}

// The final path after Close is where the hierarchy put the file.
TEST_F(TransactionedStreamTest, CloseCommitsOnceAndReportsTheNameUsed) {
  WriteFile("a.txt", "already here");
  auto stream = NewFileStream("a.txt", 5);
  const std::string temp = ZEV::WideToUTF8(stream->GetTempFilePath());
  stream->Write("fresh", 5);
  stream->Close();
  EXPECT_EQ(WAbs("a (1).txt"), stream->GetFinalFilePath());
  EXPECT_EQ("fresh", ReadFile("a (1).txt"));
  EXPECT_EQ("already here", ReadFile("a.txt"));
  EXPECT_FALSE(fs::exists(temp));

  ExpectLocalFileIOCodeOne([&] { stream->Close(); });
  EXPECT_EQ(WAbs("a (1).txt"), stream->GetFinalFilePath());
}

// A commit that fails leaves the stream closed; what happens to the
// temporary file is the hierarchy's decision (a size mismatch deletes it).
TEST_F(TransactionedStreamTest, FailedCommitLeavesTheStreamClosed) {
  auto stream = NewFileStream("a.txt", 10);
  const std::string temp = ZEV::WideToUTF8(stream->GetTempFilePath());
  stream->Write("short", 5);
  EXPECT_THROW(stream->Close(), ZEV::UnexpectedFileSizeException);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(Exists("a.txt"));
  stream->Abort();
  ExpectLocalFileIOCodeOne([&] { stream->Close(); });
}

// The hierarchy's output stream: a fresh download gets a new private file;
// a resumed one reopens the stored file and keeps what it holds.
TEST_F(TransactionedStreamTest, HierarchyStreamsStartFreshOrResume) {
  FileInformation server;
  server.SetFileName(L"report.txt");
  server.SetFileSize(11);
  server.SetFileUnivID(L"univ-r");
  server.SetCreationTime(1500000000);
  server.SetLastModified(1600000000);
  const ZEV::FolderInformation root = Root();

  auto first = H().CreateOutputStream(server, nullptr, &root, L"");
  auto* concrete = dynamic_cast<TransactionedFileOutputStream*>(first.get());
  ASSERT_NE(nullptr, concrete);
  const std::wstring tempPath = concrete->GetTempFilePath();
  struct stat info {};
  ASSERT_EQ(0, ::lstat(ZEV::WideToUTF8(tempPath).c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  EXPECT_EQ(ZEVFS::GetPrivateTempFolder(), ZEVFS::GetParentPath(tempPath));
  first->Write("hello", 5);
  first->CloseForResume();

  auto resumed = H().CreateOutputStream(server, nullptr, &root, tempPath);
  EXPECT_EQ(5u, resumed->GetCurrentFileSize());
  dynamic_cast<TransactionedFileOutputStream&>(*resumed).SetWriteOffset(5);
  resumed->Write(" world", 6);
  resumed->Close();
  EXPECT_EQ("hello world", ReadFile("report.txt"));
  EXPECT_EQ(L"univ-r", File("report.txt").GetFileUnivID());
}

// A server name must stay one component below the folder it is put in.
TEST_F(TransactionedStreamTest, ServerNamesThatLeaveTheFolderAreRefused) {
  const ZEV::FolderInformation root = Root();
  for (const wchar_t* name : {L"..", L".", L""}) {
    FileInformation server;
    server.SetFileName(name);
    EXPECT_THROW(H().CreateOutputStream(server, nullptr, &root, L""), ZEV::LocalFileIOException)
        << ZEV::WideToUTF8(name);
  }
  EXPECT_THROW(H().CreateOutputStream(FileInformation(), nullptr, nullptr, L""),
               ZEV::LocalFileIOException);
}

// With fault injection on, the version-conflict test point fails the commit
// before the hierarchy is asked: nothing reaches the final path and the
// temporary file stays.
TEST_F(TransactionedStreamTest, InjectedVersionConflictStopsTheCommitBeforeTheHierarchy) {
  const std::wstring stem = L"FaultGroup\\FileDownloadVersionConflict";
  const std::wstring keys[] = {ZEV::GEN_TESTKEY, stem + L"Exception", stem + L"Count",
                               stem + L"Name"};
  const std::wstring values[] = {L"FaultGroup", L"17", L"5", L"injected.txt"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(keys[i], values[i]));
  }
  ZEV::s_ExceptionGenerator.reset(new ZEV::ExceptionGenerator());

  auto injected = NewFileStream("injected.txt", 0);
  const std::string temp = ZEV::WideToUTF8(injected->GetTempFilePath());
  injected->Write("abc", 3);
  try {
    injected->Close();
    ADD_FAILURE() << "expected FileTransferException";
  } catch (const ZEV::FileTransferException& e) {
    EXPECT_EQ(ZEV::FileTransferException::FileVersionConflict, e.Code());
  }
  EXPECT_FALSE(Exists("injected.txt"));
  EXPECT_EQ(WAbs("injected.txt"), injected->GetFinalFilePath());
  EXPECT_TRUE(fs::exists(temp));

  // Another name does not match the test's name filter.
  auto other = NewFileStream("other.txt", 0);
  other->Write("abc", 3);
  other->Close();
  EXPECT_EQ("abc", ReadFile("other.txt"));

  for (const std::wstring& key : keys) {
    ZEV::IPreferences::Instance()->DeleteSetting(key);
  }
  ZEV::s_ExceptionGenerator.reset();
}

// A download takes its name only when its bytes have the MD5 the server
// lists, in either letter case (none listed: no check); other bytes of the
// expected size are deleted before they reach the workspace. A wrong size is
// still the size check's failure.
TEST_F(TransactionedStreamTest, CommitInsistsOnTheExpectedContent) {
  const std::string hello = "5d41402abc4b2a76b9719d911017c592";  // MD5 of "hello"
  enum Outcome { kPlaced, kWrongContent, kWrongSize };
  struct Case {
    std::string md5;
    std::uint64_t expectedSize;
    Outcome outcome;
  };
  const Case cases[] = {
      {hello, 5, kPlaced},
      {"5D41402ABC4B2A76B9719D911017C592", 5, kPlaced},
      {"", 5, kPlaced},
      {hello, 0, kPlaced},
      {"00000000000000000000000000000000", 5, kWrongContent},
      {"00000000000000000000000000000000", 0, kWrongContent},
      {"00000000000000000000000000000000", 10, kWrongSize},
  };
  int row = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(row++) + ".txt";
    auto stream = NewFileStream(name, c.expectedSize);
    stream->SetExpectedMD5(ZEV::UTF8ToWide(c.md5));
    const std::string temp = ZEV::WideToUTF8(stream->GetTempFilePath());
    stream->Write("hello", 5);
    Outcome outcome = kPlaced;
    try {
      stream->Close();
    } catch (const ZEV::UnexpectedFileContentException& e) {
      outcome = kWrongContent;
      EXPECT_EQ(ZEV::UTF8ToWide(hello), e.GetActualMD5()) << name;
    } catch (const ZEV::UnexpectedFileSizeException&) {
      outcome = kWrongSize;
    }
    EXPECT_EQ(c.outcome, outcome) << name;
    EXPECT_EQ(c.outcome == kPlaced, Exists(name)) << name;
    EXPECT_FALSE(fs::exists(temp)) << name;
  }
}

// Bytes fetched ahead come with the MD5 taken while they were written: the commit checks that one
// instead of reading the file, and forgets it once more bytes are written.
TEST_F(TransactionedStreamTest, CommitChecksTheMD5TakenWhileTheBytesWereWritten) {
  const std::string hello = "5d41402abc4b2a76b9719d911017c592";  // MD5 of "hello"
  const std::string other = "00000000000000000000000000000000";
  struct Case {
    std::string taken;
    std::string writtenAfter;
    bool placed;
  };
  const Case cases[] = {
      {hello, "", true},
      {other, "", false},        // what the fetch saw is what counts
      {hello, " world", false},  // bytes written after it: the file is read
  };
  int row = 0;
  for (const Case& c : cases) {
    const std::string name = "taken" + std::to_string(row++) + ".txt";
    auto stream = NewFileStream(name, 0);
    stream->SetExpectedMD5(ZEV::UTF8ToWide(hello));
    stream->Write("hello", 5);
    stream->SetTempFileContentMD5(ZEV::UTF8ToWide(c.taken));
    if (!c.writtenAfter.empty()) {
      stream->Write(c.writtenAfter.data(), c.writtenAfter.size());
    }
    bool placed = true;
    try {
      stream->Close();
    } catch (const ZEV::UnexpectedFileContentException&) {
      placed = false;
    }
    EXPECT_EQ(c.placed, placed) << name;
    EXPECT_EQ(c.placed, Exists(name)) << name;
  }
}

}  // namespace
