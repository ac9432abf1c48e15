// ctest-label: component
// The workspace API against the in-process reference server: snapshots, change lists and the
// changes of folders and files, read back exactly as the test made them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CallFrameworkFixture.h"
#include "TestClient.h"
#include "TestUploads.h"
#include "WorkspaceTestSession.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "serverapi/WorkspaceServerAPI.h"
#include "support/LogLines.h"
#include "support/WideText.h"

namespace ZEVTest {
namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::WorkspaceFolderChanges;
using ZEV::WorkspaceServerAPI;

// Builds a real tree on an in-process server, partly through the API under test and partly through
// a second client, then reads it back and compares ids, names, revisions and the figures kept by
// the session. api_ works through the fixture's session, while client_ signs in by itself as kUser
// and uploads the files. A folder is made before a file goes into it, since the upload needs the
// id that CreateFolder returns. The session's count of updates shows whether an answer passed its
// figures on.
class WorkspaceServerAPITest : public CallFrameworkFixture {
 protected:
  void SetUp() override {
    // The base must run first: session_ and server_ come from it, and the objects made below are
    // built on them.
    CallFrameworkFixture::SetUp();
    // The root record is named after the workspace folder, which must exist.
    const auto config = ZEV::IConfiguration::RawFactory();
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec()));
    std::filesystem::create_directories(ZEV::WideToUTF8(config->GetWorkspaceAdminFolderspec()));
    workspace_.reset(new WorkspaceTestSession(session_));
    api_.reset(new WorkspaceServerAPI(workspace_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    // An empty result from SignIn ends the test here and not at some later upload with a less
    // clear message.
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
  }

  // Asked of the server at each call, so a revision meant as a starting point has to be stored
  // before further changes are made.
  std::wstring ServerRevision() const { return std::to_wstring(server_->WorkspaceRevision(kUser)); }

  // A file uploaded by another client; returns its ID.
  std::wstring Upload(const std::wstring& folderId, const std::string& name,
                      const std::string& bytes) {
    const ZEVRefTest::Tree file =
        ZEVRefTest::UploadNewFile(*client_, ZEV::WideToUTF8(folderId), name, bytes);
    // A missing id attribute gives an empty string and no exception, so it would surface in the id
    // comparisons of the test.
    return W(file.get<std::string>("<xmlattr>.id", ""));
  }

  // Only the id is set, which is enough for the calls made with such a record here; the id 0 names
  // the root.
  static FolderInformation Folder(const std::wstring& id) {
    FolderInformation folder;
    folder.SetFolderID(id);
    return folder;
  }
  static FileInformation File(const std::wstring& id) {
    FileInformation file;
    file.SetFileID(id);
    return file;
  }

  // The tests compare the whole list, which also proves that nothing else came back.
  static std::vector<std::wstring> Names(const std::vector<FileInformation>& files) {
    std::vector<std::wstring> names;
    for (const FileInformation& file : files) {
      names.push_back(file.GetFileName());
    }
    return names;
  }
  static std::vector<std::wstring> Names(const std::vector<FolderInformation>& folders) {
    std::vector<std::wstring> names;
    for (const FolderInformation& folder : folders) {
      names.push_back(folder.GetFolderName());
    }
    return names;
  }

  boost::shared_ptr<WorkspaceTestSession> workspace_;
  std::unique_ptr<WorkspaceServerAPI> api_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
};

TEST_F(WorkspaceServerAPITest, SnapshotReadsBackTheCreatedTree) {
  const FolderInformation root = Folder(L"0");
  const FolderInformation docs = api_->CreateFolder(root, L"Docs");
  const FolderInformation inner = api_->CreateFolder(docs, L"Inner");
  const std::wstring topId = Upload(L"0", "top.txt", "top bytes");
  const std::wstring noteId = Upload(docs.GetFolderID(), "note.md", "hello");

  const auto contents = api_->GetWorkspaceContents();
  EXPECT_EQ(contents->Folder.GetFolderID(), L"0");
  // Nothing changes on the server after the snapshot, so its current revision is still the one the
  // answer carried.
  EXPECT_EQ(contents->Folder.GetFolderVersionID(), ServerRevision());
  EXPECT_EQ(contents->Folder.GetFolderName(),
            ZEVFS::GetFileName(ZEV::IConfiguration::RawFactory()->GetWorkspaceUserFolderspec()));
  EXPECT_EQ(contents->Folder.GetParentFolderID(), L"");
  // Fatal, since the next line binds a reference to element 0. One file is right although two were
  // uploaded: the snapshot lists direct children only, so note.md and the folder Inner appear when
  // Docs itself is read.
  ASSERT_EQ(contents->ChildFiles.size(), 1u);
  const FileInformation& top = contents->ChildFiles[0];
  EXPECT_EQ(top.GetFileID(), topId);
  EXPECT_EQ(top.GetFileName(), L"top.txt");
  EXPECT_EQ(top.GetFolderID(), L"0");
  EXPECT_EQ(top.GetFileSize(), 9u);
  EXPECT_EQ(top.GetContentVersion(), L"1");
  EXPECT_EQ(top.GetExtendedProperty(ZEV::MD5HASH_PROPERTY), W(ZEVRefTest::Md5Of("top bytes")));
  EXPECT_EQ(top.GetFileUnivID(), L"U-top.txt");
  // The uploading client's dates win over the server's.
  EXPECT_EQ(top.GetCreationTime(), 1700000000u);
  EXPECT_EQ(top.GetLastModified(), 1700000001u);
  EXPECT_EQ(top.GetExtendedProperty(ZEV::ESIGN_PROPERTY), L"0");
  ASSERT_EQ(Names(contents->ChildFolders), std::vector<std::wstring>{L"Docs"});
  EXPECT_EQ(contents->ChildFolders[0].GetFolderID(), docs.GetFolderID());
  EXPECT_FALSE(contents->ChildFolders[0].IsReadOnly());

  const ZEV::WorkspaceInformation info = workspace_->Info();
  // The one update comes from the snapshot; the two CreateFolder calls before it reported nothing
  // to the session.
  EXPECT_EQ(workspace_->Updates(), 1);
  EXPECT_EQ(info.GetRevision(), ServerRevision());
  EXPECT_FALSE(info.GetWorkspaceID().empty());
  EXPECT_EQ(info.GetSyncInterval(), 120000u);
  // Nine bytes of top.txt plus five of note.md, kept as text.
  EXPECT_EQ(info.GetCurrentUsage(), L"14");

  const auto folder = api_->GetFolderContents(docs);
  EXPECT_EQ(folder->Folder.GetFolderID(), docs.GetFolderID());
  EXPECT_EQ(folder->Folder.GetFolderName(), L"Docs");
  EXPECT_EQ(folder->Folder.GetParentFolderID(), L"0");
  ASSERT_EQ(Names(folder->ChildFiles), std::vector<std::wstring>{L"note.md"});
  EXPECT_EQ(folder->ChildFiles[0].GetFileID(), noteId);
  EXPECT_EQ(folder->ChildFiles[0].GetFolderID(), docs.GetFolderID());
  ASSERT_EQ(Names(folder->ChildFolders), std::vector<std::wstring>{L"Inner"});
  EXPECT_EQ(folder->ChildFolders[0].GetFolderID(), inner.GetFolderID());
  EXPECT_EQ(folder->ChildFolders[0].GetParentFolderID(), docs.GetFolderID());

  // The root given as a folder reads the workspace listing.
  EXPECT_EQ(Names(api_->GetFolderContents(root)->ChildFolders), std::vector<std::wstring>{L"Docs"});
}

TEST_F(WorkspaceServerAPITest, ChangeListNestsChangesUnderAncestorsWithDeletions) {
  const FolderInformation root = Folder(L"0");
  const FolderInformation a = api_->CreateFolder(root, L"A");
  const FolderInformation gone = api_->CreateFolder(root, L"Gone");
  const FolderInformation goneChild = api_->CreateFolder(gone, L"GoneChild");
  const std::wstring oldFile = Upload(L"0", "old.txt", "old");
  // The starting point, taken after four changes. Of those, A comes back only as the way down to
  // B, and Gone, GoneChild and old.txt come back only as deletions.
  const std::wstring from = ServerRevision();

  const FolderInformation b = api_->CreateFolder(a, L"B");
  const FolderInformation c = api_->CreateFolder(b, L"C");
  const std::wstring deep = Upload(c.GetFolderID(), "deep.bin", "deep content");
  // GoneChild is not deleted by a call of its own, yet the change list below must mark it as
  // deleted along with its parent.
  api_->DeleteFolder(gone);
  api_->DeleteServerFile(File(oldFile));

  const auto changes = api_->GetWorkspaceChangesSinceVersion(from);
  EXPECT_EQ(changes->Folder.GetFolderID(), L"0");
  EXPECT_EQ(changes->Folder.GetFolderVersionID(), ServerRevision());
  EXPECT_FALSE(changes->Deleted);
  EXPECT_TRUE(changes->ChangedFiles.empty());
  ASSERT_EQ(changes->DeletedFiles.size(), 1u);
  EXPECT_EQ(changes->DeletedFiles[0].GetFileID(), oldFile);
  // The session moves to the same revision as the root record, so the two agree on where the next
  // change list starts.
  EXPECT_EQ(workspace_->Info().GetRevision(), ServerRevision());

  ASSERT_EQ(changes->ChildChanges.size(), 2u);
  // The order of siblings is left open, so A and Gone are looked up by name. A miss gives an empty
  // pointer, which ASSERT_TRUE stops before it is used.
  const auto byName = [&](const std::vector<boost::shared_ptr<WorkspaceFolderChanges>>& entries,
                          const std::wstring& name) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
      return entry->Folder.GetFolderName() == name;
    });
    return found == entries.end() ? boost::shared_ptr<WorkspaceFolderChanges>() : *found;
  };
  // The unchanged ancestor A carries B, which carries C with the new file.
  const auto entryA = byName(changes->ChildChanges, L"A");
  ASSERT_TRUE(entryA);
  EXPECT_FALSE(entryA->Deleted);
  EXPECT_EQ(entryA->Folder.GetFolderID(), a.GetFolderID());
  ASSERT_EQ(entryA->ChildChanges.size(), 1u);
  const auto entryB = entryA->ChildChanges[0];
  EXPECT_EQ(entryB->Folder.GetFolderID(), b.GetFolderID());
  ASSERT_EQ(entryB->ChildChanges.size(), 1u);
  const auto entryC = entryB->ChildChanges[0];
  EXPECT_EQ(entryC->Folder.GetFolderID(), c.GetFolderID());
  EXPECT_TRUE(entryC->ChildChanges.empty());
  ASSERT_EQ(Names(entryC->ChangedFiles), std::vector<std::wstring>{L"deep.bin"});
  EXPECT_EQ(entryC->ChangedFiles[0].GetFileID(), deep);
  // The text deep content is 12 bytes long.
  EXPECT_EQ(entryC->ChangedFiles[0].GetFileSize(), 12u);
  EXPECT_TRUE(entryC->DeletedFiles.empty());

  // The deleted folder still carries what was inside it, deleted too.
  const auto entryGone = byName(changes->ChildChanges, L"Gone");
  ASSERT_TRUE(entryGone);
  EXPECT_TRUE(entryGone->Deleted);
  ASSERT_EQ(entryGone->ChildChanges.size(), 1u);
  EXPECT_TRUE(entryGone->ChildChanges[0]->Deleted);
  EXPECT_EQ(entryGone->ChildChanges[0]->Folder.GetFolderID(), goneChild.GetFolderID());
}

TEST_F(WorkspaceServerAPITest, NotModifiedReadsAsNoChange) {
  api_->CreateFolder(Folder(L"0"), L"Once");
  const std::wstring current = ServerRevision();
  // With nothing newer on the server, the call still returns a record: the root, with the revision
  // asked for and empty lists, and neither a null pointer nor an exception.
  const auto changes = api_->GetWorkspaceChangesSinceVersion(current);
  EXPECT_EQ(changes->Folder.GetFolderID(), L"0");
  EXPECT_EQ(changes->Folder.GetFolderVersionID(), current);
  EXPECT_FALSE(changes->Deleted);
  EXPECT_TRUE(changes->ChildChanges.empty());
  EXPECT_TRUE(changes->ChangedFiles.empty());
  EXPECT_TRUE(changes->DeletedFiles.empty());
  EXPECT_EQ(workspace_->Updates(), 0);

  // A revision the server does not know is its refusal, passed on for the snapshot fallback.
  LogLines log;
  // A try block and not EXPECT_THROW, because the status inside the exception is checked too;
  // ADD_FAILURE covers the case that nothing is thrown.
  try {
    api_->GetWorkspaceChangesSinceVersion(L"999999");
    ADD_FAILURE() << "an unknown revision was accepted";
  } catch (const ZEV::ServerException& e) {
    EXPECT_EQ(e.GetHTTPResponse(), 500u);
  }
  // No line carries the method's name: the refusal is left to the caller and not logged here as an
  // error.
  EXPECT_TRUE(log.Containing("GetWorkspaceChangesSinceVersion: ").empty());
  EXPECT_EQ(workspace_->Updates(), 0);
}

TEST_F(WorkspaceServerAPITest, FolderChangesRoundTrip) {
  const FolderInformation root = Folder(L"0");
  const FolderInformation first = api_->CreateFolder(root, L"First");
  const FolderInformation second = api_->CreateFolder(root, L"Second");
  EXPECT_FALSE(first.GetFolderID().empty());
  EXPECT_NE(first.GetFolderID(), second.GetFolderID());
  EXPECT_EQ(first.GetFolderName(), L"First");
  EXPECT_EQ(first.GetParentFolderID(), L"0");
  EXPECT_FALSE(first.GetFolderVersionID().empty());

  // The é has to travel as UTF-8 in the request and come back from the answer as the same single
  // character.
  const FolderInformation renamed = api_->RenameFolder(first, L"Renamed é");
  EXPECT_EQ(renamed.GetFolderID(), first.GetFolderID());
  EXPECT_EQ(renamed.GetFolderName(), L"Renamed é");

  const FolderInformation moved = api_->MoveFolder(renamed, second);
  // Renaming and moving keep the folder's id, so a record taken earlier, such as first, still
  // names the same folder.
  EXPECT_EQ(moved.GetFolderID(), first.GetFolderID());
  EXPECT_EQ(moved.GetParentFolderID(), second.GetFolderID());

  // The two listings prove the move together: the folder has left the root and is inside Second,
  // so it was neither lost nor doubled.
  EXPECT_EQ(Names(api_->GetWorkspaceContents()->ChildFolders),
            std::vector<std::wstring>{L"Second"});
  EXPECT_EQ(Names(api_->GetFolderContents(second)->ChildFolders),
            std::vector<std::wstring>{L"Renamed é"});

  // Second holds the moved folder by now, so this deletes a folder that is not empty.
  api_->DeleteFolder(second);
  EXPECT_TRUE(api_->GetWorkspaceContents()->ChildFolders.empty());
  // The server's refusals reach the caller as the status mapping made them.
  EXPECT_THROW(api_->GetFolderContents(second), ZEV::ServerException);
  api_->CreateFolder(root, L"Taken");
  try {
    // The two names differ only in case, so the server must compare names without regard to case
    // to answer with 409.
    api_->CreateFolder(root, L"taken");
    ADD_FAILURE() << "a name clash was accepted";
  } catch (const ZEV::ServerException& e) {
    EXPECT_EQ(e.GetHTTPResponse(), 409u);
  }
}

TEST_F(WorkspaceServerAPITest, FileChangesRoundTrip) {
  const FolderInformation target = api_->CreateFolder(Folder(L"0"), L"Target");
  const std::wstring id = Upload(L"0", "draft.txt", "draft");

  const FileInformation renamed = api_->RenameServerFile(File(id), L"final.txt");
  EXPECT_EQ(renamed.GetFileID(), id);
  EXPECT_EQ(renamed.GetFileName(), L"final.txt");
  // A rename leaves the content version at 1, since the bytes are unchanged; the size stays at the
  // 5 bytes of draft.
  EXPECT_EQ(renamed.GetContentVersion(), L"1");
  EXPECT_EQ(renamed.GetFileSize(), 5u);

  // The move takes the record that the rename returned, and the delete below takes the one from
  // the move, so each returned record must be good enough to drive the next call.
  const FileInformation moved = api_->MoveServerFile(renamed, target);
  EXPECT_EQ(moved.GetFileID(), id);
  EXPECT_EQ(moved.GetFolderID(), target.GetFolderID());
  EXPECT_EQ(moved.GetFileName(), L"final.txt");

  EXPECT_TRUE(api_->GetWorkspaceContents()->ChildFiles.empty());
  EXPECT_EQ(Names(api_->GetFolderContents(target)->ChildFiles),
            std::vector<std::wstring>{L"final.txt"});

  api_->DeleteServerFile(moved);
  // The folder itself must still be readable and merely empty, as deleting a file does not touch
  // its parent.
  EXPECT_TRUE(api_->GetFolderContents(target)->ChildFiles.empty());
}

}  // namespace
}  // namespace ZEVTest
