// ctest-label: component
// The move, move-back and set-parent handlers with the real local hierarchy,
// sync.db and server mirror against the in-process reference server. A
// moved file's record stands in the Files of both folders, as the file
// analysis leaves it.

#include <gtest/gtest.h>

#include <filesystem>

#include "filesync/ServerFoldersFixture.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using Folder = ZEVTest::ServerFoldersFixture::Folder;
using Events = std::vector<std::string>;

class FileMoveTest : public ZEVTest::ServerFoldersFixture {};

// A move made on one side reaches the other in one walk, whichever of the
// two folders the walk meets first; a move with an edit is moved once and
// uploaded once, and no folder walk reports failure.
TEST_F(FileMoveTest, AMoveReachesTheOtherSideWhicheverFolderIsWalkedFirst) {
  struct Row {
    const char* name;
    bool onServer;
    bool edited;
    bool destinationFirst;
    Events events;
  };
  const Row rows[] = {
      {"server move, source walked first",
       true,
       false,
       false,
       {"BeforeMoveFile(1)", "AfterMoveFile(1)"}},
      {"server move, destination walked first",
       true,
       false,
       true,
       {"BeforeMoveFile(1)", "AfterMoveFile(1)"}},
      {"local move, source walked first",
       false,
       false,
       false,
       {"BeforeMoveFile(0)", "AfterMoveFile(0)"}},
      {"local move, destination walked first",
       false,
       false,
       true,
       {"BeforeMoveFile(0)", "AfterMoveFile(0)"}},
      {"local move and edit, source walked first",
       false,
       true,
       false,
       {"BeforeMoveFile(0)", "AfterMoveFile(0)", "BeforeUploadFile(0)", "AfterUploadFile(0)"}},
      {"local move and edit, destination walked first",
       false,
       true,
       true,
       {"BeforeMoveFile(0)", "AfterMoveFile(0)", "BeforeUploadFile(0)", "AfterUploadFile(0)"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string p = "P" + std::to_string(++n);
    const std::string q = "Q" + std::to_string(n);
    const Folder from = MakeFolder(p);
    const Folder to = MakeFolder(q);
    const Pair pair = PairIn(from, p, "a.txt", "a's bytes");
    FileInformation local = pair.local;
    FileInformation remote = pair.remote;
    if (r.onServer) {
      remote = remote_->Move(pair.remote, to.remote);
    } else {
      Rename(p + "/a.txt", q + "/a.txt");
      if (r.edited) {
        WriteLocal(q + "/a.txt", "edited after the move");
      }
      local = ScanLocal(q + "/a.txt");
      ASSERT_EQ(pair.local.GetFileID(), local.GetFileID());
    }
    const auto file = Record(&pair.local, &local, &pair.remote, &remote);
    const auto root = r.destinationFirst ? Tree(file, to, from) : Tree(file, from, to);

    EXPECT_TRUE(Walk(root));
    const std::string bytes = r.edited ? "edited after the move" : "a's bytes";
    EXPECT_EQ(bytes, ReadLocal(q + "/a.txt"));
    EXPECT_FALSE(LocalExists(p + "/a.txt"));
    const FileInformation onServer = ServerFile(pair.remote.GetFileID());
    EXPECT_EQ(to.remote.GetFolderID(), onServer.GetFolderID());
    EXPECT_EQ(L"a.txt", onServer.GetFileName());
    EXPECT_EQ(to.local.GetFolderID(),
              local_->GetFileInformationByID(pair.local.GetFileID()).GetFolderID());
    EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
    EXPECT_EQ(to.local.GetFolderID(), file->Local.GetLastFile()->GetFolderID());
    EXPECT_EQ(to.remote.GetFolderID(), file->Remote.GetLastFile()->GetFolderID());
    EXPECT_EQ(0u, file->SyncActions);
    EXPECT_EQ(r.events, listener_->FileEvents());
  }
}

// A move that ends under another name on the arriving side: the handler's
// follow-up carries the name back in the same call.
TEST_F(FileMoveTest, AMoveUnderAnotherNameIsRenamedInTheSameWalk) {
  struct Row {
    const char* name;
    bool renamedOnServer;  // else the name is taken on disk in the new folder
    std::string localName;
    std::wstring serverName;
    Events events;
  };
  const Row rows[] = {
      {"moved and renamed on the server",
       true,
       "b.txt",
       L"b.txt",
       {"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeMoveFile(1)", "AfterMoveFile(1)"}},
      {"the name is taken in the new local folder",
       false,
       "a (1).txt",
       L"a (1).txt",
       {"BeforeMoveFile(1)", "AfterMoveFile(1)", "BeforeRenameFile(0)", "AfterRenameFile(0)"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string p = "RP" + std::to_string(++n);
    const std::string q = "RQ" + std::to_string(n);
    const Folder from = MakeFolder(p);
    const Folder to = MakeFolder(q);
    const Pair pair = PairIn(from, p, "a.txt", "moving bytes");
    FileInformation remote = remote_->Move(pair.remote, to.remote);
    if (r.renamedOnServer) {
      remote = remote_->Rename(remote, L"b.txt");
    } else {
      WriteLocal(q + "/a.txt", "already there");
      local_->Update(nullptr, false);
    }
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &remote);

    EXPECT_TRUE(Walk(Tree(file, from, to)));
    EXPECT_EQ("moving bytes", ReadLocal(q + "/" + r.localName));
    if (!r.renamedOnServer) {
      EXPECT_EQ("already there", ReadLocal(q + "/a.txt"));
    }
    const FileInformation onServer = ServerFile(pair.remote.GetFileID());
    EXPECT_EQ(r.serverName, onServer.GetFileName());
    EXPECT_EQ(to.remote.GetFolderID(), onServer.GetFolderID());
    EXPECT_EQ(0u, file->SyncActions);
    EXPECT_EQ(r.events, listener_->FileEvents());
  }
}

// A local move beside a twin by letter case of the file's name: the disk
// holds both, the server refuses the move, so the file takes a name free on
// both sides, on the server before it moves there.
TEST_F(FileMoveTest, AMoveOntoACaseTwinEndsNumberedOnBothSides) {
  struct Row {
    const char* name;
    std::string from;  // the moving file's name before the move
    std::string to;    // its name after the local move
    std::string freeName;
  };
  const Row rows[] = {
      {"moved under its own name", "report.txt", "report.txt", "report (1).txt"},
      {"moved and renamed", "notes.txt", "REPORT.txt", "REPORT (1).txt"},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string p = "TP" + std::to_string(++n);
    const std::string q = "TQ" + std::to_string(n);
    const Folder from = MakeFolder(p);
    const Folder to = MakeFolder(q);
    const Pair twin = PairIn(to, q, "Report.txt", "the twin");
    const Pair pair = PairIn(from, p, r.from, "moving bytes");
    Rename(p + "/" + r.from, q + "/" + r.to);
    const FileInformation local = ScanLocal(q + "/" + r.to);
    const auto file = Record(&pair.local, &local, &pair.remote, &pair.remote);

    EXPECT_TRUE(Walk(Tree(file, from, to)));
    EXPECT_EQ("moving bytes", ReadLocal(q + "/" + r.freeName));
    EXPECT_EQ("the twin", ReadLocal(q + "/Report.txt"));
    EXPECT_FALSE(LocalExists(q + "/" + r.to));
    const FileInformation onServer = ServerFile(pair.remote.GetFileID());
    EXPECT_EQ(W(r.freeName), onServer.GetFileName());
    EXPECT_EQ(to.remote.GetFolderID(), onServer.GetFolderID());
    EXPECT_EQ(L"Report.txt", ServerFile(twin.remote.GetFileID()).GetFileName());
    EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
    EXPECT_EQ(to.remote.GetFolderID(), file->Remote.GetLastFile()->GetFolderID());
    EXPECT_EQ(W(r.freeName), file->Remote.GetLastFile()->GetFileName());
    EXPECT_EQ(0u, file->SyncActions);
  }
}

// A server move whose local copy arrives under another name is renamed on
// the server by the local move's own call.
TEST_F(FileMoveTest, ALocalMoveRenamedByTheServerIsRenamedLocallyInTheSameCall) {
  const Folder from = MakeFolder("SP");
  const Folder to = MakeFolder("SQ");
  const Pair pair = PairIn(from, "SP", "a.txt", "bytes");
  Rename("SP/a.txt", "SQ/a.txt");
  const FileInformation local = ScanLocal("SQ/a.txt");
  // The server holds the file under another name after the move.
  const FileInformation renamedOnServer = remote_->Rename(pair.remote, L"c.txt");
  FileInformation staleRemote = pair.remote;
  const auto file = Record(&pair.local, &local, &staleRemote, &renamedOnServer);
  // The walk's remote Last still names a.txt, so the move's recomputed
  // actions ask for the server's name on disk.
  ZEV::FolderPath path{RootRecord(), to.record};
  EXPECT_TRUE(delegate_->MoveRemoteFile(path, file));
  EXPECT_EQ("bytes", ReadLocal("SQ/c.txt"));
  EXPECT_FALSE(LocalExists("SQ/a.txt"));
  EXPECT_EQ(to.remote.GetFolderID(), ServerFolderOf(pair.remote.GetFileID()));
  EXPECT_EQ((Events{"BeforeMoveFile(0)", "AfterMoveFile(0)", "BeforeRenameFile(1)",
                    "AfterRenameFile(1)"}),
            listener_->FileEvents());
}

// A local move into a read-only folder is undone; with the folder it came
// from gone from the local view, nothing moves and the error is reported
// without a Before event.
TEST_F(FileMoveTest, ALocalMoveIntoAReadOnlyFolderIsMovedBack) {
  struct Row {
    const char* name;
    bool originalGone;
    bool result;
    Events events;
  };
  const Row rows[] = {
      {"original folder present", false, true, {"BeforeMoveFileBack(1)", "AfterMoveFileBack(1)"}},
      {"original folder gone", true, false, {"MoveFileBackError(1):FileNotFoundException"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string p = "BP" + std::to_string(++n);
    const std::string q = "BQ" + std::to_string(n);
    const Folder from = MakeFolder(p);
    Folder to = MakeFolder(q);
    MarkReadOnly(to);
    const Pair pair = PairIn(from, p, "a.txt", "stays put");
    Rename(p + "/a.txt", q + "/a.txt");
    const FileInformation local = ScanLocal(q + "/a.txt");
    if (r.originalGone) {
      local_->DeleteFolder(from.local);
    }
    const auto file = Record(&pair.local, &local, &pair.remote, &pair.remote);
    const auto rowsBefore = SyncRows();

    EXPECT_EQ(r.result, Walk(Tree(file, from, to)));
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ(from.remote.GetFolderID(), ServerFolderOf(pair.remote.GetFileID()));
    if (r.originalGone) {
      EXPECT_EQ("stays put", ReadLocal(q + "/a.txt"));
      EXPECT_EQ(rowsBefore, SyncRows());
    } else {
      EXPECT_EQ("stays put", ReadLocal(p + "/a.txt"));
      EXPECT_FALSE(LocalExists(q + "/a.txt"));
      EXPECT_EQ(from.local.GetFolderID(), file->Local.GetLastFile()->GetFolderID());
      EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
      EXPECT_EQ(0u, file->SyncActions);
    }
  }
}

// A server move between two folders that are not synchronised only gives
// the local view's record its new parent; nothing is on disk to move.
TEST_F(FileMoveTest, AServerMoveBetweenUnselectedFoldersOnlyReparentsTheRecord) {
  const FolderInformation localFrom = local_->SetNewFolder(local_->GetTopLevelFolder(), L"UP");
  const FolderInformation localTo = local_->SetNewFolder(local_->GetTopLevelFolder(), L"UQ");
  const FolderInformation remoteFrom = remote_->CreateFolder(remote_->GetTopLevelFolder(), L"UP");
  const FolderInformation remoteTo = remote_->CreateFolder(remote_->GetTopLevelFolder(), L"UQ");
  const FileInformation remote =
      remote_->Move(ServerFile(UploadByOtherClient("u.txt", "unselected")), remoteFrom);
  const FileInformation local = local_->SetNewFile(remote, localFrom);
  database_->CorrelateFiles(local, remote);
  const FileInformation moved = remote_->Move(remote, remoteTo);
  const auto before = LocalNames();
  const Folder from{localFrom, remoteFrom, FolderRecord(localFrom, remoteFrom)};
  const Folder to{localTo, remoteTo, FolderRecord(localTo, remoteTo)};
  const auto file = Record(&local, &local, &remote, &moved);

  EXPECT_TRUE(Walk(Tree(file, to, from)));
  EXPECT_EQ(before, LocalNames());
  EXPECT_EQ(localTo.GetFolderID(), local_->GetFileInformationByID(local.GetFileID()).GetFolderID());
  EXPECT_EQ(remote.GetFileID(), CorrelatedWith(local.GetFileID()));
  EXPECT_EQ((Events{"BeforeLocalFileSetParent", "AfterLocalFileSetParent"}),
            listener_->FileEvents());
}

// A server move from a synchronised folder into one that is not: the
// decision asks for the local copy's removal and a new parent, and the
// set-parent half gives the local view's record the new folder.
TEST_F(FileMoveTest, AServerMoveIntoAnUnselectedFolderRemovesTheCopyAndReparentsTheRecord) {
  const Folder from = MakeFolder("SelP");
  const FolderInformation localTo = local_->SetNewFolder(local_->GetTopLevelFolder(), L"SelQ");
  const FolderInformation remoteTo = remote_->CreateFolder(remote_->GetTopLevelFolder(), L"SelQ");
  const Folder to{localTo, remoteTo, FolderRecord(localTo, remoteTo)};
  const Pair pair = PairIn(from, "SelP", "s.txt", "selected");
  const FileInformation moved = remote_->Move(pair.remote, remoteTo);
  const auto file = Record(&pair.local, &pair.local, &pair.remote, &moved);
  ZEV::FolderPath path{RootRecord(), to.record};

  EXPECT_EQ(ZEV::FSA_SelectiveSyncFileSetParent | ZEV::FSA_SelectiveSyncFileDelete,
            delegate_->GetFileSynchronizationActions(path, file));
  // In the walk's order: the copy on disk goes (its new folder is not on this
  // computer), then the record follows the file.
  ASSERT_TRUE(LocalExists("SelP/s.txt"));
  EXPECT_TRUE(delegate_->RemoveLocalFile(path, file));
  EXPECT_FALSE(LocalExists("SelP/s.txt"));
  EXPECT_TRUE(delegate_->SetLocalFileParent(path, file));
  EXPECT_EQ(localTo.GetFolderID(),
            local_->GetFileInformationByID(pair.local.GetFileID()).GetFolderID());
  EXPECT_EQ(localTo.GetFolderID(), file->Local.GetLastFile()->GetFolderID());
  EXPECT_EQ(remoteTo.GetFolderID(), file->Remote.GetLastFile()->GetFolderID());
  EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
  EXPECT_EQ((Events{"BeforeRemoveLocalFile", "AfterRemoveLocalFile", "BeforeLocalFileSetParent",
                    "AfterLocalFileSetParent"}),
            listener_->FileEvents());
}

// A record that lacks a state the handler's bookkeeping copies fails before
// anything happens; met in the folder the file left, each handler answers
// false without an event.
TEST_F(FileMoveTest, MissingStatesAndTheSourceFolderChangeNothing) {
  const Folder from = MakeFolder("MP");
  const Folder to = MakeFolder("MQ");
  const Pair pair = PairIn(from, "MP", "m.txt", "m");
  const FileInformation movedRemote = remote_->Move(pair.remote, to.remote);
  Rename("MP/m.txt", "MQ/m.txt");
  const FileInformation movedLocal = ScanLocal("MQ/m.txt");
  const FileInformation& l = pair.local;
  const FileInformation& s = pair.remote;
  using Handler = bool (ZEV::FileSynchronizationDelegate::*)(
      ZEV::FolderPath&, ZEV::FileSynchronizationDelegate::FilePtr);
  typedef ZEV::FileSynchronizationDelegate D;
  struct Row {
    const char* name;
    Handler handler;
    FolderPtr folder;
    FilePtr file;
  };
  const Row rows[] = {
      {"local move met in the source folder", &D::MoveLocalFile, from.record,
       Record(&l, &l, &s, &movedRemote)},
      {"local move without local Last", &D::MoveLocalFile, to.record,
       Record(nullptr, &l, &s, &movedRemote)},
      {"local move without remote Last", &D::MoveLocalFile, to.record,
       Record(&l, &l, nullptr, &movedRemote)},
      {"set-parent met in the source folder", &D::SetLocalFileParent, from.record,
       Record(&l, &l, &s, &movedRemote)},
      {"set-parent without local Last", &D::SetLocalFileParent, to.record,
       Record(nullptr, &l, &s, &movedRemote)},
      {"set-parent without remote Last", &D::SetLocalFileParent, to.record,
       Record(&l, &l, nullptr, &movedRemote)},
      {"server move met in the source folder", &D::MoveRemoteFile, from.record,
       Record(&l, &movedLocal, &s, &s)},
      {"server move without local Last", &D::MoveRemoteFile, to.record,
       Record(nullptr, &movedLocal, &s, &s)},
      {"server move without remote Current", &D::MoveRemoteFile, to.record,
       Record(&l, &movedLocal, &s, nullptr)},
      {"move back met in the source folder", &D::MoveLocalFileBack, from.record,
       Record(&l, &movedLocal, &s, &s)},
  };
  const auto rowsBefore = SyncRows();
  const auto namesBefore = LocalNames();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    ZEV::FolderPath path{RootRecord(), r.folder};
    EXPECT_FALSE(((*delegate_).*r.handler)(path, r.file));
    EXPECT_TRUE(listener_->events.empty());
  }
  EXPECT_EQ(rowsBefore, SyncRows());
  EXPECT_EQ(namesBefore, LocalNames());
  EXPECT_TRUE(LocalExists("MQ/m.txt"));
  EXPECT_EQ(to.remote.GetFolderID(), ServerFolderOf(pair.remote.GetFileID()));
}

// An armed fault stops the handler after its Before event: the server, the
// disk and sync.db stay as they were.
TEST_F(FileMoveTest, AnArmedFaultLeavesServerDiskAndDatabaseUnchanged) {
  struct Row {
    const char* name;
    std::wstring test;
    bool serverMove;
    Events events;
  };
  const Row rows[] = {
      {"server move",
       ZEV::GEN_MOVEREMOTEFILE,
       false,
       {"BeforeMoveFile(0)", "MoveFileError(0):LocalFileIOException"}},
      {"set-parent",
       ZEV::GEN_LOCALFILESETPARENT,
       true,
       {"BeforeLocalFileSetParent", "LocalFileSetParentError:LocalFileIOException"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string p = "FP" + std::to_string(++n);
    const std::string q = "FQ" + std::to_string(n);
    const Folder from = MakeFolder(p);
    const Folder to = MakeFolder(q);
    const Pair pair = PairIn(from, p, "f.txt", "faulty");
    FileInformation local = pair.local;
    FileInformation remote = pair.remote;
    if (r.serverMove) {
      remote = remote_->Move(pair.remote, to.remote);
    } else {
      Rename(p + "/f.txt", q + "/f.txt");
      local = ScanLocal(q + "/f.txt");
    }
    const auto file = Record(&pair.local, &local, &pair.remote, &remote);
    const auto rowsBefore = SyncRows();
    const std::wstring serverFolder = ServerFolderOf(pair.remote.GetFileID());
    const auto onDisk = std::filesystem::exists(Abs(p + "/f.txt"));
    ArmFault(r.test, 4, W("f.txt"));
    ZEV::FolderPath path{RootRecord(), to.record};

    EXPECT_FALSE(r.serverMove ? delegate_->SetLocalFileParent(path, file)
                              : delegate_->MoveRemoteFile(path, file));
    DisarmFault();
    EXPECT_EQ(r.events, listener_->FileEvents());
    EXPECT_EQ(serverFolder, ServerFolderOf(pair.remote.GetFileID()));
    EXPECT_EQ(onDisk, std::filesystem::exists(Abs(p + "/f.txt")));
    EXPECT_EQ(rowsBefore, SyncRows());
    EXPECT_EQ(local.GetFolderID(),
              local_->GetFileInformationByID(pair.local.GetFileID()).GetFolderID());
  }
}

}  // namespace
