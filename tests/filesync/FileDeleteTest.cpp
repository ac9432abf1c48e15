// ctest-label: component
// The delete, removal and capabilities handlers with the real local
// hierarchy, sync.db and server mirror against the in-process reference
// server.

#include <gtest/gtest.h>

#include "filesync/ServerPairFixture.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using ZEVRef::FaultInjector;
using Events = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;
using Handler = bool (ZEV::FileSynchronizationDelegate::*)(
    ZEV::FolderPath&, ZEV::FileSynchronizationDelegate::FilePtr);
using D = ZEV::FileSynchronizationDelegate;

class FileDeleteTest : public ZEVTest::ServerPairFixture {
 protected:
  void DeleteByOtherClient(const FileInformation& serverFile) {
    auto answer = client_->Send("DELETE", "/files/" + N(serverFile.GetFileID()));
    ASSERT_TRUE(answer && answer->status == 200);
  }
  // Whether sync.db holds a row that names the file ID.
  bool HasRow(const std::wstring& id) {
    for (const std::string& row : SyncRows()) {
      if (row.find(N(id)) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // The server file with capability bit 0 set in the mirror, as the server
  // reports an "esign" capability.
  FileInformation PlantCapability(const FileInformation& serverFile) {
    FileInformation planted = serverFile;
    planted.SetCapabilities(1);
    ZEV::SQLiteFileServerDatabase(serverDB_).UpdateFile(planted);
    const FileInformation read = ServerFile(serverFile.GetFileID());
    EXPECT_EQ(1u, read.GetCapabilities());
    return read;
  }
};

// A deletion on one side reaches the other in one walk, and sync.db forgets
// the pair; a local deletion wins over a server rename.
TEST_F(FileDeleteTest, ADeletionOnOneSideReachesTheOther) {
  struct Row {
    const char* name;
    bool onServer;
    bool serverRenamed;
    Events events;
  };
  const Row rows[] = {
      {"deleted on the server", true, false, {"BeforeDeleteFile(1)", "AfterDeleteFile(1)"}},
      {"deleted on disk", false, false, {"BeforeDeleteFile(0)", "AfterDeleteFile(0)"}},
      {"deleted on disk, renamed on the server",
       false,
       true,
       {"BeforeDeleteFile(0)", "AfterDeleteFile(0)"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string name = "d" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair(name, "bytes of " + name);
    FilePtr file;
    if (r.onServer) {
      DeleteByOtherClient(pair.remote);
      file = Record(&pair.local, &pair.local, &pair.remote, nullptr);
    } else {
      RemoveLocal(name);
      FileInformation remote = pair.remote;
      if (r.serverRenamed) {
        remote = remote_->Rename(pair.remote, L"renamed-" + W(name));
      }
      file = Record(&pair.local, nullptr, &pair.remote, &remote);
    }
    const auto root = RootRecord();
    root->Files.push_back(file);

    EXPECT_TRUE(Walk(root));
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ(0u, LocalContents().count(name));
    const Contents server = ServerContents();
    EXPECT_EQ(0u, server.count(name));
    EXPECT_EQ(0u, server.count("renamed-" + name));
    EXPECT_FALSE(HasRow(pair.local.GetFileID()));
    EXPECT_FALSE(HasRow(pair.remote.GetFileID()));
    EXPECT_TRUE(file->IsClear());
    EXPECT_EQ(0u, file->SyncActions);
  }
}

// A file edited after the scan is not deleted for a server deletion: the
// edit, the rows and the record stay, and the next walk uploads the edit.
TEST_F(FileDeleteTest, AFileEditedAfterTheScanSurvivesAServerDeletion) {
  const Pair pair = SynchronizedPair("e.txt", "synchronised bytes");
  DeleteByOtherClient(pair.remote);
  WriteLocal("e.txt", "edited after the scan");
  const std::vector<std::string> rows = SyncRows();
  const auto root = RootRecord();
  const auto file = Record(&pair.local, &pair.local, &pair.remote, nullptr);
  root->Files.push_back(file);

  EXPECT_FALSE(Walk(root));
  EXPECT_EQ("edited after the scan", ReadLocal("e.txt"));
  EXPECT_EQ(rows, SyncRows());
  EXPECT_EQ(pair.local.GetFileID(), file->Local.GetCurrentFile()->GetFileID());
  EXPECT_NE(0u, file->SyncActions & ZEV::FSA_DeleteLocalFile);
  EXPECT_EQ((Events{"BeforeDeleteFile(1)", "DeleteFileError(1):LocalFileConflictException"}),
            listener_->FileEvents());

  // The next walk, with the edit found by the scan.
  listener_->events.clear();
  const FileInformation edited = ScanLocal("e.txt");
  const auto next = RootRecord();
  next->Files.push_back(Record(&pair.local, &edited, &pair.remote, nullptr));
  EXPECT_TRUE(Walk(next));
  EXPECT_EQ("edited after the scan", ServerContents()["e.txt"]);
  EXPECT_EQ("edited after the scan", ReadLocal("e.txt"));
}

// In a folder off the disk (not selected), a server deletion only makes the
// local view forget the file.
TEST_F(FileDeleteTest, InAFolderNotSelectedTheDiskFileStays) {
  const Pair pair = SynchronizedPair("s.txt", "kept bytes");
  DeleteByOtherClient(pair.remote);
  const auto root = RootRecordWithSelection(false, false);
  const auto file = Record(&pair.local, &pair.local, &pair.remote, nullptr);
  ZEV::FolderPath path{root};

  EXPECT_TRUE(delegate_->DeleteLocalFile(path, file));
  EXPECT_EQ("kept bytes", ReadLocal("s.txt"));
  EXPECT_FALSE(HasRow(pair.local.GetFileID()));
  EXPECT_FALSE(HasRow(pair.remote.GetFileID()));
  EXPECT_ANY_THROW(local_->GetFileInformationByID(pair.local.GetFileID()));
  EXPECT_TRUE(file->IsClear());
  EXPECT_EQ((Events{"BeforeDeleteFile(1)", "AfterDeleteFile(1)"}), listener_->FileEvents());
}

// A folder that still stands on the disk, whether its deselect waits for the
// end of the pass or it was chosen again while its removal was held back: a
// server deletion removes the disk file as in any synchronised folder, else
// the file stays behind when the folder's removal does not come, and goes up
// again as new. A file edited since the scan is still refused and kept.
TEST_F(FileDeleteTest, InAFolderStillOnTheDiskTheDiskFileGoes) {
  struct Row {
    const char* name;
    bool selected;
    bool toggle;
    bool editedAfterScan;
  };
  int n = 0;
  for (const Row& r : {Row{"chosen again", false, true, false},
                       Row{"about to be deselected", true, true, false},
                       Row{"about to be deselected, edited after the scan", true, true, true}}) {
    SCOPED_TRACE(r.name);
    const std::string name = "c" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair(name, "deleted on the server");
    DeleteByOtherClient(pair.remote);
    if (r.editedAfterScan) {
      WriteLocal(name, "edited after the scan");
    }
    const auto root = RootRecordWithSelection(r.selected, r.toggle);
    const auto file = Record(&pair.local, &pair.local, &pair.remote, nullptr);
    ZEV::FolderPath path{root};

    EXPECT_NE(r.editedAfterScan, delegate_->DeleteLocalFile(path, file));
    if (r.editedAfterScan) {
      EXPECT_EQ("edited after the scan", ReadLocal(name));
      EXPECT_TRUE(HasRow(pair.local.GetFileID()));
      EXPECT_NO_THROW(local_->GetFileInformationByID(pair.local.GetFileID()));
    } else {
      EXPECT_FALSE(LocalExists(name));
      EXPECT_FALSE(HasRow(pair.local.GetFileID()));
      EXPECT_FALSE(HasRow(pair.remote.GetFileID()));
      EXPECT_ANY_THROW(local_->GetFileInformationByID(pair.local.GetFileID()));
      EXPECT_TRUE(file->IsClear());
    }
  }
}

// The pass's count of HTTP 500 answers: nine only fail their files, the
// tenth ends the pass.
TEST_F(FileDeleteTest, TheTenthHTTP500OfAPassIsRethrown) {
  AddServerFault(FaultInjector::Kind::kStatus, "/files/", "DELETE", 500, 10);
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    listener_->events.clear();
    const Pair pair = SynchronizedPair("h" + std::to_string(i) + ".txt", "h");
    const auto file = Record(&pair.local, nullptr, &pair.remote, &pair.remote);
    ZEV::FolderPath path{RootRecord()};
    if (i < 10) {
      EXPECT_FALSE(delegate_->DeleteRemoteFile(path, file));
    } else {
      EXPECT_THROW(delegate_->DeleteRemoteFile(path, file), ZEV::ServerException);
    }
    EXPECT_EQ((Events{"BeforeDeleteFile(0)", "DeleteFileError(0):ServerException"}),
              listener_->FileEvents());
    EXPECT_TRUE(HasRow(pair.remote.GetFileID()));
  }
}

// The local copy of a file moved out of the selection goes; the local view
// and sync.db keep the pair. Without the local view's record nothing is
// touched.
TEST_F(FileDeleteTest, RemovingTheLocalCopy) {
  const Pair kept = SynchronizedPair("r.txt", "removed bytes");
  const auto file = Record(&kept.local, &kept.local, &kept.remote, &kept.remote);
  ZEV::FolderPath path{RootRecord()};
  const std::vector<std::string> rows = SyncRows();

  EXPECT_TRUE(delegate_->RemoveLocalFile(path, file));
  EXPECT_FALSE(LocalExists("r.txt"));
  EXPECT_EQ(L"0", local_->GetFileInformationByID(kept.local.GetFileID()).GetContentVersion());
  EXPECT_EQ(rows, SyncRows());
  EXPECT_EQ(kept.local.GetFileID(), file->Local.GetCurrentFile()->GetFileID());
  EXPECT_EQ((Events{"BeforeRemoveLocalFile", "AfterRemoveLocalFile"}), listener_->FileEvents());

  listener_->events.clear();
  const Pair unknown = SynchronizedPair("u.txt", "unknown to the local view");
  local_->ForgetFile(unknown.local);
  const std::vector<std::string> rowsBefore = SyncRows();
  const auto orphan = Record(&unknown.local, &unknown.local, &unknown.remote, &unknown.remote);
  EXPECT_FALSE(delegate_->RemoveLocalFile(path, orphan));
  EXPECT_EQ("unknown to the local view", ReadLocal("u.txt"));
  EXPECT_EQ(rowsBefore, SyncRows());
  EXPECT_EQ((Events{"BeforeRemoveLocalFile", "RemoveLocalFileError:FileNotFoundException"}),
            listener_->FileEvents());

  // A copy edited after the scan is not removed.
  listener_->events.clear();
  const Pair edited = SynchronizedPair("x.txt", "synchronised bytes");
  WriteLocal("x.txt", "edited after the scan");
  const std::vector<std::string> rowsThen = SyncRows();
  EXPECT_FALSE(delegate_->RemoveLocalFile(
      path, Record(&edited.local, &edited.local, &edited.remote, &edited.remote)));
  EXPECT_EQ("edited after the scan", ReadLocal("x.txt"));
  EXPECT_EQ(rowsThen, SyncRows());
  EXPECT_EQ((Events{"BeforeRemoveLocalFile", "RemoveLocalFileError:LocalFileConflictException"}),
            listener_->FileEvents());
}

// A capability set on the server lands in the local view, the file on disk
// untouched, and the action is gone after the recompute.
TEST_F(FileDeleteTest, ACapabilitySetOnTheServerLandsInTheLocalView) {
  const Pair pair = SynchronizedPair("esign.pdf", "to be signed");
  const FileInformation capable = PlantCapability(pair.remote);
  const auto root = RootRecord();
  const auto file = Record(&pair.local, &pair.local, &pair.remote, &capable);
  root->Files.push_back(file);

  EXPECT_TRUE(Walk(root));
  EXPECT_EQ(L"1", local_->GetFileInformationByID(pair.local.GetFileID())
                      .GetExtendedProperty(ZEV::ESIGN_PROPERTY));
  EXPECT_EQ("to be signed", ReadLocal("esign.pdf"));
  EXPECT_EQ(0u, file->SyncActions & ZEV::FSA_SetCapabilitiesLocalFile);
  EXPECT_EQ(1u, file->Remote.GetLastFile()->GetCapabilities());
  EXPECT_EQ(1u, file->Local.GetCurrentFile()->GetCapabilities());
  EXPECT_EQ(0u, file->Local.GetLastFile()->GetCapabilities());
  FileInformation stored;
  ASSERT_TRUE(database_->GetFileInformation(pair.remote.GetFileID(), stored));
  EXPECT_EQ(1u, stored.GetCapabilities());
  EXPECT_EQ((Events{"BeforeSetCapabilitesFile(1)", "AfterSetCapabilitesFile(1)"}),
            listener_->FileEvents());
}

// An armed fault-injection test fails the handler between its Before and
// its error event, with nothing changed on disk, on the server or in sync.db.
TEST_F(FileDeleteTest, ArmedFaultsChangeNothing) {
  struct Row {
    const wchar_t* test;
    Handler handler;
    Events events;
  };
  const Row rows[] = {
      {ZEV::GEN_DELETELOCALFILE,
       &D::DeleteLocalFile,
       {"BeforeDeleteFile(1)", "DeleteFileError(1):LocalFileIOException"}},
      {ZEV::GEN_DELETEREMOTEFILE,
       &D::DeleteRemoteFile,
       {"BeforeDeleteFile(0)", "DeleteFileError(0):LocalFileIOException"}},
      {ZEV::GEN_REMOVELOCALFILE,
       &D::RemoveLocalFile,
       {"BeforeRemoveLocalFile", "RemoveLocalFileError:LocalFileIOException"}},
      {ZEV::GEN_SETCAPABILITIESLOCALFILE,
       &D::SetCapabilitiesLocalFile,
       {"BeforeSetCapabilitesFile(1)", "SetCapabilitesFileError(1):LocalFileIOException"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(N(r.test));
    const std::string name = "g" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair(name, "armed");
    const FileInformation capable = PlantCapability(pair.remote);
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &capable);
    const Contents disk = LocalContents();
    const Contents server = ServerContents();
    const std::vector<std::string> syncRows = SyncRows();
    listener_->events.clear();
    ArmFault(r.test, 4, L"");
    ZEV::FolderPath path{RootRecord()};

    EXPECT_FALSE(((*delegate_).*r.handler)(path, file));
    DisarmFault();
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ(disk, LocalContents());
    EXPECT_EQ(server, ServerContents());
    EXPECT_EQ(syncRows, SyncRows());
    EXPECT_EQ(0u, local_->GetFileInformationByID(pair.local.GetFileID()).GetCapabilities());
  }
}

// An abort pending when a handler starts ends the pass with the handler's
// error event and no Before event.
TEST_F(FileDeleteTest, AnAbortPendingEndsThePass) {
  const Pair pair = SynchronizedPair("a.txt", "kept");
  const FileInformation capable = PlantCapability(pair.remote);
  struct Row {
    Handler handler;
    std::string event;
  };
  const Row rows[] = {
      {&D::DeleteLocalFile, "DeleteFileError(1):OperationAbortedException"},
      {&D::DeleteRemoteFile, "DeleteFileError(0):OperationAbortedException"},
      {&D::RemoveLocalFile, "RemoveLocalFileError:OperationAbortedException"},
      {&D::SetCapabilitiesLocalFile, "SetCapabilitesFileError(1):OperationAbortedException"},
  };
  const Contents disk = LocalContents();
  const std::vector<std::string> syncRows = SyncRows();
  abort_->SetAborted(true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.event);
    listener_->events.clear();
    ZEV::FolderPath path{RootRecord()};
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &capable);
    EXPECT_THROW(((*delegate_).*r.handler)(path, file), ZEV::OperationAbortedException);
    EXPECT_EQ(Events{r.event}, listener_->FileEvents());
  }
  abort_->SetAborted(false);
  EXPECT_EQ(disk, LocalContents());
  EXPECT_EQ(syncRows, SyncRows());
  EXPECT_EQ((Contents{{"a.txt", "kept"}}), ServerContents());
}

// Missing inputs are reported before any event; only a local file already
// gone counts as deleted.
TEST_F(FileDeleteTest, MissingStatesFailBeforeAnyEvent) {
  const Pair pair = SynchronizedPair("m.txt", "m");
  const FileInformation& l = pair.local;
  const FileInformation& s = pair.remote;
  struct Row {
    const char* name;
    Handler handler;
    FilePtr file;
    bool result;
  };
  const Row rows[] = {
      {"local delete without local Current", &D::DeleteLocalFile, Record(&l, nullptr, &s, nullptr),
       true},
      {"remote delete without remote Current", &D::DeleteRemoteFile,
       Record(&l, nullptr, &s, nullptr), false},
      {"removal without local Current", &D::RemoveLocalFile, Record(&l, nullptr, &s, &s), false},
      {"removal without local Last", &D::RemoveLocalFile, Record(nullptr, &l, &s, &s), false},
      {"removal without remote Last", &D::RemoveLocalFile, Record(&l, &l, nullptr, &s), false},
      {"capabilities without local Current", &D::SetCapabilitiesLocalFile,
       Record(&l, nullptr, &s, &s), false},
      {"capabilities without remote Current", &D::SetCapabilitiesLocalFile,
       Record(&l, &l, &s, nullptr), false},
      {"capabilities without local Last", &D::SetCapabilitiesLocalFile, Record(nullptr, &l, &s, &s),
       false},
      {"capabilities without remote Last", &D::SetCapabilitiesLocalFile,
       Record(&l, &l, nullptr, &s), false},
  };
  const std::vector<std::string> rowsBefore = SyncRows();
  const Contents disk = LocalContents();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const auto actions = r.file->SyncActions = ZEV::FSA_DeleteLocalFile;
    ZEV::FolderPath path{RootRecord()};
    EXPECT_EQ(r.result, ((*delegate_).*r.handler)(path, r.file));
    EXPECT_TRUE(listener_->events.empty());
    EXPECT_EQ(rowsBefore, SyncRows());
    EXPECT_EQ(disk, LocalContents());
    EXPECT_EQ(actions, r.file->SyncActions);
  }
}

}  // namespace
