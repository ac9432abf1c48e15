// ctest-label: component
// A data folder keeps accounts, the tree, contents and open uploads across a restart.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVRefTest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PersistenceTest : public ::testing::Test {
 protected:
  std::unique_ptr<ZEVRef::RefServer> Start(bool withUser) {
    ZEVRef::RefServerOptions options;
    options.dataDir = dir_.Path();
    if (withUser) {
      options.users = {{"ann@example.com", "pw-123"}};
    }
    auto server = std::make_unique<ZEVRef::RefServer>(options);
    server->Start();
    return server;
  }

  ZEVTest::TempDir dir_;
};

TEST_F(PersistenceTest, WorkspaceSurvivesARestart) {
  std::string folderId, fileId, revision, earlyRevision;
  UploadSlot slot;
  {
    auto server = Start(true);
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
    folderId = client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Kept"}}))
                   .get<std::string>("folder.<xmlattr>.id");
    earlyRevision = client.GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
    fileId = UploadNewFile(client, folderId, "kept.txt", "persistent bytes")
                 .get<std::string>("<xmlattr>.id");
    client.SendXml("POST", "/folders/" + folderId + "/participants",
                   "email=bob%40example.com&permission=read&message=hi");
    slot = StartUpload(client, folderId, "half.bin", 10);
    EXPECT_EQ(PostBytes(client, slot, 0, "12345"), "incomplete");
    revision = client.GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
    server->Stop();
  }
  EXPECT_EQ(ReadFile(dir_.Sub("index.xml")).find("pw-123"), std::string::npos);

  auto server = Start(false);  // the account comes from the data folder
  TestClient client(*server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
  const Tree workspace = client.GetXml("/workspace");
  EXPECT_EQ(workspace.get<std::string>("workspace.<xmlattr>.revision"), revision);
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.name", ""), "Kept");
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.type", ""), "shared");
  auto content = client.Get("/files/" + fileId + "/revisions/1/data");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->body, "persistent bytes");

  const Tree changes = client.GetXml("/a2/workspace/changes", "fromRevision=" + earlyRevision);
  EXPECT_EQ(
      changes.get<std::string>("workspaceResponse.workspace.folders.folder.files.file.name", ""),
      "kept.txt");

  // The restarted server listens on another ephemeral port; the batch path stays the same.
  for (std::string* url : {&slot.uploadUrl, &slot.statusUrl}) {
    url->replace(0, url->find("/", std::string("http://").size()), server->BaseUrl());
  }
  EXPECT_EQ(QueryStatus(client, slot), std::make_pair(std::string("resumable"), std::uint64_t{5}));
  EXPECT_EQ(PostBytes(client, slot, 5, "67890"), "successful");
  auto finished = client.Send("POST", "/files/",
                              Form({{"parentid", folderId},
                                    {"name", "half.bin"},
                                    {"size", "10"},
                                    {"md5", Md5Of("1234567890")},
                                    {"externalId", slot.batchId}}));
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 200) << finished->body;
}

TEST_F(PersistenceTest, UnreadableIndexStopsTheStartInsteadOfStartingEmpty) {
  { auto server = Start(true); }
  std::ofstream(dir_.Sub("index.xml")) << "<refserver version=\"1\"><users>";
  ZEVRef::RefServerOptions options;
  options.dataDir = dir_.Path();
  EXPECT_THROW(ZEVRef::RefServer server(options), std::runtime_error);
}

}  // namespace
