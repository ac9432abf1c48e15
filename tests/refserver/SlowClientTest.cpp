// ctest-label: component
// Clients that send their requests a byte at a time neither stall other clients nor hold a
// connection for ever.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RawConnection.h"
#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

TEST(SlowClientTest, SlowHeadersAndBodiesAreCutOffWhileOthersAreServed) {
  ZEVRef::RefServerOptions options;
  options.users = {{"ann@example.com", "pw"}};
  options.connections.headerTimeoutSeconds = 2;
  options.connections.bodyGraceSeconds = 2;
  options.connections.bodyMinBytesPerSecond = 1000;
  ZEVRef::RefServer server(options);
  server.Start();
  TestClient client(server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw").empty());

  // Twenty slow clients: half trickle their headers, half their body.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.Port()));
    ASSERT_TRUE(slow.back()->Connected());
    if (i % 2 == 1) {
      ASSERT_TRUE(slow.back()->Send("POST /zqi/folders/ HTTP/1.1\r\nHost: x\r\nX-Auth-Token: " +
                                    client.Token() + "\r\nContent-Length: 100\r\n\r\n"));
    }
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& connection : slow) {
        connection->Send("a");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });

  // Meanwhile a normal client goes about its business.
  for (int i = 0; i < 20; ++i) {
    auto result = client.Send("POST", "/folders/",
                              Form({{"parentid", "0"}, {"name", "F" + std::to_string(i)}}));
    ASSERT_TRUE(result) << i;
    EXPECT_EQ(result->status, 200) << i;
  }
  EXPECT_EQ(UploadNewFile(client, "0", "f.txt", "bytes").get<std::string>("name", ""), "f.txt");

  // And every slow connection is cut off (its request never completes).
  for (auto& connection : slow) {
    EXPECT_TRUE(connection->WaitClosed(std::chrono::seconds(60)));
  }
  done = true;
  trickle.join();
  EXPECT_EQ(client.GetXml("/workspace").get_child("workspace.folders").size(), 20u);
}

TEST(SlowClientTest, IdleKeptAliveConnectionsServeManyRequestsAndEndAtStop) {
  ZEVRef::RefServerOptions options;
  options.users = {{"ann@example.com", "pw"}};
  ZEVRef::RefServer server(options);
  server.Start();
  RawConnection connection(server.Port());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(connection.Send("GET /zqi/system/links HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string answer =
        connection.ReadUntil("</systemLinksResponse>", std::chrono::seconds(30));
    ASSERT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << i << "\n" << answer;
  }
  server.Stop();  // returns although the connection is still open
  EXPECT_TRUE(connection.WaitClosed(std::chrono::seconds(30)));
}

// Requests that arrive together (pipelined, or read along with the headers of the one before) are
// each answered at once, not only when more bytes come.
TEST(SlowClientTest, RequestsSentTogetherAreAllAnswered) {
  ZEVRef::RefServer server(ZEVRef::RefServerOptions{});
  server.Start();
  RawConnection connection(server.Port());
  const std::string request = "GET /zqi/system/links HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(connection.Send(request + request + request));
  const std::string end = "</systemLinksResponse>";
  auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (auto at = text.find(end); at != std::string::npos; at = text.find(end, at + 1)) {
      ++found;
    }
    return found;
  };
  std::string answers;
  while (count(answers) < 3) {
    const std::string more = connection.ReadUntil(end, std::chrono::seconds(30));
    if (more.empty()) {
      break;
    }
    answers += more;
  }
  EXPECT_EQ(count(answers), 3u) << answers;
}

}  // namespace
