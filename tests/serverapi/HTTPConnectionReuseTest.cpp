// ctest-label: component
// Connection reuse in the HTTP transport: requests one after another, and
// from several threads, share kept-alive connections and a few transfer
// threads; a transfer that failed leaves no connection behind for the next one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "platform/http/CurlHandlePool.h"
#include "platform/http/HTTPWorkerPool.h"
#include "platform/http/LinuxHTTPRequest.h"

namespace {

using ZEV::LinuxHTTPRequest;

// A keep-alive server that remembers the client port of every request. While
// it lives, idle connections are kept for as long as a loaded machine may
// take between two requests.
class PortRecordingServer {
 public:
  PortRecordingServer()
      : previousIdleLimit_(ZEV::CurlHandlePool::Instance().SetIdleLimit(std::chrono::minutes(10))) {
    // Kept alive long enough for any test under load.
    server_.Http().set_keep_alive_max_count(1000);
    server_.Http().set_keep_alive_timeout(60);
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ports_.push_back(req.remote_port);
      }
      res.set_content("port " + std::to_string(req.remote_port), "text/plain");
    };
    server_.Http().Get("/port", record);
    server_.Http().Post("/port", record);
    // A body far larger than any socket buffer, made as it is sent.
    server_.Http().Get("/large", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ports_.push_back(req.remote_port);
      }
      res.set_content_provider(kLarge, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const std::string chunk(std::min<size_t>(length, 65536), 'x');
                                 (void)offset;
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    server_.Start();
  }

  ~PortRecordingServer() { ZEV::CurlHandlePool::Instance().SetIdleLimit(previousIdleLimit_); }

  std::wstring Url(const std::string& path) const { return server_.Url(path); }
  std::vector<int> Ports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ports_;
  }

  static constexpr size_t kLarge = 512 * 1024 * 1024;

 private:
  const std::chrono::milliseconds previousIdleLimit_;
  ZEVTest::LoopbackServer<> server_;
  std::mutex mutex_;
  std::vector<int> ports_;
};

std::string Get(const std::wstring& url) {
  LinuxHTTPRequest request(L"GET", url);
  request.SendRequest();
  EXPECT_EQ(200, request.GetHTTPResponseCode());
  return ZEVTest::ReadBody(request);
}

TEST(HTTPConnectionReuseTest, RequestsOneAfterAnotherShareOneConnection) {
  PortRecordingServer server;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0u, Get(server.Url("/port")).find("port "));
  }
  {
    LinuxHTTPRequest post(L"POST", server.Url("/port"));
    const std::string body = "in memory";
    post.SendRequest(body.data(), body.size());
    EXPECT_EQ(200, post.GetHTTPResponseCode());
    ZEVTest::ReadBody(post);
  }
  {
    LinuxHTTPRequest post(L"POST", server.Url("/port"));
    post.SetRequestContentType(L"application/octet-stream");
    post.SendRequest(boost::make_shared<ZEVTest::MemoryInputStream>(ZEVTest::Pattern(100000)),
                     100000);
    EXPECT_EQ(200, post.GetHTTPResponseCode());
    ZEVTest::ReadBody(post);
  }
  const std::vector<int> ports = server.Ports();
  ASSERT_EQ(6u, ports.size());
  EXPECT_EQ(1u, std::set<int>(ports.begin(), ports.end()).size());
}

// Kernel thread IDs are not handed out again soon, unlike std::thread::id, so a
// thread started per request shows as one new ID per request.
TEST(HTTPConnectionReuseTest, RequestsOneAfterAnotherStartNoThreadEach) {
  PortRecordingServer server;
  constexpr int kRequests = 3 * static_cast<int>(ZEV::HTTPWorkerPool::kThreads);
  std::set<pid_t> transferThreads;
  for (int i = 0; i < kRequests; ++i) {
    LinuxHTTPRequest post(L"POST", server.Url("/port"));
    post.SetRequestContentType(L"application/octet-stream");
    auto body = boost::make_shared<ZEVTest::MemoryInputStream>(ZEVTest::Pattern(1000));
    // Pulled by the thread that runs the transfer.
    body->beforeRead = [&](size_t) { transferThreads.insert(gettid()); };
    post.SendRequest(body, 1000);
    EXPECT_EQ(200, post.GetHTTPResponseCode());
    ZEVTest::ReadBody(post);
  }
  EXPECT_FALSE(transferThreads.empty());
  EXPECT_LE(transferThreads.size(), ZEV::HTTPWorkerPool::kThreads);
}

TEST(HTTPConnectionReuseTest, ParallelRequestsUseAFewConnections) {
  PortRecordingServer server;
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        Get(server.Url("/port"));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::vector<int> ports = server.Ports();
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), ports.size());
  // At most one connection per request running at the same time, and never
  // more than the transport keeps idle.
  EXPECT_LE(std::set<int>(ports.begin(), ports.end()).size(), static_cast<size_t>(kThreads));
}

TEST(HTTPConnectionReuseTest, ATransferThatFailedLeavesNoConnectionBehind) {
  PortRecordingServer server;
  Get(server.Url("/port"));
  {
    // Dropped after the headers, in the middle of its body: the transfer
    // ends with an error.
    LinuxHTTPRequest request(L"GET", server.Url("/large"));
    request.SendRequest();
    EXPECT_EQ(200, request.GetHTTPResponseCode());
    char buffer[1024];
    size_t count = 0;
    ASSERT_TRUE(request.GetResponse()->Read(buffer, sizeof buffer, count));
  }
  Get(server.Url("/port"));
  Get(server.Url("/port"));
  const std::vector<int> ports = server.Ports();
  ASSERT_EQ(4u, ports.size());
  // The first request's connection carried the large one, which failed; the
  // requests after it went over a new connection, which they then shared.
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_NE(ports[1], ports[2]);
  EXPECT_EQ(ports[2], ports[3]);
}

}  // namespace
