// The response stream between the transport's worker and the reader.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/Exceptions.h"
#include "platform/http/LinuxHTTPInputStream.h"

namespace {

using ZEV::LinuxHTTPInputStream;

TEST(HTTPInputStreamTest, BufferedBytesAreTakenInPiecesThenTheEnd) {
  LinuxHTTPInputStream stream;
  const std::string data(100, 'a');
  stream.AddData(data.data(), data.size());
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

TEST(HTTPInputStreamTest, ReaderWakesWhenDataArrives) {
  LinuxHTTPInputStream stream;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream.AddData("xyz", 3);
  });
  char buffer[8];
  size_t count = 0;
  std::string received;
  while (received.size() < 3 && stream.Read(buffer, sizeof buffer, count)) {
    received.append(buffer, count);
  }
  writer.join();
  EXPECT_EQ("xyz", received);
}

TEST(HTTPInputStreamTest, FailureSurfacesAfterTheBytesReceived) {
  LinuxHTTPInputStream stream;
  stream.AddData("0123456789", 10);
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
      stream.AddData(piece.data(), piece.size());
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

}  // namespace
