// The response stream between the transport's worker and the reader.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/Exceptions.h"
#include "platform/http/LinuxHTTPInputStream.h"
#include "support/WaitFor.h"

namespace {

using ZEV::LinuxHTTPInputStream;

// Appends with no bound on what is held, as for a body read after its transfer.
void Add(LinuxHTTPInputStream& stream, const char* data, size_t length) {
  ASSERT_TRUE(stream.AddData(data, length, SIZE_MAX, [] { return false; }));
}

TEST(HTTPInputStreamTest, BufferedBytesAreTakenInPiecesThenTheEnd) {
  LinuxHTTPInputStream stream;
  const std::string data(100, 'a');
  Add(stream, data.data(), data.size());
  char buffer[64];
  size_t count = 99;
  EXPECT_TRUE(stream.Read(buffer, 64, count));
  EXPECT_EQ(64u, count);
  EXPECT_TRUE(stream.Read(buffer, 64, count));
  EXPECT_EQ(36u, count);
  stream.SetStreamingComplete();
  EXPECT_FALSE(stream.Read(buffer, 64, count));
  EXPECT_EQ(0u, count);
  EXPECT_FALSE(stream.Read(buffer, 64, count));
}

TEST(HTTPInputStreamTest, ReadBeforeAnyDataWaitsThenAnswersReadAgain) {
  LinuxHTTPInputStream stream;
  char buffer[8];
  size_t count = 99;
  EXPECT_TRUE(stream.Read(buffer, sizeof buffer, count));
  EXPECT_EQ(0u, count);
}

// Whether the thread `tid` of this process is asleep in the kernel, as a
// thread waiting on a condition is.
bool ThreadIsAsleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::string::size_type name = line.rfind(')');
  return name != std::string::npos && line.size() > name + 2 && line[name + 2] == 'S';
}

TEST(HTTPInputStreamTest, ReaderWakesWhenDataArrives) {
  LinuxHTTPInputStream stream;
  std::atomic<pid_t> readerTid{0};
  std::string received;
  std::chrono::steady_clock::duration bytesRead{};
  std::thread reader([&] {
    char buffer[8];
    size_t count = 0;
    readerTid = static_cast<pid_t>(syscall(SYS_gettid));
    while (received.size() < 3) {
      const auto start = std::chrono::steady_clock::now();
      if (!stream.Read(buffer, sizeof buffer, count)) {
        break;
      }
      if (count > 0) {
        bytesRead = std::chrono::steady_clock::now() - start;
      }
      received.append(buffer, count);
    }
  });
  // The bytes come only once the reader waits for them, so that only the
  // wake can end its wait before the slice does.
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return readerTid != 0 && ThreadIsAsleep(readerTid); }));
  Add(stream, "xyz", 3);
  reader.join();
  EXPECT_EQ("xyz", received);
  // Woken, the read ends at once; missed, it would wait out the whole slice.
  EXPECT_LT(bytesRead, LinuxHTTPInputStream::kReadWaitSlice);
}

TEST(HTTPInputStreamTest, FailureSurfacesAfterTheBytesReceived) {
  LinuxHTTPInputStream stream;
  Add(stream, "0123456789", 10);
  stream.SetFailed(
      std::make_exception_ptr(ZEV::InternetTimeout(L"libcurl", 28, ZEV::INTERNETTIMEOUT)));
  // Completion after a failure does not turn it into a clean end.
  stream.SetStreamingComplete();
  char buffer[16];
  size_t count = 0;
  EXPECT_TRUE(stream.Read(buffer, sizeof buffer, count));
  EXPECT_EQ(10u, count);
  EXPECT_THROW(stream.Read(buffer, sizeof buffer, count), ZEV::InternetTimeout);
  EXPECT_EQ(0u, count);
  EXPECT_THROW(stream.Read(buffer, sizeof buffer, count), ZEV::InternetTimeout);
}

TEST(HTTPInputStreamTest, LargeBodyPassesThroughInOrder) {
  LinuxHTTPInputStream stream;
  std::string sent;
  std::thread writer([&] {
    std::string local;
    for (int i = 0; i < 2000; ++i) {
      const std::string piece = std::to_string(i) + ";";
      local += piece;
      // A small bound: the writer keeps waiting for the reader to make room.
      ASSERT_TRUE(stream.AddData(piece.data(), piece.size(), 16, [] { return false; }));
    }
    sent = local;
    stream.SetStreamingComplete();
  });
  std::string received;
  char buffer[7];
  size_t count = 0;
  while (stream.Read(buffer, sizeof buffer, count)) {
    received.append(buffer, count);
  }
  writer.join();
  EXPECT_EQ(sent, received);
}

// A writer ahead of its reader holds at most the bound (and the piece that reached it) and then
// waits: for the reader to take bytes, or until it is told to stop, appending nothing then.
TEST(HTTPInputStreamTest, AWriterAheadOfItsReaderWaitsAtTheBound) {
  LinuxHTTPInputStream stream;
  const std::string piece(1000, 'p');
  ASSERT_TRUE(stream.AddData(piece.data(), piece.size(), 1500, [] { return false; }));
  ASSERT_TRUE(stream.AddData(piece.data(), piece.size(), 1500, [] { return false; }));

  std::atomic<bool> stop{false};
  std::atomic<int> outcome{-1};
  std::thread writer([&] {
    outcome = stream.AddData(piece.data(), piece.size(), 1500, [&] { return stop.load(); });
  });
  char buffer[600];
  size_t count = 0;
  ASSERT_TRUE(stream.Read(buffer, sizeof buffer, count));  // 1400 held: room again
  writer.join();
  EXPECT_EQ(1, outcome);

  std::thread stopped([&] {
    outcome = stream.AddData(piece.data(), piece.size(), 1500, [&] { return stop.load(); });
  });
  stop = true;
  stopped.join();
  EXPECT_EQ(0, outcome);
  std::string rest;
  stream.SetStreamingComplete();
  while (stream.Read(buffer, sizeof buffer, count)) {
    rest.append(buffer, count);
  }
  EXPECT_EQ(2400u, rest.size()) << "the stopped writer appended its piece";
}

}  // namespace
