/*
 * Changes and reads workspaces through the service's HTTP API and sets up request faults for a
 * scenario. Operations are addressed by path: the account lists its workspace afresh, looks up the
 * item's ID and sends a request for that ID, so no item is cached between calls. Successful
 * lookups therefore depend on the listing, and Items() goes through Api() first so that the
 * listing has a valid token. Uploads, renames, moves and deletes are reported to the ledger after
 * their request, and both accounts of a scenario write to the same ledger.
 */
#include "ScenarioServer.h"

#include <gtest/gtest.h>

#include "TestUploads.h"
#include "TreePaths.h"

namespace ZEVE2E {

using ZEVRefTest::Form;
using XmlTree = ZEVRefTest::Tree;

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The options are complete before the server is built, so both accounts are known to it when it
// starts.
std::unique_ptr<ZEVRef::RefServer> StartServer() {
  ZEVRef::RefServerOptions options;
  options.users = {{ScenarioServer::kUser, ScenarioServer::kPassword},
                   {ScenarioServer::kOwner, ScenarioServer::kOwnerPassword}};
  auto server = std::make_unique<ZEVRef::RefServer>(options);
  server->Start();
  return server;
}

}  // namespace

// ---- ServerAccount ---------------------------------------------------------

ServerAccount::ServerAccount(ZEVRef::RefServer& server, std::string email, std::string password,
                             ContentLedger* ledger)
    : email_(std::move(email)), password_(std::move(password)), ledger_(ledger), client_(server) {}

// Without a token the probe is skipped and the sign-in follows at once. With one, a 401 or no
// answer at all leads to a new sign-in, while another status, such as 500, leaves the token in
// use.
ZEVRefTest::TestClient& ServerAccount::Api() {
  bool signedIn = !client_.Token().empty();
  if (signedIn) {
    const auto probe = client_.Get("/workspace");
    signedIn = probe && probe->status != 401;
  }
  if (!signedIn) {
    EXPECT_FALSE(client_.SignIn(email_, password_).empty()) << "sign-in of " << email_;
  }
  return client_;
}

// Walks depth first and appends to one vector shared by the whole recursion. A folder is added
// before its own contents are listed, which puts parents ahead of children. The ID "0" stands for
// the top of the workspace, which has its own address and answers with a "workspace" element
// instead of "folder".
void ServerAccount::List(const std::string& folderId, const std::string& prefix, bool writeable,
                         std::vector<Item>& items) {
  const XmlTree answer =
      client_.GetXml(folderId == "0" ? "/workspace" : "/folders/" + folderId + "/contents");
  // get_child returns a reference to its default, so the empty tree has to outlive `level`. A
  // missing element then reads as an empty level, and the loops below do nothing.
  static const XmlTree kNone;
  const XmlTree& level = answer.get_child(folderId == "0" ? "workspace" : "folder", kNone);
  for (const auto& [tag, file] : level.get_child("files", kNone)) {
    // The attributes of an element appear as a further child beside its entries, so other tags are
    // passed over.
    if (tag != "file") {
      continue;
    }
    Item item;
    item.path = Join(prefix, file.get<std::string>("name", ""));
    item.id = file.get<std::string>("<xmlattr>.id", "");
    item.revision = file.get<std::string>("<xmlattr>.revision", "");
    item.md5 = file.get<std::string>("md5", "");
    item.writeable = writeable;
    items.push_back(item);
  }
  for (const auto& [tag, folder] : level.get_child("folders", kNone)) {
    if (tag != "folder") {
      continue;
    }
    Item item;
    item.folder = true;
    item.path = Join(prefix, folder.get<std::string>("name", ""));
    item.id = folder.get<std::string>("<xmlattr>.id", "");
    // A folder without this element counts as writable. The value is handed down to the files
    // directly inside, while each subfolder reads its own.
    item.writeable = folder.get<std::string>("writeable", "true") == "true";
    items.push_back(item);
    List(item.id, item.path, item.writeable, items);
  }
}

std::vector<ServerAccount::Item> ServerAccount::Items() {
  Api();
  std::vector<Item> items;
  List("0", std::string(), true, items);
  return items;
}

std::optional<ServerAccount::Item> ServerAccount::Find(const std::string& path) {
  for (const Item& item : Items()) {
    if (item.path == path) {
      return item;
    }
  }
  return std::nullopt;
}

// A missing path marks the test as failed and yields an Item with empty fields; the caller still
// continues with it.
ServerAccount::Item ServerAccount::Require(const std::string& path) {
  const std::optional<Item> item = Find(path);
  if (!item) {
    ADD_FAILURE() << "no item " << path << " in the workspace of " << email_;
    return Item();
  }
  return *item;
}

std::string ServerAccount::Read(const std::string& path) {
  const Item item = Require(path);
  // client_ can be used directly here, because Require() has just listed the workspace and renewed
  // the token if needed.
  const auto answer = client_.Get("/files/" + item.id + "/revisions/" + item.revision + "/data");
  EXPECT_TRUE(answer && answer->status == 200) << "download of " << path;
  return answer ? answer->body : std::string();
}

WorkspaceTree ServerAccount::Tree() {
  WorkspaceTree tree;
  for (const Item& item : Items()) {
    TreeEntry entry;
    entry.folder = item.folder;
    if (!item.folder) {
      const auto answer =
          client_.Get("/files/" + item.id + "/revisions/" + item.revision + "/data");
      EXPECT_TRUE(answer && answer->status == 200) << "download of " << item.path;
      entry.md5 = Md5Hex(answer ? answer->body : std::string());
      // Compares the listing with the bytes received, so a disagreement within the server shows up
      // here under the file's own path.
      EXPECT_EQ(entry.md5, item.md5) << "the server's own MD5 of " << item.path;
    }
    tree[item.path] = entry;
  }
  return tree;
}

// Works upwards until it finds a folder that exists, then creates the missing ones on the way
// back. For "P/Q/R" with only "P" present, it creates Q under P's ID and then R under Q's. The
// empty path ends the recursion with the ID of the top.
std::string ServerAccount::MakeFolder(const std::string& path) {
  if (path.empty()) {
    return "0";
  }
  if (const auto existing = Find(path)) {
    return existing->id;
  }
  const std::string parentId = MakeFolder(Parent(path));
  return Api()
      .SendXml("POST", "/folders/", Form({{"parentid", parentId}, {"name", Name(path)}}))
      .get<std::string>("folder.<xmlattr>.id", "");
}

void ServerAccount::Upload(const std::string& path, const std::string& bytes) {
  const std::optional<Item> existing = Find(path);
  if (existing) {
    ZEVRefTest::UploadNewRevision(Api(), existing->id, Name(path), existing->revision, bytes);
  } else {
    const std::string parentId = MakeFolder(Parent(path));
    ZEVRefTest::UploadNewFile(Api(), parentId, Name(path), bytes);
  }
  if (ledger_) {
    // `existing` was read before the upload, so its MD5 belongs to the content being replaced; a
    // new file replaces none.
    ledger_->Wrote(path, existing ? std::optional<std::string>(existing->md5) : std::nullopt,
                   Md5Hex(bytes));
  }
}

void ServerAccount::Rename(const std::string& path, const std::string& newName) {
  const Item item = Require(path);
  Api().SendXml("PUT", (item.folder ? "/folders/" : "/files/") + item.id,
                Form({{"name", newName}}));
  if (ledger_) {
    // Renaming "P/x.txt" to "y.txt" is recorded as a change to "P/y.txt". At the top the parent is
    // empty, and Join adds no slash.
    ledger_->Renamed(path, Join(Parent(path), newName));
  }
}

void ServerAccount::Move(const std::string& path, const std::string& newParentFolder) {
  const Item item = Require(path);
  // An empty destination gives "0", which moves the item to the top of the workspace.
  const std::string parentId = MakeFolder(newParentFolder);
  Api().SendXml("PUT", (item.folder ? "/folders/" : "/files/") + item.id + "/parent",
                Form({{"parentid", parentId}}));
  if (ledger_) {
    ledger_->Renamed(path, Join(newParentFolder, Name(path)));
  }
}

void ServerAccount::Delete(const std::string& path) {
  // The list has to be taken before the request, since files below a deleted folder cannot be
  // listed afterwards. Deleting "P" reports "P/x.txt" and "P/Q/y.txt" as removed, but not
  // "P2/z.txt".
  const std::vector<Item> before = Items();
  const Item item = Require(path);
  const auto answer = Api().Send("DELETE", (item.folder ? "/folders/" : "/files/") + item.id);
  EXPECT_TRUE(answer && answer->status == 200) << "delete of " << path;
  if (ledger_) {
    for (const Item& gone : before) {
      if (!gone.folder && IsAtOrBelow(gone.path, path)) {
        ledger_->Removed(gone.path, gone.md5);
      }
    }
  }
}

// ---- ScenarioServer --------------------------------------------------------

ScenarioServer::ScenarioServer()
    : server_(StartServer()),
      user_(*server_, kUser, kPassword, &ledger_),
      owner_(*server_, kOwner, kOwnerPassword, &ledger_) {}

// The body runs before the members are destroyed, so the server stops while the ledger and the
// accounts still exist.
ScenarioServer::~ScenarioServer() { server_->Stop(); }

void ScenarioServer::ShareWithUser(const std::string& name, bool canWrite) {
  server_->ShareFolder(kOwner, owner_.MakeFolder(name), kUser, canWrite);
}

void ScenarioServer::FailWithStatus(const std::string& pathPrefix, const std::string& method,
                                    int count, int status) {
  // The rule takes the count after the fault's own value, the reverse of this method's order. Both
  // are numbers, so swapped arguments would still compile.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status(pathPrefix, status, count, method));
}

void ScenarioServer::DropAfter(const std::string& pathPrefix, const std::string& method, int count,
                               std::uint64_t bytes) {
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Drop(pathPrefix, bytes, count, method));
}

void ScenarioServer::Delay(const std::string& pathPrefix, const std::string& method, int count,
                           std::int64_t delayMs) {
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Delay(pathPrefix, delayMs, count, method));
}

}  // namespace ZEVE2E
