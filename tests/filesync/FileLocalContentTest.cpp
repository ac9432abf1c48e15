// ctest-label: component
// The local-content handlers with the real local hierarchy, sync.db and
// server mirror against the in-process reference server. Read-only and
// local-content folders are marked in the walk's folder records: the
// reference server makes neither.

#include <gtest/gtest.h>

#include "filesync/ServerFoldersFixture.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using Folder = ZEVTest::ServerFoldersFixture::Folder;
using Events = std::vector<std::string>;

// Adds helpers for folders and files that are local content to the server fixture. Tests either
// call a handler directly or walk a small tree, then compare four places that must agree: the
// disk, the local hierarchy, the pair in sync.db and the server.
class FileLocalContentTest : public ZEVTest::ServerFoldersFixture {
 protected:
  // Writes the flag into both the Current and the Last state, so the folder counts as local
  // content all along and not as one that has just changed. The caller's Folder is changed too, so
  // later uses of folder.local carry the flag.
  static void MarkLocalContent(Folder& folder) {
    folder.local.SetLocalContent(true);
    folder.record->LocalCheckpoint.SetCurrentFolder(&folder.local);
    folder.record->LocalCheckpoint.SetLastFolder(&folder.local);
  }
  // Updates the mirror before reading it, so the answer includes what the walk or another client
  // has changed on the server since.
  std::vector<FileInformation> ServerFilesIn(const Folder& folder) {
    remote_->Update(nullptr, true);
    std::vector<FileInformation> files;
    remote_->GetFiles(folder.remote, files);
    return files;
  }
  // The record is shared and not copied, so after the walk the test can look at folder.record for
  // files that were added.
  FolderPtr RootWith(const Folder& folder) {
    const auto root = RootRecord();
    root->Subfolders = {folder.record};
    return root;
  }
  // A file of `dir` made local content by the handler; answers its record.
  FilePtr LocalContentFile(const Folder& folder, const std::string& dir, const std::string& name) {
    // Calls the handler directly with root and folder on the path. On return the file bears its
    // new name on disk, "x.txt" becoming "x (Local Content 1).txt", and the record has both Last
    // states, which callers dereference. Events are cleared so that a test sees just those of its
    // own walk.
    WriteLocal(dir + "/" + name, "kept here");
    const FileInformation local = ScanLocal(dir + "/" + name);
    const auto file = Record(nullptr, &local, nullptr, nullptr);
    ZEV::FolderPath path{RootRecord(), folder.record};
    EXPECT_TRUE(delegate_->SetFileLocalContent(path, file));
    listener_->events.clear();
    return file;
  }
  // A missing row is reported as a failure, but the function still returns, then with the folder
  // ID of an unfilled state.
  std::wstring StoredFolderOf(const std::wstring& id) {
    FileInformation stored;
    EXPECT_TRUE(database_->GetFileInformation(id, stored)) << N(id);
    return stored.GetFolderID();
  }
};

// A new file that a read-only folder cannot take stays on disk under a name
// of its own, paired with a fresh ID only this side knows; a server file
// behind it arrives under the original name in the same walk.
TEST_F(FileLocalContentTest, ANewFileInAReadOnlyFolderBecomesLocalContent) {
  struct Row {
    const char* name;
    bool serverFileBehind;
    Events events;
  };
  const Row rows[] = {
      {"nothing on the server", false, {"BeforeSetLocalContentFile", "AfterSetLocalContentFile"}},
      {"a server file of the same name",
       true,
       {"BeforeSetLocalContentFile", "AfterSetLocalContentFile", "BeforeDownloadFile(1)",
        "AfterDownloadFile(1)"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    // Each row works in a folder of its own, RO1 and RO2, because the disk, sync.db and the server
    // keep what the first row left.
    const std::string dir = "RO" + std::to_string(++n);
    Folder folder = MakeFolder(dir);
    MarkReadOnly(folder);
    FileInformation remote;
    if (r.serverFileBehind) {
      // The other client's upload is moved into the folder on the server, so that both sides hold
      // a report.txt there which sync.db has not yet paired.
      remote = remote_->Move(ServerFile(UploadByOtherClient("report.txt", "the server's")),
                             folder.remote);
    }
    WriteLocal(dir + "/report.txt", "mine");
    const FileInformation local = ScanLocal(dir + "/report.txt");
    const auto file = Record(nullptr, &local, nullptr, r.serverFileBehind ? &remote : nullptr);
    folder.record->Files.push_back(file);

    EXPECT_TRUE(Walk(RootWith(folder)));
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ("mine", ReadLocal(dir + "/report (Local Content 1).txt"));
    EXPECT_TRUE(local_->GetFileInformationByID(local.GetFileID()).IsLocalContent());
    const FileInformation* paired = file->Remote.GetLastFile();
    ASSERT_NE(nullptr, paired);
    // The new ID belongs to no server file, yet the paired state names the server's folder ID, and
    // sync.db must find it from the local file's ID.
    EXPECT_EQ(36u, paired->GetFileID().size());
    EXPECT_EQ(folder.remote.GetFolderID(), paired->GetFolderID());
    EXPECT_EQ(paired->GetFileID(), CorrelatedWith(local.GetFileID()));
    EXPECT_EQ(0u, file->SyncActions);
    const std::vector<FileInformation> onServer = ServerFilesIn(folder);
    if (r.serverFileBehind) {
      EXPECT_EQ("the server's", ReadLocal(dir + "/report.txt"));
      ASSERT_EQ(1u, onServer.size());
      EXPECT_EQ(remote.GetFileID(), onServer[0].GetFileID());
      EXPECT_EQ(remote.GetContentVersion(), onServer[0].GetContentVersion());
      // The original record stays with the local-content file, so the server file needs a second
      // record, added during the walk and downloaded in it. The unchanged content version above
      // shows that the local text was not uploaded over it.
      EXPECT_EQ(2u, folder.record->Files.size());
    } else {
      EXPECT_FALSE(LocalExists(dir + "/report.txt"));
      EXPECT_TRUE(onServer.empty());
      EXPECT_EQ(1u, folder.record->Files.size());
    }
  }
}

// Every local-content file gets an ID of its own.
TEST_F(FileLocalContentTest, TwoLocalContentFilesNeverShareAnID) {
  Folder folder = MakeFolder("Twice");
  MarkReadOnly(folder);
  const FilePtr first = LocalContentFile(folder, "Twice", "one.txt");
  const FilePtr second = LocalContentFile(folder, "Twice", "two.txt");
  EXPECT_NE(first->Remote.GetLastFile()->GetFileID(), second->Remote.GetLastFile()->GetFileID());
}

// A local move between local-content folders changes only the stored
// FolderID and the local Last, whichever folder the walk meets first; the
// server is not called.
TEST_F(FileLocalContentTest, AMoveBetweenLocalContentFoldersOnlyUpdatesThePair) {
  // Both folders meet the same record, and just one of them may act on it, so the result must not
  // depend on which comes first. The second turn uses other folder names because the first turn's
  // files are still there.
  for (const bool destinationFirst : {false, true}) {
    SCOPED_TRACE(destinationFirst ? "destination first" : "source first");
    const std::string a = destinationFirst ? "LA2" : "LA1";
    const std::string b = destinationFirst ? "LB2" : "LB1";
    Folder from = MakeFolder(a);
    Folder to = MakeFolder(b);
    MarkLocalContent(from);
    MarkLocalContent(to);
    const FilePtr made = LocalContentFile(from, a, "x.txt");
    const FileInformation localLast = *made->Local.GetLastFile();
    const FileInformation remoteLast = *made->Remote.GetLastFile();
    Rename(a + "/x (Local Content 1).txt", b + "/x (Local Content 1).txt");
    const FileInformation moved = ScanLocal(b + "/x (Local Content 1).txt");
    // The rename has to keep the local file ID. With a new ID the record below would describe a
    // different file and not a move, so the test stops here.
    ASSERT_EQ(localLast.GetFileID(), moved.GetFileID());
    // The local side goes from the old folder to the new one, while the generated remote state is
    // given unchanged as Last and Current, since no server file stands behind it.
    const auto file = Record(&localLast, &moved, &remoteLast, &remoteLast);
    const auto serverBefore = ServerContents();

    EXPECT_TRUE(Walk(destinationFirst ? Tree(file, to, from) : Tree(file, from, to)));
    EXPECT_EQ(Events{}, listener_->FileEvents());
    // Both halves of the pair must name the new folder, each by its own side's ID, and the pair
    // itself must survive. Updating one half alone would make the file look moved again.
    EXPECT_EQ(to.remote.GetFolderID(), StoredFolderOf(remoteLast.GetFileID()));
    EXPECT_EQ(to.local.GetFolderID(), StoredFolderOf(localLast.GetFileID()));
    EXPECT_EQ(remoteLast.GetFileID(), CorrelatedWith(localLast.GetFileID()));
    EXPECT_EQ("kept here", ReadLocal(b + "/x (Local Content 1).txt"));
    EXPECT_TRUE(ServerFilesIn(from).empty());
    EXPECT_TRUE(ServerFilesIn(to).empty());
    EXPECT_EQ(serverBefore, ServerContents());
  }
}

// A local-content file whose folder may be synchronised again is forgotten,
// and the next walk uploads it under its local-content name.
TEST_F(FileLocalContentTest, AFileThatMayBeSynchronisedAgainIsUploadedByTheNextWalk) {
  Folder folder = MakeFolder("Freed");
  Folder marked = folder;
  // Copying a Folder shares its record, so the copy needs a record of its own before it is marked.
  // The file is then made local content under the marked folder, while folder stays unmarked and
  // plays the one that may be synchronised again.
  marked.record = FolderRecord(folder.local, folder.remote);
  MarkLocalContent(marked);
  const FilePtr made = LocalContentFile(marked, "Freed", "y.txt");
  const FileInformation local = *made->Local.GetLastFile();
  const FileInformation remote = *made->Remote.GetLastFile();
  const auto file = Record(&local, &local, &remote, &remote);
  folder.record->Files.push_back(file);

  // The first walk just forgets the file: the pair, the local hierarchy's entry and the record's
  // states are gone, and the server is still empty.
  EXPECT_TRUE(Walk(RootWith(folder)));
  EXPECT_TRUE(file->IsClear());
  EXPECT_EQ(0u, file->SyncActions);
  EXPECT_EQ(L"", CorrelatedWith(local.GetFileID()));
  EXPECT_EQ(L"", CorrelatedWith(remote.GetFileID()));
  EXPECT_ANY_THROW(local_->GetFileInformationByID(local.GetFileID()));
  EXPECT_TRUE(ServerFilesIn(folder).empty());

  // A new scan finds the file on disk without the local-content flag. With no Last state on its
  // record it counts as new, which is why the second walk uploads it.
  const FileInformation scanned = ScanLocal("Freed/y (Local Content 1).txt");
  EXPECT_FALSE(scanned.IsLocalContent());
  const auto next = Record(nullptr, &scanned, nullptr, nullptr);
  folder.record->Files = {next};
  EXPECT_TRUE(Walk(RootWith(folder)));
  const std::vector<FileInformation> onServer = ServerFilesIn(folder);
  ASSERT_EQ(1u, onServer.size());
  EXPECT_EQ(L"y (Local Content 1).txt", onServer[0].GetFileName());
  EXPECT_EQ(onServer[0].GetFileID(), CorrelatedWith(scanned.GetFileID()));
}

// Missing inputs, an armed fault and an abort: nothing on disk, in sync.db
// or on the server changes.
TEST_F(FileLocalContentTest, AFailureChangesNothing) {
  Folder folder = MakeFolder("Fail");
  MarkReadOnly(folder);
  WriteLocal("Fail/f.txt", "f");
  const FileInformation local = ScanLocal("Fail/f.txt");
  const auto noRemoteLast = FolderRecord(folder.local, folder.remote);
  // The handlers need the server folder's Last state for the remote half of the pair. Without it
  // they must answer false before reporting any event, as the empty event lists demand.
  noRemoteLast->RemoteCheckpoint.SetLastFolder(nullptr);
  struct Row {
    const char* name;
    bool armed;
    bool aborted;
    FolderPtr folder;
    bool moveHandler;
    Events events;
  };
  const Row rows[] = {
      {"armed fault",
       true,
       false,
       folder.record,
       false,
       {"BeforeSetLocalContentFile", "SetLocalContentFileError(1):LocalFileIOException"}},
      {"aborted",
       false,
       true,
       folder.record,
       false,
       {"SetLocalContentFileError(1):OperationAbortedException"}},
      {"folder without remote Last", false, false, noRemoteLast, false, {}},
      {"move without remote Last folder", false, false, noRemoteLast, true, {}},
      {"move of a file without remote Last", false, false, folder.record, true, {}},
  };
  // Taken once, after the setup. All rows share the same file, which works because each row must
  // leave everything as it was; a change made by one would show in the rows after it too.
  const auto rowsBefore = SyncRows();
  const auto namesBefore = LocalNames();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const auto file = Record(nullptr, &local, nullptr, nullptr);
    if (r.armed) {
      ArmFault(ZEV::GEN_SETLOCALCONTENTFILE, 4, W("f.txt"));
    }
    abort_->SetAborted(r.aborted);
    ZEV::FolderPath path{RootRecord(), r.folder};
    // An abort has to leave the handler as an exception so that the walk ends, while the other
    // failures answer false and cost one file. Its row expects no Before event, so the abort is
    // noticed ahead of it; the armed fault strikes after it.
    if (r.aborted) {
      EXPECT_THROW(delegate_->SetFileLocalContent(path, file), ZEV::OperationAbortedException);
    } else {
      EXPECT_FALSE(r.moveHandler ? delegate_->MoveLocalContent(path, file)
                                 : delegate_->SetFileLocalContent(path, file));
    }
    // The abort flag and the fault are shared by all rows, so both are taken back before the
    // checks and the next row.
    abort_->SetAborted(false);
    DisarmFault();
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ(rowsBefore, SyncRows());
    EXPECT_EQ(namesBefore, LocalNames());
    EXPECT_EQ("f", ReadLocal("Fail/f.txt"));
    EXPECT_FALSE(local_->GetFileInformationByID(local.GetFileID()).IsLocalContent());
    EXPECT_TRUE(ServerFilesIn(folder).empty());
  }
}

}  // namespace
