// ctest-label: component
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"
#include "localmodel/streams/MemoryInputStream.h"
#include "localmodel/streams/StreamFunctions.h"
#include "support/TempHome.h"

namespace {

using ZEV::LinuxLocalFileInputStream;

// The values start 3, 10, 17 and repeat only after 251 bytes. Since 8192 is not a multiple of 251,
// neighbouring blocks differ, and a block that is skipped, doubled or swapped changes the result.
std::string Bytes(size_t count) {
  std::string data(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    data[i] = static_cast<char>((i * 7 + 3) % 251);
  }
  return data;
}

// Returns the path as a wide string by widening it byte by byte, which is right only for ASCII
// paths.
std::wstring WriteFile(const ZEVTest::TempDir& dir, const std::string& name,
                       const std::string& data) {
  const std::string path = dir.Sub(name);
  // The temporary stream is closed at the end of this statement, so the data is in the file before
  // a caller opens it.
  std::ofstream(path, std::ios::binary) << data;
  return std::wstring(path.begin(), path.end());
}

// Reads from the current position until Read returns false and leaves the stream open, so a caller
// can seek and read again. Only count bytes are appended, as the last block may be short: from
// 12345 of 20000 bytes there are seven full blocks and one of 655.
std::string ReadToEnd(ZEV::IInputStream& stream) {
  std::string out;
  char buffer[1000];
  size_t count = 0;
  while (stream.Read(buffer, sizeof(buffer), count)) {
    out.append(buffer, count);
  }
  return out;
}

// An output that records what it is given and how it ended.
class RecordingOutput : public ZEV::IOutputStream {
 public:
  // Returning the full length tells the caller that nothing is left over to write again.
  size_t Write(const void* data, size_t length) override {
    bytes.append(static_cast<const char*>(data), length);
    ++writes;
    return length;
  }
  void Close() override { ++closes; }
  void Abort() override { ++aborts; }

  std::string bytes;
  int writes = 0;
  int closes = 0;
  int aborts = 0;
};

// Keeps the totals it is given and can play a user who cancels. With throwAt at 0 it never throws.
class RecordingProgress : public ZEV::IProgressListener {
 public:
  void OnProgress(std::uint64_t bytesSoFar) override {
    // Recorded before the check, so the report that triggers the exception is in the list too.
    reports.push_back(bytesSoFar);
    if (throwAt != 0 && bytesSoFar >= throwAt) {
      throw ZEV::OperationAbortedException();
    }
  }
  std::vector<std::uint64_t> reports;
  std::uint64_t throwAt = 0;
};

// A stream that counts its closes and may fail while reading.
class CountingInput : public ZEV::IInputStream {
 public:
  explicit CountingInput(std::string data, bool failIO = false, bool failOther = false)
      : data_(std::move(data)), failIO_(failIO), failOther_(failOther) {}
  bool Read(void* buffer, size_t length, size_t& count) override {
    if (failIO_) {
      throw ZEV::LocalFileIOException(5);
    }
    if (failOther_) {
      throw std::runtime_error("other");
    }
    // offset_ never passes the size, so the subtraction cannot wrap. At the end count becomes 0
    // and is handed back together with false, as the real file stream does.
    count = std::min(length, data_.size() - offset_);
    if (count == 0) {
      return false;
    }
    std::copy_n(data_.data() + offset_, count, static_cast<char*>(buffer));
    offset_ += count;
    return true;
  }
  void Close() override { ++closes; }
  int closes = 0;

 private:
  std::string data_;
  size_t offset_ = 0;
  bool failIO_;
  bool failOther_;
};

// 8193 bytes make one full block of 8192 and a second of a single byte. The second report is 8193
// and not 1, because the listener gets the running total.
TEST(ByteStreamsTest, CopiesInBlocksAndReportsCumulativeProgress) {
  ZEVTest::TempDir dir;
  const std::string data = Bytes(8193);
  LinuxLocalFileInputStream input(WriteFile(dir, "a.bin", data));
  RecordingOutput output;
  RecordingProgress progress;
  ZEV::CopyData(&input, &output, &progress);
  EXPECT_EQ(data, output.bytes);
  EXPECT_EQ((std::vector<std::uint64_t>{8192, 8193}), progress.reports);
  EXPECT_EQ(2, output.writes);
  EXPECT_EQ(1, output.closes);
  EXPECT_EQ(0, output.aborts);
  // CopyData closed the input.
  size_t count = 0;
  char byte;
  // A closed stream throws on reading, which is how the test can tell that the input was closed.
  EXPECT_THROW(input.Read(&byte, 1, count), ZEV::LocalFileIOException);
}

TEST(ByteStreamsTest, EmptyInputCopiesNothingAndHashesToTheEmptyDigest) {
  ZEVTest::TempDir dir;
  const std::wstring path = WriteFile(dir, "empty", "");
  {
    LinuxLocalFileInputStream input(path);
    // Starts at 99 so that the check below proves Read sets the count to 0 at the end of the data
    // and does not leave it untouched.
    size_t count = 99;
    char buffer[16];
    EXPECT_FALSE(input.Read(buffer, sizeof(buffer), count));
    EXPECT_EQ(0u, count);
  }
  LinuxLocalFileInputStream input(path);
  RecordingOutput output;
  RecordingProgress progress;
  ZEV::CopyData(&input, &output, &progress);
  EXPECT_TRUE(output.bytes.empty());
  // With no block copied there is no report at all, not even one of 0 bytes. The output is still
  // closed, so an empty file is finished like any other.
  EXPECT_TRUE(progress.reports.empty());
  EXPECT_EQ(1, output.closes);

  LinuxLocalFileInputStream again(path);
  EXPECT_EQ(L"d41d8cd98f00b204e9800998ecf8427e", ZEV::CalculateMD5Hash(&again));
}

// 8193 bytes are 128 whole MD5 blocks of 64 bytes and one byte more, so a digest that loses the
// short tail comes out different.
TEST(ByteStreamsTest, HashesAcrossBlockBoundaries) {
  ZEVTest::TempDir dir;
  // MD5 of 8193 bytes of 'a', computed independently.
  LinuxLocalFileInputStream input(WriteFile(dir, "a", std::string(8193, 'a')));
  EXPECT_EQ(L"b7652d9bca37038c342cc0c492dd70f9", ZEV::CalculateMD5Hash(&input));
}

// A file on the disk, and a small upload's bytes read into memory: a retried send positions the
// stream back and must read the same bytes again.
TEST(ByteStreamsTest, StreamPositionedBackRereadsTheSameBytes) {
  ZEVTest::TempDir dir;
  const std::string data = Bytes(20000);
  LinuxLocalFileInputStream file(WriteFile(dir, "s.bin", data));
  ZEV::MemoryInputStream memory(data);
  for (ZEV::ISeekableInputStream* input : {static_cast<ZEV::ISeekableInputStream*>(&file),
                                           static_cast<ZEV::ISeekableInputStream*>(&memory)}) {
    SCOPED_TRACE(input == &file ? "file" : "memory");
    // Reading to the end first matters: the seek that follows must also work on a stream that has
    // already reported its end.
    EXPECT_EQ(data, ReadToEnd(*input));
    ASSERT_TRUE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromStart, 0));
    EXPECT_EQ(data, ReadToEnd(*input));
    ASSERT_TRUE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromStart, 12345));
    EXPECT_EQ(data.substr(12345), ReadToEnd(*input));
    // Five before the end of 20000 bytes is position 19995, so exactly the last five bytes remain.
    ASSERT_TRUE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromEnd, -5));
    EXPECT_EQ(data.substr(data.size() - 5), ReadToEnd(*input));
    // A position before the start is refused and leaves the position as it was.
    ASSERT_TRUE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromStart, 100));
    // From position 100 this would lead to -900. The next read must start at 100 again, so the
    // target has to be checked before the position changes.
    EXPECT_FALSE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromCurrent, -1000));
    EXPECT_EQ(data.substr(100), ReadToEnd(*input));
    // Past the end there is nothing more to read.
    ASSERT_TRUE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromEnd, 10));
    EXPECT_EQ("", ReadToEnd(*input));
    input->Close();
    // After Close the two calls fail in different ways: SeekTo returns false, while Read throws.
    EXPECT_FALSE(input->SeekTo(ZEV::ISeekableInputStream::kSeekFromStart, 0));
    char buffer[4];
    size_t count = 0;
    EXPECT_THROW(input->Read(buffer, sizeof(buffer), count), ZEV::LocalFileIOException);
  }
}

TEST(ByteStreamsTest, ClosedAndMissingStreamsFailWithCodeOne) {
  ZEVTest::TempDir dir;
  const std::wstring path = WriteFile(dir, "c", "abc");
  LinuxLocalFileInputStream input(path);
  EXPECT_EQ(path, input.GetFilePath());
  EXPECT_EQ(3u, input.GetFileSize());
  input.Close();
  input.Close();  // harmless
  // The size is no longer known once the stream is closed, and asking for it gives 0 without an
  // exception.
  EXPECT_EQ(0u, input.GetFileSize());
  char buffer[4];
  size_t count = 0;
  try {
    input.Read(buffer, sizeof(buffer), count);
    FAIL() << "read on a closed stream";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(1u, e.GetError());
  }
  try {
    // The constructor opens the file, so a missing one is reported here and not at the first read.
    // The code is 1, the same as for a closed stream, and not the system's own number for a
    // missing file.
    LinuxLocalFileInputStream missing(path + L".missing");
    FAIL() << "opened a missing file";
  } catch (const ZEV::LocalFileIOException& e) {
    EXPECT_EQ(1u, e.GetError());
  }
}

// The listener throws at the second of three blocks, when the total reaches 16384. The copy must
// stop there, and the output must be aborted and not closed, since closing would mark a partial
// result as complete.
TEST(ByteStreamsTest, FailingListenerClosesInputAbortsOutputAndRethrows) {
  CountingInput input(Bytes(3 * 8192));
  RecordingOutput output;
  RecordingProgress progress;
  progress.throwAt = 8192 * 2;
  EXPECT_THROW(ZEV::CopyData(&input, &output, &progress), ZEV::OperationAbortedException);
  EXPECT_EQ(1, input.closes);
  EXPECT_EQ(0, output.closes);
  EXPECT_EQ(1, output.aborts);
  EXPECT_EQ((std::vector<std::uint64_t>{8192, 16384}), progress.reports);
}

TEST(ByteStreamsTest, InducedZeroByteDownloadClosesBothWithoutCopying) {
  auto preferences = ZEV::IPreferences::Instance();
  // The preferences instance is shared, so this setting would reach other copies in the same
  // process. It is deleted right after the call for that reason.
  ASSERT_TRUE(preferences->SetSetting(L"InduceZeroByteDownload", true));
  CountingInput input(Bytes(100));
  RecordingOutput output;
  ZEV::CopyData(&input, &output, nullptr);
  preferences->DeleteSetting(L"InduceZeroByteDownload");
  EXPECT_TRUE(output.bytes.empty());
  EXPECT_EQ(1, input.closes);
  EXPECT_EQ(1, output.closes);
}

// Who closes the stream depends on the outcome. A LocalFileIOException closes it inside
// CalculateMD5Hash; after another exception or a good result it is still open and left to the
// caller.
TEST(ByteStreamsTest, HashClosesTheStreamOnlyOnIOFailures) {
  CountingInput failingIO("x", true, false);
  EXPECT_THROW(ZEV::CalculateMD5Hash(&failingIO), ZEV::LocalFileIOException);
  EXPECT_EQ(1, failingIO.closes);
  CountingInput failingOther("x", false, true);
  EXPECT_THROW(ZEV::CalculateMD5Hash(&failingOther), std::runtime_error);
  EXPECT_EQ(0, failingOther.closes);
  CountingInput fine("abc");
  EXPECT_EQ(L"900150983cd24fb0d6963f7d28e17f72", ZEV::CalculateMD5Hash(&fine));
  EXPECT_EQ(0, fine.closes);
}

}  // namespace
