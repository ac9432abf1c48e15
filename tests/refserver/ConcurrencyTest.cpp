// ctest-label: component
// Several agents at once: every change lands exactly once and the revision counts them all.

#include <gtest/gtest.h>

#include <thread>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

TEST(ConcurrencyTest, ParallelClientsChangeOneWorkspace) {
  ZEVRef::RefServerOptions options;
  options.users = {{"ann@example.com", "pw"}};
  ZEVRef::RefServer server(options);
  server.Start();
  const std::uint64_t start = server.WorkspaceRevision("ann@example.com");

  constexpr int kClients = 6;
  constexpr int kRounds = 8;
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&server, c] {
      TestClient client(server);
      if (client.SignIn("ann@example.com", "pw").empty()) {
        ADD_FAILURE() << "sign-in failed";
        return;
      }
      for (int r = 0; r < kRounds; ++r) {
        const std::string name = "c" + std::to_string(c) + "-" + std::to_string(r);
        const std::string folder =
            client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", name}}))
                .get<std::string>("folder.<xmlattr>.id", "");
        UploadNewFile(client, folder, name + ".txt", name);
        // Everyone also races for the same name: exactly one wins.
        client.Send("POST", "/folders/",
                    Form({{"parentid", "0"}, {"name", "race" + std::to_string(r)}}));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  TestClient client(server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw").empty());
  const Tree workspace = client.GetXml("/workspace");
  EXPECT_EQ(workspace.get_child("workspace.folders").size(),
            static_cast<std::size_t>(kClients * kRounds + kRounds));
  // Each round of each client: a folder and a file; plus one winner per race.
  EXPECT_EQ(server.WorkspaceRevision("ann@example.com") - start,
            static_cast<std::uint64_t>(2 * kClients * kRounds + kRounds));
}

}  // namespace
