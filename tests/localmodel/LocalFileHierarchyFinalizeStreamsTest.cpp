// ctest-label: component
// Upload sources, whole-file writes through the download commit and the MD5
// of local files, on a real temporary workspace.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "localmodel/FinalizeFixture.h"
#include "localmodel/streams/IInputStream.h"

namespace {

namespace fs = std::filesystem;
using ZEV::FileInformation;

// Delivers a text in small pieces; with `failAfter` set, throws once that
// many bytes have gone out.
class TextInputStream : public ZEV::IInputStream {
 public:
  // The default limit is npos, an offset no text reaches, so a source built without `failAfter`
  // runs to its end.
  explicit TextInputStream(std::string text, size_t failAfter = std::string::npos)
      : text_(std::move(text)), failAfter_(failAfter) {}
  bool Read(void* buffer, size_t length, size_t& bytesRead) override {
    // The limit is tested only before a piece goes out, so a limit inside a piece takes effect on
    // the following call.
    if (offset_ >= failAfter_) {
      throw std::runtime_error("source failed");
    }
    // Short pieces make the consumer loop and honour `bytesRead`: "payload" arrives as 3, 3 and 1
    // bytes, then 0. `offset_` never passes the text's size, so the subtraction cannot wrap
    // around.
    bytesRead = std::min({length, size_t{3}, text_.size() - offset_});
    text_.copy(static_cast<char*>(buffer), bytesRead, offset_);
    offset_ += bytesRead;
    // False goes together with zero bytes and marks the end; `ReadStream` below stops on it.
    return bytesRead > 0;
  }
  void Close() override {}

 private:
  std::string text_;
  size_t failAfter_;
  size_t offset_ = 0;
};

class FinalizeStreamsTest : public ZEVTest::FinalizeFixture {
 protected:
  // Every entry counts, whatever its name, so comparing the result with an empty list demands a
  // completely empty folder.
  std::vector<std::string> PrivateTempEntries() const {
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(ZEV::WideToUTF8(ZEVFS::GetPrivateTempFolder()))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  static std::string ReadStream(ZEV::IInputStream& input) {
    std::string text;
    char buffer[8192];
    size_t count = 0;
    while (input.Read(buffer, sizeof(buffer), count)) {
      // Only `count` bytes are valid after a read; the rest of the buffer may hold an earlier
      // piece.
      text.append(buffer, count);
    }
    return text;
  }
};

TEST_F(FinalizeStreamsTest, CreateNewFileWritesTheStreamAndReturnsTheFileWritten) {
  TextInputStream first("payload");
  const FileInformation made =
      H().CreateNewFile(Root(), L"made.txt", L"univ-m", &first, 7, 1500000000, 1600000000, nullptr);
  EXPECT_EQ("payload", ReadFile("made.txt"));
  EXPECT_EQ(L"made.txt", made.GetFileName());
  EXPECT_EQ(L"univ-m", made.GetFileUnivID());
  EXPECT_EQ(1600000000u, made.GetLastModified());

  // The name is taken now: the record is that of the numbered file written.
  TextInputStream second("other");
  const FileInformation numbered = H().CreateNewFile(Root(), L"made.txt", L"univ-2", &second, 5,
                                                     1500000000, 1600000000, nullptr);
  EXPECT_EQ(L"made (1).txt", numbered.GetFileName());
  // Matching IDs tie the returned record to the one stored for the numbered file, which the name
  // alone would not prove.
  EXPECT_EQ(File("made (1).txt").GetFileID(), numbered.GetFileID());
  EXPECT_EQ("payload", ReadFile("made.txt"));
  EXPECT_EQ("other", ReadFile("made (1).txt"));
}

TEST_F(FinalizeStreamsTest, UpdateFileReplacesTheContentUnderTheSameSyncID) {
  WriteFile("doc.txt", "old");
  Reconcile();
  // Taken before the update, because its sync ID is the reference the result is compared with.
  const FileInformation before = File("doc.txt");
  TextInputStream input("brand new content");
  const FileInformation after = H().UpdateFile(before, &input, 17, nullptr);
  EXPECT_EQ("brand new content", ReadFile("doc.txt"));
  EXPECT_EQ(before.GetFileID(), after.GetFileID());
  EXPECT_EQ(17u, after.GetFileSize());
}

// A source that fails part-way aborts the write: the destination keeps its
// content and no temporary file stays behind.
TEST_F(FinalizeStreamsTest, FailedSourceLeavesTheFileAndNoTemporaryFile) {
  WriteFile("doc.txt", "old");
  Reconcile();
  // With a limit of 6, two pieces ("brand ") are delivered and the third read throws, so the
  // failure strikes in mid-transfer rather than at the start.
  TextInputStream input("brand new content", 6);
  EXPECT_THROW(H().UpdateFile(File("doc.txt"), &input, 17, nullptr), std::runtime_error);
  EXPECT_EQ("old", ReadFile("doc.txt"));
  EXPECT_EQ(std::vector<std::string>(), PrivateTempEntries());
}

TEST_F(FinalizeStreamsTest, UploadSourceIsAPrivateCopy) {
  WriteFile("doc.txt", "upload me");
  Reconcile();
  auto input = H().CreateInputStreamFromFileInfo(File("doc.txt"));
  const std::wstring copy = input->GetFilePath();
  EXPECT_NE(WAbs("doc.txt"), copy);
  EXPECT_EQ(ZEVFS::GetPrivateTempFolder(), ZEVFS::GetParentPath(copy));
  // Later edits do not reach an upload already under way.
  WriteFile("doc.txt", "edited meanwhile");
  // The stream was opened before the edit but is read only now, so it would show the new text if
  // it read the workspace file.
  EXPECT_EQ("upload me", ReadStream(*input));

  // `input` must stay in scope here: the test does not establish that the copy outlives the stream
  // that made it.
  auto reopened = H().CreateInputStreamFromPath(copy);
  // An unchanged path shows that opening by path reads the given file itself instead of making
  // another copy.
  EXPECT_EQ(copy, reopened->GetFilePath());
  EXPECT_EQ("upload me", ReadStream(*reopened));
}

TEST_F(FinalizeStreamsTest, MD5IsComputedOverACopyThatIsRemovedAfterwards) {
  WriteFile("abc.txt", "abc");
  WriteFile("empty.txt", "");
  Reconcile();
  EXPECT_EQ(L"900150983cd24fb0d6963f7d28e17f72", H().GetFileMD5Hash(File("abc.txt")));
  // An empty file has a digest too, that of zero bytes, and must not yield an empty string or an
  // error.
  EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", H().GetFileMD5Hash(File("empty.txt")));
  EXPECT_EQ(std::vector<std::string>(), PrivateTempEntries());
}

TEST_F(FinalizeStreamsTest, MissingFilesAreFileNotFound) {
  WriteFile("doc.txt", "x");
  Reconcile();
  // Fetched while the file exists; with no reconciliation after the removal, the record still
  // describes a file that is gone.
  const FileInformation recorded = File("doc.txt");
  fs::remove(Abs("doc.txt"));
  TextInputStream input("y");
  EXPECT_THROW(H().UpdateFile(recorded, &input, 1, nullptr), ZEV::FileNotFoundException);
  EXPECT_THROW(H().CreateInputStreamFromFileInfo(recorded), ZEV::FileNotFoundException);
  EXPECT_THROW(H().GetFileMD5Hash(recorded), ZEV::FileNotFoundException);
  EXPECT_THROW(H().CreateInputStreamFromPath(WAbs("doc.txt")), ZEV::FileNotFoundException);
  // The failed update must not create the file, unlike `FinalizeFileDownload`, which puts a
  // vanished destination back.
  EXPECT_FALSE(Exists("doc.txt"));
}

}  // namespace
