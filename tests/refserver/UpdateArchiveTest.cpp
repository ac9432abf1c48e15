// ctest-label: component
// The update archive and its signature below /updates/: public files, served unsigned even while
// the API demands signatures, and a hold that stops a download part-way.

#include <gtest/gtest.h>

#include <future>

#include "RefServer.h"
#include "TestClient.h"
#include "support/WaitFor.h"

namespace {

// Fetches an archive and its signature file from a server that otherwise demands signed requests,
// using a client that never signs in. One test covers which paths exist and how requests are
// counted. The other stops a download part-way and lets it go on, with the download on its own
// thread because it blocks while held.
class UpdateArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    // Without this, the unsigned downloads would succeed for any path and prove nothing about
    // /updates/.
    options.enforceSignature = true;
    options.updateArchive.name = "agent.tar";
    options.updateArchive.content = std::string(100000, 'z');
    options.updateArchive.signature = std::string(64, 's');
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<ZEVRefTest::TestClient>(*server_);
  }

  // Gives 0 when no answer came at all, which cannot be mistaken for an HTTP status.
  int Status(const std::string& path) {
    const auto answer = client_->Http().Get(path);
    return answer ? answer->status : 0;
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
};

TEST_F(UpdateArchiveTest, ArchiveAndSignatureAreServedWithoutSignatureOrAccount) {
  const auto archive = client_->Http().Get("/updates/agent.tar");
  ASSERT_TRUE(archive);
  EXPECT_EQ(200, archive->status);
  EXPECT_EQ(std::string(100000, 'z'), archive->body);
  const auto signature = client_->Http().Get("/updates/agent.tar.sig");
  ASSERT_TRUE(signature);
  EXPECT_EQ(std::string(64, 's'), signature->body);
  EXPECT_EQ(404, Status("/updates/other.tar"));
  EXPECT_EQ(404, Status("/updates/agent.tar.sig2"));

  // Its signature stays empty, so the .sig path must vanish while the archive is still served.
  ZEVRef::UpdateArchive unsigned_;
  unsigned_.name = "agent.tar";
  unsigned_.content = "x";
  server_->SetUpdateArchive(unsigned_);
  EXPECT_EQ(404, Status("/updates/agent.tar.sig"));
  EXPECT_EQ(200, Status("/updates/agent.tar"));
  // The .sig request answered with 404 counts too, while the two requests for unknown names do
  // not.
  const ZEVRef::UpdateRequestCounts counts = server_->UpdateRequests();
  EXPECT_EQ(2u, counts.archive);
  EXPECT_EQ(2u, counts.signature);
  EXPECT_EQ(0u, counts.withCredentials);
}

TEST_F(UpdateArchiveTest, HoldStopsTheBodyUntilReleased) {
  // Set before the download starts, so the body cannot slip past the 4096 mark.
  server_->HoldUpdateArchive(4096);
  std::future<std::string> body = std::async(std::launch::async, [&] {
    ZEVRefTest::TestClient client(*server_);
    const auto answer = client.Http().Get("/updates/agent.tar");
    return answer ? answer->body : std::string();
  });
  // Releasing earlier could let the download run through without ever being held.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->UpdateArchivesHeld() == 1; }));
  // Zero lifts the hold, and the waiting download must then deliver the whole body.
  server_->HoldUpdateArchive(0);
  EXPECT_EQ(std::string(100000, 'z'), body.get());
  EXPECT_EQ(0u, server_->UpdateArchivesHeld());
}

}  // namespace
