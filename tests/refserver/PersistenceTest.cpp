// ctest-label: component
// A data folder keeps accounts, the tree, contents and open uploads across a restart.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "core/ApiError.h"
#include "support/TempHome.h"

namespace {

using namespace ZEVRefTest;

// A file that cannot be opened gives an empty string, not an error, so callers compare the result
// with text they expect.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file of a data folder, for looking for text that must not be stored in clear.
std::string ReadAllFiles(const std::string& dir) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      all += ReadFile(entry.path().string());
    }
  }
  return all;
}

// What an account sees: its workspace and every change from the first revision on, tombstones and
// foreign changes among them, as the server answers them.
std::string Seen(TestClient& client) {
  auto workspace = client.Get("/workspace");
  auto changes = client.Get("/a2/workspace/changes", "fromRevision=1");
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns one. After a failure the empty string avoids reading a missing response, and the test
  // is already marked as failed.
  EXPECT_TRUE(workspace && changes);
  return workspace && changes ? workspace->body + changes->body : std::string();
}

// What ann and bob see, each signed in afresh.
std::pair<std::string, std::string> SeenByBoth(ZEVRef::RefServer& server) {
  // New clients sign in for each call, so the function works before and after a restart, when
  // older tokens and addresses may no longer apply. Both accounts must exist with exactly these
  // passwords.
  TestClient ann(server);
  TestClient bob(server);
  EXPECT_FALSE(ann.SignIn("ann@example.com", "pw-123").empty());
  EXPECT_FALSE(bob.SignIn("bob@example.com", "bob-pw").empty());
  return {Seen(ann), Seen(bob)};
}

// Attributes sit under "<xmlattr>" in the parsed tree, so element "folder" is looked up as
// "folder.<xmlattr>.id". A missing element gives an empty string.
std::string IdOf(const Tree& answer, const std::string& element) {
  return answer.get<std::string>(element + ".<xmlattr>.id", "");
}

class PersistenceTest : public ::testing::Test {
 protected:
  // Tests pass true for the first start, which creates ann, and false for the restart, so that a
  // later sign-in can succeed only if the account was read from the data folder. The returned
  // pointer keeps the folder in use until it is reset or goes out of scope.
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

  // The folder belongs to the fixture, so it outlives the servers that a test body creates and is
  // the same one for each Start() in that test.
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
    // This revision is taken after the folder was made and before the file is uploaded, so the
    // changes asked for from here after the restart must contain kept.txt.
    earlyRevision = client.GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
    fileId = UploadNewFile(client, folderId, "kept.txt", "persistent bytes")
                 .get<std::string>("<xmlattr>.id");
    // Nobody has created an account for bob on this server. The invitation alone turns the folder
    // into a shared one, which the type "shared" confirms after the restart.
    client.SendXml("POST", "/folders/" + folderId + "/participants",
                   "email=bob%40example.com&permission=read&message=hi");
    // Ten bytes are announced and five are sent, so the upload is still open when the server
    // stops.
    slot = StartUpload(client, folderId, "half.bin", 10);
    EXPECT_EQ(PostBytes(client, slot, 0, "12345"), "incomplete");
    // Read after the last change, so that the restarted server has to report exactly this number;
    // a change lost on the way would show as a lower one.
    revision = client.GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
    server->Stop();
  }
  // The scan runs over the files as the stopped server left them, so it also covers whatever was
  // written during the stop.
  EXPECT_EQ(ReadAllFiles(dir_.Path()).find("pw-123"), std::string::npos);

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
  // The five bytes sent before the restart are counted as received, so the client goes on at
  // offset 5.
  EXPECT_EQ(QueryStatus(client, slot), std::make_pair(std::string("resumable"), std::uint64_t{5}));
  EXPECT_EQ(PostBytes(client, slot, 5, "67890"), "successful");
  // The checksum covers all ten bytes, so the final step can succeed only if the first half was
  // kept intact and joined with the second in the right order.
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
    // Each round sends one bad text through four fields: account name, e-mail address, universal
    // ID and participant address. The C1 case is valid UTF-8, so it has to be refused as a control
    // character and not as broken encoding.
    for (const auto& [what, text] : texts) {
      // Sign-up is done without a token; from the second round on the client would otherwise still
      // carry ann's from the round before.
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
      // The upload is valid and complete, with matching size and checksum, so the universal ID is
      // the one thing left in the request that can cause the 400.
      const UploadSlot slot = StartUpload(client, "0", "u.txt", 1);
      ASSERT_EQ(PostBytes(client, slot, 0, "u"), "successful");
      auto finalised = client.Send("POST", "/files/",
                                   "parentid=0&name=u.txt&size=1&md5=" + Md5Of("u") +
                                       "&externalId=" + slot.batchId + "&universalId=" + text);
      ASSERT_TRUE(finalised);
      EXPECT_EQ(finalised->status, 400) << "universal ID: " << what;
      // The folder is created inside the path expression, and that request is valid. It stays when
      // the invitation is refused, which is why each round leaves one folder behind.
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
  // Eight bad texts made eight folders named "S ..." at the top. The refused requests add none,
  // and the stray files and directory do not show up as content.
  EXPECT_EQ(client.GetXml("/workspace").get_child("workspace.folders").size(), 8u);
  EXPECT_EQ(ReadFile(dir_.Sub("blobs/notes.txt")), "stray");  // left alone
}

TEST_F(PersistenceTest, SharesAndFlagsSurviveARestart) {
  std::string folderId, fileId;
  {
    auto server = Start(true);
    // Bob is added while the server runs, not through the options, and the restart below names no
    // users, so his sign-in there shows that such an account is stored too.
    server->AddUser("bob@example.com", "bob-pw");
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
    folderId = client.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "S"}}))
                   .get<std::string>("folder.<xmlattr>.id");
    fileId = UploadNewFile(client, folderId, "e.pdf", "pdf").get<std::string>("<xmlattr>.id");
    // The last argument withholds write access, which bob sees after the restart as writeable
    // "false".
    server->ShareFolder("ann@example.com", folderId, "bob@example.com", false);
    server->SetFileEsign("ann@example.com", fileId, true);
  }
  auto server = Start(false);
  TestClient bob(*server);
  ASSERT_FALSE(bob.SignIn("bob@example.com", "bob-pw").empty());
  const Tree workspace = bob.GetXml("/workspace");
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.<xmlattr>.id", ""), folderId);
  EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.writeable", ""), "false");
  // The workspace answer above is checked for the folder and its rights; the e-sign flag belongs
  // to the file, so it is read from the folder's contents.
  const Tree contents = bob.GetXml("/folders/" + folderId + "/contents");
  EXPECT_EQ(contents.get<std::string>("folder.files.file.capabilities.capability", ""), "esign");
  // The file was uploaded by ann before the folder was shared, yet it must appear in bob's own
  // list of changes.
  EXPECT_EQ(bob.GetXml("/a2/workspace/changes", "fromRevision=1")
                .get<std::string>("workspaceResponse.workspace.folders.folder.files.file.name", ""),
            "e.pdf");
}

TEST_F(PersistenceTest, UnreadableIndexStopsTheStartInsteadOfStartingEmpty) {
  { auto server = Start(true); }
  // The XML breaks off inside the users element, so it cannot be parsed as a whole document.
  std::ofstream(dir_.Sub("index.xml")) << "<refserver version=\"1\"><users>";
  ZEVRef::RefServerOptions options;
  options.dataDir = dir_.Path();
  // The server is constructed inside the macro because the data folder is opened by the
  // constructor; the refusal comes before Start() is reached.
  EXPECT_THROW(ZEVRef::RefServer server(options), std::runtime_error);
}

// Every kind of change, each written on its own, reads back the same after a restart: what both
// accounts see, tombstones and changes of a shared folder included.
TEST_F(PersistenceTest, EveryKindOfChangeSurvivesARestart) {
  std::pair<std::string, std::string> seen;
  {
    auto server = Start(true);
    server->AddUser("bob@example.com", "bob-pw");
    TestClient ann(*server);
    TestClient bob(*server);
    ASSERT_FALSE(ann.SignIn("ann@example.com", "pw-123").empty());
    ASSERT_FALSE(bob.SignIn("bob@example.com", "bob-pw").empty());
    // Creates a folder as ann and returns its id, which the steps below need for building paths
    // and for naming parents.
    auto folder = [&](const std::string& parent, const std::string& name) {
      return IdOf(ann.SendXml("POST", "/folders/", Form({{"parentid", parent}, {"name", name}})),
                  "folder");
    };
    const std::string shared = folder("0", "Shared");
    const std::string gone = folder("0", "Gone");
    // Inner starts inside Gone and is moved to Kept before Gone is deleted. It therefore has to
    // survive, while lost.txt, which is still inside, goes with its folder.
    const std::string inner = folder(gone, "Inner");
    const std::string kept = folder("0", "Kept");
    const Tree file = UploadNewFile(ann, shared, "a.txt", "first");
    const std::string fileId = file.get<std::string>("<xmlattr>.id");
    // The revision comes from the answer to the first upload, so the new content is sent as the
    // successor of exactly that state.
    UploadNewRevision(ann, fileId, "a.txt", file.get<std::string>("<xmlattr>.revision"), "second");
    ann.SendXml("PUT", "/files/" + fileId, Form({{"name", "renamed.txt"}}));
    ann.SendXml("PUT", "/folders/" + inner + "/parent", Form({{"parentid", kept}}));
    UploadNewFile(ann, gone, "lost.txt", "lost");
    ASSERT_EQ(ann.Send("DELETE", "/folders/" + gone)->status, 200);
    ann.SendXml("PUT", "/folders/" + kept, Form({{"name", "Kept2"}, {"requiresLogin", "true"}}));
    // Write access is needed here because bob uploads into this folder further down.
    server->ShareFolder("ann@example.com", shared, "bob@example.com", true);
    server->SetFolderPublic("ann@example.com", shared, true);
    server->SetFileEsign("ann@example.com", fileId, true);
    UploadNewFile(bob, shared, "from-bob.txt", "bob's");  // a foreign change for ann's folder
    const std::string kept3 = folder("0", "Left");
    server->ShareFolder("ann@example.com", kept3, "bob@example.com", false);
    ASSERT_EQ(bob.Send("DELETE", "/folders/" + kept3)->status, 200);  // bob leaves the share
    // Taken after the last change and before the server goes away, so it is the complete state
    // that the restart has to reproduce.
    seen = SeenByBoth(*server);
  }
  auto server = Start(false);
  // The raw answers are compared as text, so ids, revision numbers, times and even the order of
  // elements must be the same after the restart.
  EXPECT_EQ(SeenByBoth(*server), seen);
}

// A change refused after it had begun leaves nothing behind, in memory or in the data folder, and
// the next change is kept as usual.
TEST_F(PersistenceTest, ARefusedChangeLeavesNothingBehind) {
  std::pair<std::string, std::string> seen;
  std::string sub;
  {
    auto server = Start(true);
    server->AddUser("bob@example.com", "bob-pw");
    TestClient ann(*server);
    TestClient bob(*server);
    ASSERT_FALSE(ann.SignIn("ann@example.com", "pw-123").empty());
    ASSERT_FALSE(bob.SignIn("bob@example.com", "bob-pw").empty());
    const std::string shared =
        IdOf(ann.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "S"}})), "folder");
    sub = IdOf(ann.SendXml("POST", "/folders/", Form({{"parentid", shared}, {"name", "Sub"}})),
               "folder");
    // Bob gets write access, so the refusal further down is caused by the sign-in flag and not by
    // the rename.
    server->ShareFolder("ann@example.com", shared, "bob@example.com", true);
    const std::string other = IdOf(
        ann.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Taken"}})), "folder");
    // Bob's own top-level folder takes the name that ann's folder would need in his workspace,
    // which prepares the clash for the second refused change.
    bob.SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Taken"}}));
    // Both snapshots are taken after the last accepted change, so any later difference must come
    // from one of the two refused ones.
    seen = SeenByBoth(*server);
    const std::string invited = ann.Get("/folders/" + other + "/participants")->body;

    // Renamed, then refused: only the owner sets the sign-in flag.
    auto rename =
        bob.Send("PUT", "/folders/" + sub, Form({{"name", "Renamed"}, {"requiresLogin", "true"}}));
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->status, 403);
    // Invited, then refused: bob's workspace already holds that name at its top.
    EXPECT_THROW(server->ShareFolder("ann@example.com", other, "bob@example.com", false),
                 ZEVRef::ApiError);
    // This comparison looks at the running server's memory; the same one after the restart looks
    // at what was written to the data folder.
    EXPECT_EQ(SeenByBoth(*server), seen);
    EXPECT_EQ(ann.Get("/folders/" + other + "/participants")->body, invited)
        << "the refused invitation stays out";
  }
  auto server = Start(false);
  EXPECT_EQ(SeenByBoth(*server), seen);
  // The change after the refused one is kept whole.
  TestClient ann(*server);
  ASSERT_FALSE(ann.SignIn("ann@example.com", "pw-123").empty());
  // This is the rename that was refused for bob, now sent by the owner without the flag. It shows
  // that the earlier attempt does not block the next change.
  ann.SendXml("PUT", "/folders/" + sub, Form({{"name", "Renamed"}}));
  const std::string renamed = Seen(ann);
  // The old server has to be gone before the next one is built. In a plain assignment Start()
  // would run first, while the old server still holds the data folder, and the new one would be
  // refused.
  server.reset();
  server = Start(false);
  TestClient again(*server);
  ASSERT_FALSE(again.SignIn("ann@example.com", "pw-123").empty());
  EXPECT_EQ(Seen(again), renamed);
}

// A data folder written by an older server (one "index.xml") is converted once and then kept in
// the database; the index stays beside it under another name.
TEST_F(PersistenceTest, AnOlderIndexIsConvertedOnce) {
  // No server has run here yet, so the test lays out the old folder by hand: a content file named
  // B1 and an index whose item D1 refers to it.
  std::filesystem::create_directories(dir_.Sub("blobs"));
  std::ofstream(dir_.Sub("blobs/B1")) << "hello";
  // The workspace stands at revision 4, and its items changed at 2, 3 and 4. D1 carries the size
  // and MD5 of "hello", matching the blob above. T1 is a tombstone: it is marked deleted and has
  // no checksum or blob.
  std::ofstream(dir_.Sub("index.xml")) << R"(<refserver version="1">
  <nextWorkspace>1002</nextWorkspace>
  <users><user><email>ann@example.com</email><name>Ann</name><accountId>acc1</accountId>
    <workspaceId>1001</workspaceId><passwordHash></passwordHash><samlHash></samlHash>
    <upgradable>true</upgradable><hasPolicies>false</hasPolicies></user></users>
  <workspaces><workspace><id>1001</id><owner>ann@example.com</owner><revision>4</revision>
    <oldest>1</oldest>
    <item><id>F1</id><folder>true</folder><name>Old</name><parent>0</parent><revision>1</revision>
      <changedAt>2</changedAt><deleted>false</deleted><createdOn>1700000000</createdOn>
      <updatedOn>1700000000</updatedOn><size>0</size><md5></md5><blob></blob></item>
    <item><id>D1</id><folder>false</folder><name>hello.txt</name><parent>F1</parent>
      <revision>1</revision><changedAt>3</changedAt><deleted>false</deleted>
      <createdOn>1700000000</createdOn><updatedOn>1700000000</updatedOn><size>5</size>
      <md5>5d41402abc4b2a76b9719d911017c592</md5><blob>B1</blob></item>
    <item><id>T1</id><folder>false</folder><name>gone.txt</name><parent>F1</parent>
      <revision>1</revision><changedAt>4</changedAt><deleted>true</deleted>
      <createdOn>1700000000</createdOn><updatedOn>1700000000</updatedOn><size>0</size></item>
  </workspace></workspaces>
  <uploads></uploads>
</refserver>)";
  std::string seen;
  {
    auto server = Start(true);  // the account of the index takes the password
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
    const Tree workspace = client.GetXml("/workspace");
    EXPECT_EQ(workspace.get<std::string>("workspace.<xmlattr>.revision", ""), "4");
    EXPECT_EQ(workspace.get<std::string>("workspace.folders.folder.name", ""), "Old");
    auto content = client.Get("/files/D1/revisions/1/data");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->body, "hello");
    // Asked from revision 3, the answer must name the tombstone that changed at 4, so deletions
    // are carried over by the conversion as well.
    EXPECT_EQ(
        client.GetXml("/a2/workspace/changes", "fromRevision=3")
            .get<std::string>("workspaceResponse.workspace.folders.folder.files.file.name", ""),
        "gone.txt");
    seen = Seen(client);
  }
  // With the index renamed, the second start finds just the database. That start must neither
  // convert again nor object to an index lying beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("index.xml")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("index.xml.migrated")));
  auto server = Start(false);
  TestClient client(*server);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
  EXPECT_EQ(Seen(client), seen);
}

// A data folder the server cannot trust stops the start with a message that names the file and
// the reason, instead of starting empty or on half the state.
TEST_F(PersistenceTest, ADamagedDatabaseStopsTheStartWithAClearMessage) {
  // The function damages the database file at the path it is given, and the reason is a piece of
  // text that the exception's message has to contain.
  struct Case {
    const char* what;
    std::function<void(const std::string& db)> damage;
    const char* reason;  // in the message
  };
  const std::vector<Case> cases = {
      {"not a database",
       [](const std::string& db) { std::ofstream(db, std::ios::trunc) << std::string(8192, 'z'); },
       "damaged"},
      {"cut short",
       [](const std::string& db) {
         // Half of the file is cut away while its beginning stays as it was, so the loss is not
         // visible from the first bytes alone.
         std::filesystem::resize_file(db, std::filesystem::file_size(db) / 2);
       },
       "damaged"},
      {"written by a newer server",
       [](const std::string& db) {
         // user_version is a number that SQLite keeps in the file header for the application's own
         // use. Setting it leaves the tables intact, so the version is the sole reason to refuse
         // this file.
         sqlite3* handle = nullptr;
         ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(handle, "PRAGMA user_version = 99", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(handle);
       },
       "unknown format version 99"},
      {"beside an index it did not come from",
       [](const std::string& db) {
         // The database itself stays undamaged here. Two possible sources of state lie side by
         // side, and the server must not choose between them.
         std::ofstream(std::filesystem::path(db).parent_path() / "index.xml") << "<refserver/>";
       },
       "move one of them away"},
  };
  {
    // Enough rows that the database spans many pages; each case damages a copy.
    auto server = Start(true);
    TestClient client(*server);
    ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
    // The server goes out of scope after this loop, so the database is closed before the cases
    // copy it.
    for (int i = 0; i < 200; ++i) {
      client.SendXml("POST", "/folders/",
                     Form({{"parentid", "0"}, {"name", "folder " + std::to_string(i)}}));
    }
  }
  for (const Case& c : cases) {
    ZEVTest::TempDir dir;
    // A copy for each case keeps the damage of one from reaching the next, and the fixture's
    // folder stays whole.
    std::filesystem::copy(dir_.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    ZEVRef::RefServerOptions options;
    options.dataDir = dir.Path();
    c.damage(dir.Sub("state.db"));
    try {
      ZEVRef::RefServer server(options);
      // Reached only if the constructor does not throw. The failure is recorded without ending the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": the server started";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      // The full path inside this case's copy is expected, so that someone reading the message
      // knows which file to look at.
      EXPECT_NE(message.find(dir.Sub("state.db")), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST_F(PersistenceTest, ASecondServerOnTheSameFolderIsRefused) {
  auto first = Start(true);
  ZEVRef::RefServerOptions options;
  options.dataDir = dir_.Path();
  try {
    // The folder is claimed by the constructor, so the second server is refused without Start()
    // being called. The first one is still alive at this point and holds it.
    ZEVRef::RefServer second(options);
    ADD_FAILURE() << "a second server opened the folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("another server uses this data folder"), std::string::npos)
        << e.what();
  }
  // The first one goes on keeping changes.
  TestClient client(*first);
  ASSERT_FALSE(client.SignIn("ann@example.com", "pw-123").empty());
  auto created = client.Send("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Still"}}));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 200);
}

}  // namespace
