// ctest-label: component
// A data folder keeps accounts, the tree, contents and open uploads across a restart.

#include <gtest/gtest.h>

#include <filesystem>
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

TEST_F(PersistenceTest, HostileTextIsRefusedBeforeItIsStoredAndTheFolderStillOpens) {
  {
    auto server = Start(true);
    TestClient client(*server);
    // Raw form values, already percent-encoded.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"NUL", "a%00b"},
        {"line feed", "a%0Ab"},
        {"carriage return", "a%0Db"},
        {"escape", "a%1Bb"},
        {"delete", "a%7Fb"},
        {"C1 control", "a%C2%85b"},
        {"invalid UTF-8", "a%FFb"},
        {"truncated UTF-8", "a%E2%82"},
    };
    for (const auto& [what, text] : texts) {
      client.SetToken("");
      auto signUp = client.Send("POST", "/a2/users",
                                "name=" + text + "&email=carl%40example.com&password=pw");
      ASSERT_TRUE(signUp);
      EXPECT_EQ(signUp->status, 400) << "name: " << what;
      auto badAddress = client.Send("POST", "/a2/users",
                                    "name=Carl&email=c" + text + "%40example.com&password=pw");
      ASSERT_TRUE(badAddress);
      EXPECT_EQ(badAddress->status, 400) << "e-mail: " << what;

      ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
      const UploadSlot slot = StartUpload(client, "0", "u.txt", 1);
      ASSERT_EQ(PostBytes(client, slot, 0, "u"), "successful");
      auto finalised = client.Send("POST", "/files/",
                                   "parentid=0&name=u.txt&size=1&md5=" + Md5Of("u") +
                                       "&externalId=" + slot.batchId + "&universalId=" + text);
      ASSERT_TRUE(finalised);
      EXPECT_EQ(finalised->status, 400) << "universal ID: " << what;
      auto invite = client.Send(
          "POST",
          "/folders/" +
              client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "S " + what}}))
                  .get<std::string>("folder.<xmlattr>.id") +
              "/participants",
          "email=d" + text + "%40example.com&permission=read&message=");
      ASSERT_TRUE(invite);
      EXPECT_EQ(invite->status, 400) << "participant: " << what;
    }
    // A file someone dropped into the data folder is no reason to refuse it.
    std::ofstream(dir_.Sub("blobs/notes.txt")) << "stray";
    std::ofstream(dir_.Sub("uploads/stray file.part")) << "stray";
    std::filesystem::create_directories(dir_.Sub("blobs/somefolder"));
  }
  auto server = Start(false);
  TestClient client(*server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
  EXPECT_EQ(client.GetXml("/workspace").get_child("workspace.folders").size(), 8u);
  EXPECT_EQ(ReadFile(dir_.Sub("blobs/notes.txt")), "stray");  // left alone
}

TEST_F(PersistenceTest, SharesAndFlagsSurviveARestart) {
  std::string folderId, fileId;
  {
    auto server = Start(true);
    server->AddUser("bob@example.com", "bob-pw");
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
    folderId = client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "S"}}))
                   .get<std::string>("folder.<xmlattr>.id");
    fileId = UploadNewFile(client, folderId, "e.pdf", "pdf").get<std::string>("<xmlattr>.id");
    server->ShareFolder("ann@example.com", folderId, "bob@example.com", false);
    server->SetFileEsign("ann@example.com", fileId, true);
  }
  auto server = Start(false);
  TestClient bob(*server);
  ASSERT_FALSE(bob.SignIn("bob@example.com", "bob-pw").empty());
  const Tree workspace = bob.GetXml("/workspace");
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.<xmlattr>.id", ""), folderId);
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.writeable", ""), "false");
  const Tree contents = bob.GetXml("/folders/" + folderId + "/contents");
  EXPECT_EQ(contents.get<std::string>("folder.files.file.capabilities.capability", ""), "esign");
  EXPECT_EQ(bob.GetXml("/a2/workspace/changes", "fromRevision=1")
                .get<std::string>("workspaceResponse.workspace.folders.folder.files.file.name", ""),
            "e.pdf");
}

TEST_F(PersistenceTest, UnreadableIndexStopsTheStartInsteadOfStartingEmpty) {
  { auto server = Start(true); }
  std::ofstream(dir_.Sub("index.xml")) << "<refserver version=\"1\"><users>";
  ZEVRef::RefServerOptions options;
  options.dataDir = dir_.Path();
  EXPECT_THROW(ZEVRef::RefServer server(options), std::runtime_error);
}

}  // namespace
