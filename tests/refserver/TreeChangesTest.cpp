// ctest-label: component
// Folder and file changes, and the change list that reports them nested under their ancestors.

#include <gtest/gtest.h>

#include <map>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

// Runs a server inside the test, changes folders and files through its HTTP interface and reads
// the outcome back from the workspace, folder contents and change list queries. A test usually
// notes Revision(), makes its changes, passes the noted value to Changes() and then walks down the
// nested answer with ChildById. The moment the revision is noted matters, because changes made
// before it must not be reported. The fixture starts a new server with one signed-in user for each
// test, so revisions and ids do not carry over.
class TreeChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    // A fatal failure here makes gtest skip the test body, so no test runs without a signed-in
    // client.
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  // Gives an empty string when the attribute is missing, so a malformed answer shows up as a
  // failed comparison instead of an exception.
  std::string Revision() {
    return client_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision", "");
  }

  // Checks that the server echoes the name and parent before handing back the new id. The checks
  // are EXPECT because gtest's ASSERT macros need a function that returns void.
  std::string CreateFolder(const std::string& parent, const std::string& name) {
    const Tree answer =
        client_->SendXml("POST", "/folders/", Form({{"parentid", parent}, {"name", name}}));
    EXPECT_EQ(answer.get<std::string>("folder.name", ""), name);
    EXPECT_EQ(answer.get<std::string>("folder.parentid", ""), parent);
    return answer.get<std::string>("folder.<xmlattr>.id", "");
  }

  // Meant for revisions that do have later changes. Tests that expect 304 or 500 call Get
  // directly, so that they can look at the status.
  Tree Changes(const std::string& from) {
    return client_->GetXml("/a2/workspace/changes", "fromRevision=" + from);
  }

  // Declared before the client, which is built from it. Members are destroyed in reverse order, so
  // the client goes first.
  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

// Finds the child element of `node` (below its "folders" or "files") with the given id.
const Tree* ChildById(const Tree& node, const std::string& container, const std::string& id) {
  // An element without this container has no such children, which counts as not found. The pointer
  // returned below points into the caller's tree, so that tree must be a variable that outlives
  // it, not a temporary.
  const auto list = node.get_child_optional(container);
  if (!list) {
    return nullptr;
  }
  for (const auto& child : *list) {
    if (child.second.get<std::string>("<xmlattr>.id", "") == id) {
      return &child.second;
    }
  }
  return nullptr;
}

// Looks at one small tree in three ways: the workspace lists its top level, the contents query
// lists a single folder, and the complete view nests folder within folder.
TEST_F(TreeChangesTest, SnapshotAndFolderContentsListTheTree) {
  const std::string docs = CreateFolder("0", "Docs");
  const std::string inner = CreateFolder(docs, "Inner");
  const Tree file = UploadNewFile(*client_, docs, "a.txt", "hello");
  EXPECT_EQ(file.get<std::string>("size", ""), "5");
  EXPECT_EQ(file.get<std::string>("md5", ""), Md5Of("hello"));
  EXPECT_EQ(file.get<std::string>("clientCreateDate", ""), "1700000000000");
  EXPECT_EQ(file.get<std::string>("universalId", ""), "U-a.txt");
  EXPECT_TRUE(file.get_child_optional("capabilities"));
  EXPECT_EQ(file.get<std::string>("createdOn", "").size(), 20u);  // yyyy-MM-ddTHH:mm:ssZ

  const Tree root = client_->GetXml("/workspace");
  EXPECT_NE(ChildById(root.get_child("workspace"), "folders", docs), nullptr);
  // Usage is the sum of the file sizes, here the five bytes of "hello".
  EXPECT_EQ(root.get<std::string>("workspace.currentUsage", ""), "5");

  const Tree contents = client_->GetXml("/folders/" + docs + "/contents");
  const Tree& folder = contents.get_child("folder");
  EXPECT_EQ(folder.get<std::string>("type", ""), "private");
  EXPECT_EQ(folder.get<std::string>("writeable", ""), "true");
  EXPECT_NE(ChildById(folder, "folders", inner), nullptr);
  EXPECT_NE(ChildById(folder, "files", file.get<std::string>("<xmlattr>.id")), nullptr);

  const Tree view = client_->GetXml("/workspace/completeView");
  // A dotted path follows the first match at each level, which is enough here because the test
  // made just one folder on each.
  EXPECT_EQ(view.get<std::string>("folder.folders.folder.name", ""), "Docs");
  EXPECT_EQ(view.get<std::string>("folder.folders.folder.folders.folder.name", ""), "Inner");

  auto missing = client_->Get("/folders/NoSuchFolder1/contents");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(TreeChangesTest, ChangeListNestsChangesUnderTheirAncestors) {
  const std::string a = CreateFolder("0", "A");
  const std::string b = CreateFolder(a, "B");
  const std::string moveTarget = CreateFolder("0", "Target");
  // Noted after A, B and Target exist, so only C and its file count as changes in the first list.
  const std::string start = Revision();

  const std::string c = CreateFolder(b, "C");
  const Tree file = UploadNewFile(*client_, c, "deep.txt", "deep");
  const std::string fileId = file.get<std::string>("<xmlattr>.id");

  const Tree changes = Changes(start);
  const Tree& workspace = changes.get_child("workspaceResponse.workspace");
  // The list carries the current revision, which a client can send as its next fromRevision.
  EXPECT_EQ(workspace.get<std::string>("<xmlattr>.revision"), Revision());
  // A and B were made before the noted revision. They appear here as the path that leads to C.
  const Tree* nodeA = ChildById(workspace, "folders", a);
  ASSERT_NE(nodeA, nullptr);
  const Tree* nodeB = ChildById(*nodeA, "folders", b);
  ASSERT_NE(nodeB, nullptr);
  const Tree* nodeC = ChildById(*nodeB, "folders", c);
  ASSERT_NE(nodeC, nullptr);
  EXPECT_NE(ChildById(*nodeC, "files", fileId), nullptr);
  // Unchanged folders do not appear.
  EXPECT_EQ(ChildById(workspace, "folders", moveTarget), nullptr);

  // Rename and move show at the new place with the new name.
  const std::string beforeMove = Revision();
  // The file is renamed and then its folder is moved. One list must combine both: the file appears
  // below Target and C although it was never moved itself.
  client_->SendXml("PUT", "/files/" + fileId, Form({{"name", "renamed.txt"}}));
  const Tree moved =
      client_->SendXml("PUT", "/folders/" + c + "/parent", Form({{"parentid", moveTarget}}));
  EXPECT_EQ(moved.get<std::string>("folder.parentid", ""), moveTarget);
  const Tree afterMove = Changes(beforeMove);
  const Tree& ws2 = afterMove.get_child("workspaceResponse.workspace");
  // Target was absent from the first list and appears now because something below it changed.
  const Tree* target = ChildById(ws2, "folders", moveTarget);
  ASSERT_NE(target, nullptr);
  const Tree* movedC = ChildById(*target, "folders", c);
  ASSERT_NE(movedC, nullptr);
  const Tree* renamed = ChildById(*movedC, "files", fileId);
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(renamed->get<std::string>("name", ""), "renamed.txt");
  EXPECT_EQ(renamed->get<std::string>("<xmlattr>.revision", ""), "1");  // content unchanged
}

TEST_F(TreeChangesTest, DeletionsAreCompleteElementsNestedInTheDeletedFolder) {
  const std::string a = CreateFolder("0", "A");
  const std::string b = CreateFolder(a, "B");
  const std::string fileId =
      UploadNewFile(*client_, b, "gone.txt", "bye").get<std::string>("<xmlattr>.id");
  const std::string start = Revision();

  // Only the folder is named in the request. Its file goes with it and must be reported as deleted
  // too.
  const Tree deleted = client_->SendXml("DELETE", "/folders/" + b, "");
  EXPECT_EQ(deleted.get<std::string>("folder.status", ""), "DELETED");

  const Tree changes = Changes(start);
  const Tree& workspace = changes.get_child("workspaceResponse.workspace");
  const Tree* nodeA = ChildById(workspace, "folders", a);
  ASSERT_NE(nodeA, nullptr);
  // A is listed only as an ancestor. A status on it would tell a client that A had been deleted as
  // well.
  EXPECT_FALSE(nodeA->get_child_optional("status"));
  const Tree* nodeB = ChildById(*nodeA, "folders", b);
  ASSERT_NE(nodeB, nullptr);
  EXPECT_EQ(nodeB->get<std::string>("status", ""), "DELETED");
  EXPECT_EQ(nodeB->get<std::string>("name", ""), "B");
  const Tree* file = ChildById(*nodeB, "files", fileId);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->get<std::string>("status", ""), "DELETED");
  EXPECT_EQ(file->get<std::string>("name", ""), "gone.txt");
  // The deleted file still names the deleted folder as its parent, so the element is complete
  // without a look at older data.
  EXPECT_EQ(file->get<std::string>("parentid", ""), b);
  // Deleting the folder also gives back the three bytes of the file inside it.
  EXPECT_EQ(client_->GetXml("/workspace").get<std::string>("workspace.currentUsage"), "0");

  // A deleted file on its own.
  const std::string loose =
      UploadNewFile(*client_, a, "loose.txt", "x").get<std::string>("<xmlattr>.id");
  // Noted after the upload, so the deletion is the only change that the next list has to show.
  const std::string beforeFileDelete = Revision();
  EXPECT_EQ(client_->SendXml("DELETE", "/files/" + loose, "").get<std::string>("file.status", ""),
            "DELETED");
  const Tree fileChanges = Changes(beforeFileDelete);
  const Tree* parent =
      ChildById(fileChanges.get_child("workspaceResponse.workspace"), "folders", a);
  ASSERT_NE(parent, nullptr);
  const Tree* looseNode = ChildById(*parent, "files", loose);
  ASSERT_NE(looseNode, nullptr);
  EXPECT_EQ(looseNode->get<std::string>("status", ""), "DELETED");

  // The deleted items are gone from the tree.
  auto again = client_->Send("DELETE", "/files/" + loose);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
}

// Separates a client that is up to date, which gets 304 with an empty body, from one whose
// revision cannot be used, which gets 500.
TEST_F(TreeChangesTest, NothingChangedIs304AndUnknownRevisionsAre500) {
  CreateFolder("0", "A");
  auto same = client_->Get("/a2/workspace/changes", "fromRevision=" + Revision());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 304);
  EXPECT_TRUE(same->body.empty());

  // In turn: a number beyond the current revision, text that is no number, nothing, a negative
  // number, and zero, which is refused although it lies below the current revision.
  for (const std::string from : {"999999", "abc", "", "-1", "0"}) {
    auto result = client_->Get("/a2/workspace/changes", "fromRevision=" + from);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500) << from;
  }
}

// A restored backup: the tree, the contents and the revision counter as they were, items made
// since gone without a trace, and a change list from a later revision refused.
TEST_F(TreeChangesTest, RestoredBackupGoesBackInTime) {
  const std::string kept = CreateFolder("0", "Kept");
  const Tree file = UploadNewFile(*client_, kept, "a.txt", "the backup's words");
  const std::string fileId = file.get<std::string>("<xmlattr>.id", "");
  // Taken while the file is at revision 1 and "Kept" is the only folder made. The steps that
  // follow change the content, add a folder and delete one, so the restore has to undo all three
  // kinds of change.
  server_->BackUpWorkspace("ann@example.com");
  const std::string backupRevision = Revision();

  UploadNewRevision(*client_, fileId, "a.txt", "1", "newer words");
  const std::string later = CreateFolder("0", "Later");
  client_->SendXml("DELETE", "/folders/" + kept, "");
  // Noted before the restore sets the counter back. Afterwards it lies ahead of the server's
  // revision, like that of a client that had synchronised with the lost state.
  const std::string laterRevision = Revision();
  server_->RestoreWorkspace("ann@example.com");

  EXPECT_EQ(Revision(), backupRevision);
  auto refused = client_->Get("/a2/workspace/changes", "fromRevision=" + laterRevision);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  // Status 500 alone could have other causes, so the error code in the body is checked as well.
  EXPECT_NE(refused->body.find("16020"), std::string::npos) << refused->body;
  const Tree root = client_->GetXml("/workspace");
  EXPECT_NE(ChildById(root.get_child("workspace"), "folders", kept), nullptr);
  EXPECT_EQ(ChildById(root.get_child("workspace"), "folders", later), nullptr);
  // Revision 1 had been replaced by newer words and its folder deleted, yet its bytes must be
  // served again.
  auto content = client_->Get("/files/" + fileId + "/revisions/1/data");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->status, 200);
  EXPECT_EQ(content->body, "the backup's words");
  // The backup stays: work after the restore can be undone again.
  CreateFolder("0", "After");
  server_->RestoreWorkspace("ann@example.com");
  EXPECT_EQ(Revision(), backupRevision);
  EXPECT_EQ(client_->Get("/files/" + fileId + "/revisions/1/data")->body, "the backup's words");
}

// With room for one deletion, the second pushes out the first. A list from before the first
// deletion would then be incomplete, so it is refused, while one from after it needs only the
// deletion still kept.
TEST_F(TreeChangesTest, ForgottenDeletionsMakeOldRevisionsExpire) {
  // Changes a copy of the current limits, so that the others keep their values.
  ZEVRef::ServerLimits limits = server_->Limits();
  limits.keptDeletions = 1;
  server_->SetLimits(limits);
  const std::string start = Revision();
  const std::string first = CreateFolder("0", "One");
  const std::string second = CreateFolder("0", "Two");
  client_->SendXml("DELETE", "/folders/" + first, "");
  // Noted between the two deletions: the forgotten one lies before it and the remembered one after
  // it.
  const std::string afterFirstDelete = Revision();
  client_->SendXml("DELETE", "/folders/" + second, "");

  auto expired = client_->Get("/a2/workspace/changes", "fromRevision=" + start);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 500);
  const Tree recent = Changes(afterFirstDelete);
  EXPECT_NE(ChildById(recent.get_child("workspaceResponse.workspace"), "folders", second), nullptr);
}

TEST_F(TreeChangesTest, NamesClashWithoutRegardToCase) {
  const std::string docs = CreateFolder("0", "Docs");
  UploadNewFile(*client_, docs, "Report.TXT", "1");
  const std::string revision = Revision();
  struct Case {
    std::string method, path, body;
  };
  // The second case asks for a folder whose name a file in the same parent already has, so files
  // and folders share one set of names.
  const std::vector<Case> clashes = {
      {"POST", "/folders/", Form({{"parentid", "0"}, {"name", "DOCS"}})},
      {"POST", "/folders/", Form({{"parentid", docs}, {"name", "report.txt"}})},
  };
  for (const Case& c : clashes) {
    auto result = client_->Send(c.method, c.path, c.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409) << c.body;
    EXPECT_EQ(ParseXml(result->body).get<int>("errorResponse.errorCode", 0), 16004);
  }
  const std::string other = CreateFolder("0", "Other");
  // Renaming is held to the same rule as creating.
  auto rename = client_->Send("PUT", "/folders/" + other, Form({{"name", "docs"}}));
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->status, 409);
  // Refused requests must not move the counter, or clients would be sent to fetch changes that do
  // not exist. Two refused creations, one successful one and a refused rename add up to one step.
  EXPECT_EQ(Revision(), std::to_string(std::stoull(revision) + 1));  // only "Other" was made

  // Changing only the letter case of one's own name is no clash.
  const Tree recased = client_->SendXml("PUT", "/folders/" + docs, Form({{"name", "DOCS"}}));
  EXPECT_EQ(recased.get<std::string>("folder.name", ""), "DOCS");
}

TEST_F(TreeChangesTest, FoldersCannotMoveIntoThemselves) {
  const std::string a = CreateFolder("0", "A");
  const std::string b = CreateFolder(a, "B");
  // Either target would make A its own ancestor and cut it off from the root: A directly, and B
  // because it lies inside A.
  for (const std::string& target : {a, b}) {
    auto result = client_->Send("PUT", "/folders/" + a + "/parent", Form({{"parentid", target}}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << target;
  }
}

}  // namespace
