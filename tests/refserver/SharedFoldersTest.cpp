// ctest-label: component
// Folders shared between accounts, public folders and e-sign files, as the participant's snapshot,
// folder contents and change lists report them, and the participant's writes into them.

#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>

#include <optional>
#include <sstream>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "core/ApiError.h"

namespace {

using namespace ZEVRefTest;

// Runs a real server with two accounts, Ann as the owner and Bob as the participant, and looks at
// the same folders through both clients. The fixture uploads one small tree for Ann; the sharing
// tests then bring Bob in, either by invitation over HTTP or by a direct call on the server
// object. After each step the tests compare the snapshot, the folder contents and the change list.
// A change list is asked for from a revision read before the step under test, so a revision read
// too late would hide the very change that is checked.
constexpr const char* kAnn = "ann@example.com";
constexpr const char* kBob = "bob@example.com";

// Turns the whole tree back into text, so that a test can search for a name at any depth. Child()
// cannot do that, since it looks at one level of one container.
std::string XmlText(const Tree& tree) {
  std::ostringstream out;
  boost::property_tree::write_xml(out, tree);
  return out.str();
}

// Holds the server, one signed-in client per account and the ids of Ann's tree. GoogleTest builds
// a new fixture for each test, so shares, renames and revisions of one test do not reach the next.
class SharedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{kAnn, "ann-pw"}, {kBob, "bob-pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    ann_ = std::make_unique<TestClient>(*server_);
    bob_ = std::make_unique<TestClient>(*server_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can take both
    // sign-ins for granted.
    ASSERT_FALSE(ann_->SignIn(kAnn, "ann-pw").empty());
    ASSERT_FALSE(bob_->SignIn(kBob, "bob-pw").empty());
    // Kept to compare with ownedByWorkspace in Bob's view, where a shared folder must still name
    // Ann's workspace and not his.
    annWorkspace_ = ann_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.id");
    // Ann's tree: Shared/Inner/inner.txt and Shared/top.txt.
    shared_ = NewFolder(*ann_, "0", "Shared");
    // The parent's id is needed here, so the folders are made from the top down.
    inner_ = NewFolder(*ann_, shared_, "Inner");
    // The upload answers with the file element itself as the root of the tree, so the id is read
    // without an element name in front, unlike the "folder." prefix in NewFolder().
    innerFile_ =
        UploadNewFile(*ann_, inner_, "inner.txt", "inner").get<std::string>("<xmlattr>.id");
    topFile_ = UploadNewFile(*ann_, shared_, "top.txt", "top").get<std::string>("<xmlattr>.id");
  }

  // Creates a folder and returns its id; parent "0" stands for the top of the account's tree. The
  // id is read without a default, so an answer that lacks it throws and ends the test instead of
  // passing an empty id on to later paths.
  static std::string NewFolder(TestClient& client, const std::string& parent,
                               const std::string& name) {
    return client.SendXml("POST", "/folders/", Form({{"parentid", parent}, {"name", name}}))
        .get<std::string>("folder.<xmlattr>.id");
  }

  // The child element of `container` ("folders"/"files") whose attribute id is `id`.
  static std::optional<Tree> Child(const Tree& element, const std::string& container,
                                   const std::string& id) {
    const Tree none;  // the default must outlive the loop
    // A missing container counts as an empty one: the loop then runs over the empty default and
    // the result is nullopt. Entries without an id attribute read as "" and match no real id.
    for (const auto& entry : element.get_child(container, none)) {
      if (entry.second.get<std::string>("<xmlattr>.id", "") == id) {
        // The result is a copy, so it stays usable after the searched tree is gone. Several
        // callers search a temporary answer and rely on this.
        return entry.second;
      }
    }
    return std::nullopt;
  }

  // Reads the revision from Bob's snapshot as text. It serves as the fromRevision of a later
  // change list, and in ExpectReadOnly() as proof that nothing changed, which works because
  // reading the snapshot does not itself raise it.
  std::string BobRevision() {
    return bob_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
  }

  // Bob's write is refused as a write into a read-only folder, and changes nothing.
  void ExpectReadOnly(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& what) {
    const std::string before = BobRevision();
    auto result = bob_->Send(method, path, body);
    // A failed ASSERT leaves only this helper, not the calling test, so the remaining writes in
    // the caller's list are still tried.
    ASSERT_TRUE(result) << what;
    EXPECT_EQ(result->status, 403) << what << "\n" << result->body;
    EXPECT_EQ(ParseXml(result->body).get<int>("errorResponse.errorCode", 0), 16003) << what;
    EXPECT_EQ(BobRevision(), before) << what;
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> ann_, bob_;
  std::string annWorkspace_, shared_, inner_, innerFile_, topFile_;
};

TEST_F(SharedFoldersTest, ReadOnlyShareAppearsInTheParticipantsTreeAndRefusesWrites) {
  // Invited through the sharing call, accepted through the test endpoint.
  ann_->SendXml("POST", "/folders/" + shared_ + "/participants",
                "email=bob%40example.com&permission=read&message=");
  // Read after the invitation but before the acceptance, so that the change list further down has
  // to report the share as new to Bob.
  const std::string from = BobRevision();
  // A plain client without a token is enough for the test endpoint, which sits outside the /zqi
  // paths.
  httplib::Client local(server_->BaseUrl());
  auto accepted = local.Post("/_test/accept-share", Form({{"email", kBob}, {"folder", shared_}}),
                             "application/x-www-form-urlencoded");
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->status, 200) << accepted->body;

  // Snapshot: the share sits at the top of Bob's tree, read-only, owned by Ann's workspace.
  const Tree snapshot = bob_->GetXml("/workspace").get_child("workspace");
  const auto top = Child(snapshot, "folders", shared_);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->get<std::string>("parentid"), "0");
  EXPECT_EQ(top->get<std::string>("writeable"), "false");
  EXPECT_EQ(top->get<std::string>("type"), "shared");
  EXPECT_EQ(top->get<std::string>("ownedByWorkspace"), annWorkspace_);

  // Contents: the folders below are read-only too; the files can be downloaded.
  const Tree contents = bob_->GetXml("/folders/" + shared_ + "/contents").get_child("folder");
  EXPECT_EQ(contents.get<std::string>("writeable"), "false");
  const auto inner = Child(contents, "folders", inner_);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->get<std::string>("writeable"), "false");
  EXPECT_EQ(inner->get<std::string>("type"), "private");  // the agent derives the shared flags
  EXPECT_EQ(inner->get<std::string>("ownedByWorkspace"), annWorkspace_);
  ASSERT_TRUE(Child(contents, "files", topFile_));
  // This file lies one folder below the share, so the download also shows that read access reaches
  // down through Inner and is not limited to the files directly in Shared.
  auto download = bob_->Get("/files/" + innerFile_ + "/revisions/1/data");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->body, "inner");

  // Change list: the share and everything in it, nested as in the snapshot.
  const Tree changes = bob_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                           .get_child("workspaceResponse.workspace");
  // Ann made these items before Bob's revision was read and has not touched them since. They must
  // be listed all the same, because they became visible to Bob only with the acceptance.
  const auto changedTop = Child(changes, "folders", shared_);
  ASSERT_TRUE(changedTop);
  EXPECT_EQ(changedTop->get<std::string>("writeable"), "false");
  EXPECT_EQ(changedTop->get<std::string>("type"), "shared");
  const auto changedInner = Child(*changedTop, "folders", inner_);
  ASSERT_TRUE(changedInner);
  EXPECT_EQ(changedInner->get<std::string>("writeable"), "false");
  EXPECT_TRUE(Child(*changedInner, "files", innerFile_));

  // Every write below the share is refused as read-only.
  ExpectReadOnly("POST", "/folders/", Form({{"parentid", inner_}, {"name", "New"}}), "new folder");
  // The refusal comes when the upload slot is asked for, before any content is sent.
  ExpectReadOnly("POST", "/files/data",
                 Form({{"name", "n.txt"}, {"size", "1"}, {"folderId", shared_}}), "upload slot");
  ExpectReadOnly("PUT", "/files/" + topFile_, Form({{"name", "renamed.txt"}}), "file rename");
  ExpectReadOnly("PUT", "/folders/" + inner_, Form({{"name", "Renamed"}}), "folder rename");
  // The share's own root is as read-only as the items in it. Deleting that root is left out of
  // this list because it is how a participant leaves, which
  // ParticipantLeavesAReadOnlyShareByDeletingIt covers.
  ExpectReadOnly("PUT", "/folders/" + shared_, Form({{"name", "Renamed"}}), "share rename");
  ExpectReadOnly("PUT", "/files/" + topFile_ + "/parent", Form({{"parentid", inner_}}),
                 "file move");
  ExpectReadOnly("DELETE", "/files/" + innerFile_, "", "file delete");
  ExpectReadOnly("DELETE", "/folders/" + inner_, "", "folder delete");
  // Bob may still write in his own tree. The folder is made before the next ExpectReadOnly() call,
  // which reads its own starting revision, so this change is not mistaken for an effect of the
  // refused move.
  const std::string own = NewFolder(*bob_, "0", "Own");
  ExpectReadOnly("PUT", "/folders/" + inner_ + "/parent", Form({{"parentid", own}}), "move out");
  // Ann's tree did not change.
  EXPECT_EQ(ann_->GetXml("/folders/" + shared_ + "/contents").get_child("folder.files").size(), 1u);
}

TEST_F(SharedFoldersTest, OwnerChangesReachTheParticipantsChangeList) {
  server_->ShareFolder(kAnn, shared_, kBob, false);
  // Read after the share is in place, so the list below starts from a Bob who already sees the
  // tree and holds just Ann's later edits.
  std::string from = BobRevision();

  // A new file in the share, a file moved out of it, a rename inside it.
  const std::string added =
      UploadNewFile(*ann_, inner_, "new.txt", "n").get<std::string>("<xmlattr>.id");
  const std::string privateFolder = NewFolder(*ann_, "0", "Private");
  ann_->SendXml("PUT", "/files/" + topFile_ + "/parent", Form({{"parentid", privateFolder}}));
  ann_->SendXml("PUT", "/folders/" + inner_, Form({{"name", "Inner2"}}));
  Tree changes = bob_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                     .get_child("workspaceResponse.workspace");
  const auto top = Child(changes, "folders", shared_);
  // The share's own properties were not edited, yet it must be listed, because the changed Inner
  // is nested in it.
  ASSERT_TRUE(top);
  const auto inner = Child(*top, "folders", inner_);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->get<std::string>("name"), "Inner2");
  EXPECT_TRUE(Child(*inner, "files", added));
  // The file that left the share is gone for Bob; Ann's private folder never shows.
  const auto left = Child(changes, "files", topFile_);
  // The removed file is looked up at the top level of the change list, not under Shared: deletions
  // are reported flat, while changed items are nested.
  ASSERT_TRUE(left);
  EXPECT_EQ(left->get<std::string>("status", ""), "DELETED");
  EXPECT_FALSE(Child(changes, "folders", privateFolder));
  // The id check above sees the top level only, so the text search covers the deeper ones. It is
  // case-sensitive: the folder name "Private" is looked for, and a type of "private" does not
  // match.
  const std::string changesText = XmlText(changes);
  EXPECT_EQ(changesText.find("Private"), std::string::npos);

  // Write permission: the share and everything below it report writeable.
  from = BobRevision();
  ann_->SendXml("PUT", "/folders/" + shared_ + "/participants",
                "email=bob%40example.com&permission=write");
  changes = bob_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                .get_child("workspaceResponse.workspace");
  ASSERT_TRUE(Child(changes, "folders", shared_));
  // A new permission touches no file or folder, but it changes what Bob may do, so the share and
  // Inner must both come back with the new flag.
  EXPECT_EQ(Child(changes, "folders", shared_)->get<std::string>("writeable"), "true");
  ASSERT_TRUE(Child(*Child(changes, "folders", shared_), "folders", inner_));
  EXPECT_EQ(
      Child(*Child(changes, "folders", shared_), "folders", inner_)->get<std::string>("writeable"),
      "true");

  // Bob writes into the share; Ann sees it in her own change list.
  const std::string annFrom =
      ann_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
  const std::string bobFolder = NewFolder(*bob_, inner_, "FromBob");
  const Tree annChanges = ann_->GetXml("/a2/workspace/changes", "fromRevision=" + annFrom)
                              .get_child("workspaceResponse.workspace");
  ASSERT_TRUE(Child(annChanges, "folders", shared_));
  ASSERT_TRUE(Child(*Child(annChanges, "folders", shared_), "folders", inner_));
  EXPECT_TRUE(Child(*Child(*Child(annChanges, "folders", shared_), "folders", inner_), "folders",
                    bobFolder));
  // Items do not move between workspaces.
  const std::string own = NewFolder(*bob_, "0", "Own");
  // FromBob was created by Bob but lies in Ann's workspace, while Own lies in his. Write
  // permission on the share therefore does not help, and the move gets 403.
  auto across = bob_->Send("PUT", "/folders/" + bobFolder + "/parent", Form({{"parentid", own}}));
  ASSERT_TRUE(across);
  EXPECT_EQ(across->status, 403);

  // Ann withdraws the share: Bob's change list reports it and its contents deleted.
  from = BobRevision();
  const Tree info = ann_->GetXml("/folders/" + shared_);
  // Participants are removed by id, and the test knows Bob only by address, so his id is looked up
  // in the list Ann gets.
  std::string bobId;
  for (const auto& p : info.get_child("folder.participantList.participants")) {
    if (p.second.get<std::string>("email") == kBob) {
      bobId = p.second.get<std::string>("<xmlattr>.id");
    }
  }
  ann_->SendXml("DELETE", "/folders/" + shared_ + "/participants/" + bobId, "");
  changes = bob_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                .get_child("workspaceResponse.workspace");
  ASSERT_TRUE(Child(changes, "folders", shared_));
  EXPECT_EQ(Child(changes, "folders", shared_)->get<std::string>("status", ""), "DELETED");
  // The file sat two folders deep in the share, yet its deletion is found at the top of the list,
  // like that of the moved file above.
  ASSERT_TRUE(Child(changes, "files", added));
  EXPECT_EQ(Child(changes, "files", added)->get<std::string>("status", ""), "DELETED");
  EXPECT_FALSE(Child(bob_->GetXml("/workspace").get_child("workspace"), "folders", shared_));
}

TEST_F(SharedFoldersTest, ParticipantLeavesAReadOnlyShareByDeletingIt) {
  server_->ShareFolder(kAnn, shared_, kBob, false);
  const std::string from = BobRevision();
  // The call that is refused with 16003 on a folder inside the share succeeds on its root, where
  // it ends Bob's participation and leaves Ann's folder alone.
  const Tree answer = bob_->SendXml("DELETE", "/folders/" + shared_, "");
  EXPECT_EQ(answer.get<std::string>("folder.status", ""), "DELETED");
  EXPECT_FALSE(Child(bob_->GetXml("/workspace").get_child("workspace"), "folders", shared_));
  const Tree changes = bob_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                           .get_child("workspaceResponse.workspace");
  ASSERT_TRUE(Child(changes, "folders", shared_));
  EXPECT_EQ(Child(changes, "folders", shared_)->get<std::string>("status", ""), "DELETED");
  // Ann keeps her folder, now without Bob.
  const Tree info = ann_->GetXml("/folders/" + shared_);
  EXPECT_EQ(info.get_child("folder.participantList.participants").size(), 1u);
  EXPECT_TRUE(Child(ann_->GetXml("/folders/" + shared_ + "/contents").get_child("folder"),
                    "folders", inner_));
}

TEST_F(SharedFoldersTest, PublicFoldersAndEsignFiles) {
  const std::string from =
      ann_->GetXml("/workspace").get<std::string>("workspace.<xmlattr>.revision");
  server_->SetFolderPublic(kAnn, inner_, true);
  httplib::Client local(server_->BaseUrl());
  auto esign =
      local.Post("/_test/esign", Form({{"email", kAnn}, {"file", topFile_}, {"on", "true"}}),
                 "application/x-www-form-urlencoded");
  ASSERT_TRUE(esign);
  ASSERT_EQ(esign->status, 200) << esign->body;

  const Tree contents = ann_->GetXml("/folders/" + shared_ + "/contents").get_child("folder");
  EXPECT_EQ(Child(contents, "folders", inner_)->get<std::string>("type"), "public");
  const auto file = Child(contents, "files", topFile_);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->get<std::string>("capabilities.capability", ""), "esign");
  EXPECT_EQ(file->get<std::string>("<xmlattr>.revision"), "1");  // the content did not change
  auto other = Child(ann_->GetXml("/folders/" + inner_ + "/contents").get_child("folder"), "files",
                     innerFile_);
  ASSERT_TRUE(other);
  // The mark belongs to the one file it was set on: a file in the public folder has no capability.
  EXPECT_FALSE(other->get_child_optional("capabilities.capability"));

  const Tree changes = ann_->GetXml("/a2/workspace/changes", "fromRevision=" + from)
                           .get_child("workspaceResponse.workspace");
  const auto top = Child(changes, "folders", shared_);
  ASSERT_TRUE(top);
  EXPECT_EQ(Child(*top, "folders", inner_)->get<std::string>("type"), "public");
  // Neither step uploaded new content, but both must still show in the change list, nested under
  // Shared.
  EXPECT_EQ(Child(*top, "files", topFile_)->get<std::string>("capabilities.capability", ""),
            "esign");
}

TEST_F(SharedFoldersTest, AcceptingRefusesAClashAndUnknownInvitations) {
  NewFolder(*bob_, "0", "shared");  // same name, other letter case
  ann_->SendXml("POST", "/folders/" + shared_ + "/participants",
                "email=bob%40example.com&permission=write&message=");
  // Names are compared without regard to case, so Bob's "shared" blocks "Shared" at the top of his
  // tree. The direct call reports the refusal as an exception, where a client would get an HTTP
  // answer.
  EXPECT_THROW(server_->AcceptShare(kBob, shared_), ZEVRef::ApiError);
  // Inner lies inside the folder Bob was invited to, but an invitation counts only for the folder
  // it names.
  EXPECT_THROW(server_->AcceptShare(kBob, inner_), ZEVRef::ApiError);  // not invited to it
  EXPECT_FALSE(Child(bob_->GetXml("/workspace").get_child("workspace"), "folders", shared_));
}

}  // namespace
