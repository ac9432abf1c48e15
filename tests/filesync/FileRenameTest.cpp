// ctest-label: component
// The rename handlers with the real local hierarchy, sync.db and server
// mirror against the in-process reference server.

#include <gtest/gtest.h>

#include <filesystem>

#include "filesync/ServerPairFixture.h"
#include "localdb/RecordPropertyNames.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using ZEVRef::FaultInjector;
using Events = std::vector<std::string>;

class FileRenameTest : public ZEVTest::ServerPairFixture {};

// A name changed on one side reaches the other in one walk, and both sides'
// new states are what sync.db pairs.
TEST_F(FileRenameTest, ANameChangedOnOneSideReachesTheOther) {
  struct Row {
    const char* name;
    bool onServer;
  };
  for (const Row& r : {Row{"renamed on the server", true}, Row{"renamed on disk", false}}) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string oldName = r.onServer ? "server-side.txt" : "local-side.txt";
    const Pair pair = SynchronizedPair(oldName, "bytes of " + oldName);
    FileInformation local = pair.local;
    FileInformation remote = pair.remote;
    if (r.onServer) {
      remote = remote_->Rename(pair.remote, L"new-server-side.txt");
    } else {
      Rename(oldName, "new-local-side.txt");
      local = ScanLocal("new-local-side.txt");
    }
    const auto root = RootRecord();
    const auto file = Record(&pair.local, &local, &pair.remote, &remote);
    root->Files.push_back(file);

    EXPECT_TRUE(Walk(root));
    const std::string newName = r.onServer ? "new-server-side.txt" : "new-local-side.txt";
    EXPECT_EQ("bytes of " + oldName, ReadLocal(newName));
    EXPECT_FALSE(LocalExists(oldName));
    EXPECT_EQ(W(newName), ServerFile(pair.remote.GetFileID()).GetFileName());
    EXPECT_EQ(0u, file->SyncActions);
    EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
    EXPECT_EQ(W(newName), file->Local.GetLastFile()->GetFileName());
    EXPECT_EQ(W(newName), file->Remote.GetLastFile()->GetFileName());
    const int direction = r.onServer ? 1 : 0;
    EXPECT_EQ((Events{"BeforeRenameFile(" + std::to_string(direction) + ")",
                      "AfterRenameFile(" + std::to_string(direction) + ")"}),
              listener_->FileEvents());
  }
}

// A server name already taken on disk gets a free local name, which the
// same call carries back to the server.
TEST_F(FileRenameTest, AServerNameTakenOnDiskEndsNumberedOnBothSides) {
  const Pair pair = SynchronizedPair("a.txt", "a's bytes");
  WriteLocal("b.txt", "another local file");
  const FileInformation renamed = remote_->Rename(pair.remote, L"b.txt");
  const auto root = RootRecord();
  const auto file = Record(&pair.local, &pair.local, &pair.remote, &renamed);
  ZEV::FolderPath path{root};

  EXPECT_TRUE(delegate_->RenameLocalFile(path, file));
  EXPECT_EQ("a's bytes", ReadLocal("b (1).txt"));
  EXPECT_EQ("another local file", ReadLocal("b.txt"));
  EXPECT_EQ(L"b (1).txt", ServerFile(pair.remote.GetFileID()).GetFileName());
  EXPECT_EQ(0u, file->SyncActions);
  EXPECT_EQ((Events{"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeRenameFile(0)",
                    "AfterRenameFile(0)"}),
            listener_->FileEvents());
}

// A local rename onto a twin by letter case of another file: the disk holds
// both, the server refuses the name, so the renamed file takes a name free on
// both sides and the same call gives it to the server file.
TEST_F(FileRenameTest, ALocalRenameOntoACaseTwinEndsNumberedOnBothSides) {
  const Pair twin = SynchronizedPair("report.txt", "the first report");
  const Pair pair = SynchronizedPair("draft.txt", "renamed onto its twin");
  Rename("draft.txt", "Report.txt");
  const FileInformation local = ScanLocal("Report.txt");
  const auto root = RootRecord();
  const auto file = Record(&pair.local, &local, &pair.remote, &pair.remote);
  ZEV::FolderPath path{root};

  EXPECT_TRUE(delegate_->RenameRemoteFile(path, file));
  EXPECT_EQ("renamed onto its twin", ReadLocal("Report (1).txt"));
  EXPECT_EQ("the first report", ReadLocal("report.txt"));
  EXPECT_FALSE(LocalExists("Report.txt"));
  EXPECT_EQ(L"Report (1).txt", ServerFile(pair.remote.GetFileID()).GetFileName());
  EXPECT_EQ(L"report.txt", ServerFile(twin.remote.GetFileID()).GetFileName());
  EXPECT_EQ(L"Report (1).txt", file->Local.GetLastFile()->GetFileName());
  EXPECT_EQ(L"Report (1).txt", file->Remote.GetLastFile()->GetFileName());
  EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(pair.local.GetFileID()));
  EXPECT_EQ(0u, file->SyncActions);
  EXPECT_EQ((Events{"BeforeRenameFile(0)", "BeforeRenameFile(1)", "AfterRenameFile(1)",
                    "AfterRenameFile(0)"}),
            listener_->FileEvents());
}

// In a folder that is not synchronised the local view's row takes the server's name and nothing
// on disk changes; a folder that is about to stop being so still stands on the disk (its removal
// may be held back), so the file is renamed there. In a folder about to be synchronised a folder
// standing at the file's name (the pass may just have made the server's folder there while the
// file waits for its download) is not the file: only the row is renamed, the folder stays.
TEST_F(FileRenameTest, InAFolderOffTheDiskOnlyTheLocalViewChanges) {
  struct Row {
    const char* name;
    bool selected;
    bool toggled;
    bool renamedOnDisk;
    bool folderAtName;
  };
  const Row rows[] = {
      {"not selected", false, false, false, false},
      {"selected, about to be deselected", true, true, true, false},
      {"about to be selected, a folder at the file's name", false, true, false, true},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string name = "quiet" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair(name, "quiet bytes");
    if (r.folderAtName) {
      RemoveLocal(name);
      std::filesystem::create_directory(Abs(name));
    }
    const FileInformation renamed = remote_->Rename(pair.remote, W("renamed-" + name));
    const auto root = RootRecordWithSelection(r.selected, r.toggled);
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &renamed);
    ZEV::FolderPath path{root};

    EXPECT_TRUE(delegate_->RenameLocalFile(path, file));
    EXPECT_EQ(!r.renamedOnDisk, LocalExists(name));
    EXPECT_EQ(r.renamedOnDisk, LocalExists("renamed-" + name));
    EXPECT_EQ(r.folderAtName, std::filesystem::is_directory(Abs(name)));
    EXPECT_EQ(W("renamed-" + name),
              local_->GetFileInformationByID(file->Local.GetLastFile()->GetFileID()).GetFileName());
    EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(file->Local.GetLastFile()->GetFileID()));
    EXPECT_EQ((Events{"BeforeRenameFile(1)", "AfterRenameFile(1)"}), listener_->FileEvents());
  }
}

// A failure leaves disk, local view and sync.db as they were; the file is
// tried again by a later pass.
TEST_F(FileRenameTest, ARefusedRenameChangesNothing) {
  struct Row {
    const char* name;
    std::wstring serverName;
    bool armed;
    Events events;
  };
  const Row rows[] = {
      {"armed fault injection",
       L"armed.txt",
       true,
       {"BeforeRenameFile(1)", "RenameFileError(1):LocalFileIOException"}},
      {"a parent reference planted in the mirror",
       L"..",
       false,
       {"BeforeRenameFile(1)", "RenameFileError(1):LocalFileIOException"}},
      {"a path planted in the mirror",
       L"a/b",
       false,
       {"BeforeRenameFile(1)", "RenameFileError(1):LocalFileIOException"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string name = "keep" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair(name, "kept bytes");
    FileInformation planted = pair.remote;
    if (r.armed) {
      planted = remote_->Rename(pair.remote, r.serverName);
      ArmFault(ZEV::GEN_RENAMELOCALFILE, 4, W(name));
    } else {
      planted.SetFileName(r.serverName);
      ZEV::SQLiteFileServerDatabase(serverDB_).UpdateFile(planted);
      planted = ServerFile(pair.remote.GetFileID());
      ASSERT_EQ(r.serverName, planted.GetFileName());
    }
    const auto before = LocalNames();
    const auto root = RootRecord();
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &planted);
    ZEV::FolderPath path{root};

    EXPECT_FALSE(delegate_->RenameLocalFile(path, file));
    DisarmFault();
    EXPECT_EQ(before, LocalNames());
    EXPECT_EQ("kept bytes", ReadLocal(name));
    EXPECT_EQ(W(name), local_->GetFileInformationByID(pair.local.GetFileID()).GetFileName());
    EXPECT_EQ(W(name), file->Local.GetCurrentFile()->GetFileName());
    FileInformation stored;
    ASSERT_TRUE(database_->GetFileInformation(pair.remote.GetFileID(), stored));
    EXPECT_EQ(W(name), stored.GetFileName());
    EXPECT_EQ(r.events, listener_->FileEvents());
  }
}

// Missing inputs are reported before anything happens: no event, no change.
TEST_F(FileRenameTest, MissingStatesFailBeforeAnyEvent) {
  const Pair pair = SynchronizedPair("m.txt", "m");
  const FileInformation& l = pair.local;
  const FileInformation& s = pair.remote;
  struct Row {
    const char* name;
    bool localHandler;
    FilePtr file;
  };
  const Row rows[] = {
      {"local rename without local Current", true, Record(&l, nullptr, &s, &s)},
      {"local rename without remote Current", true, Record(&l, &l, &s, nullptr)},
      {"local rename without local Last", true, Record(nullptr, &l, &s, &s)},
      {"local rename without remote Last", true, Record(&l, &l, nullptr, &s)},
      {"server rename without local Current", false, Record(&l, nullptr, &s, &s)},
      {"server rename without remote Current", false, Record(&l, &l, &s, nullptr)},
      {"server rename without remote Last", false, Record(&l, &l, nullptr, &s)},
      {"server rename without local Last", false, Record(nullptr, &l, &s, &s)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    ZEV::FolderPath path{RootRecord()};
    EXPECT_FALSE(r.localHandler ? delegate_->RenameLocalFile(path, r.file)
                                : delegate_->RenameRemoteFile(path, r.file));
    EXPECT_TRUE(listener_->events.empty());
  }
}

// A follow-up rename that fails reports itself; the handler that called it
// has closed its own Before event already and adds no second one.
TEST_F(FileRenameTest, AFailingFollowUpClosesEachBeforeEventOnce) {
  struct Row {
    const char* name;
    int status;  // of the server's answers to the follow-up
    bool passEnds;
    Events events;
  };
  const Row rows[] = {
      {"a server error fails the file",
       500,
       false,
       {"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeRenameFile(0)",
        "RenameFileError(0):ServerException"}},
      {"a lost connection ends the pass",
       502,
       true,
       {"BeforeRenameFile(1)", "AfterRenameFile(1)", "BeforeRenameFile(0)",
        "RenameFileError(0):InternetConnectionFailure"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const std::string taken = "taken" + std::to_string(++n) + ".txt";
    const Pair pair = SynchronizedPair("follow" + std::to_string(n) + ".txt", "f");
    WriteLocal(taken, "in the way");
    const FileInformation renamed = remote_->Rename(pair.remote, W(taken));
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &renamed);
    ZEV::FolderPath path{RootRecord()};
    AddServerFault(FaultInjector::Kind::kStatus, "/files/" + N(pair.remote.GetFileID()), "PUT",
                   r.status, 100);

    if (r.passEnds) {
      EXPECT_ANY_THROW(delegate_->RenameLocalFile(path, file));
    } else {
      EXPECT_FALSE(delegate_->RenameLocalFile(path, file));
    }
    server_->Faults().Clear();
    EXPECT_EQ(r.events, listener_->FileEvents());
    // The local half is done and recorded; the server keeps the name it has.
    EXPECT_EQ("f", ReadLocal("taken" + std::to_string(n) + " (1).txt"));
    EXPECT_EQ(W(taken), ServerFile(pair.remote.GetFileID()).GetFileName());
  }
}

// A listener that, when asked, removes the file from the disk as its rename
// begins, as a user deleting it at that moment would.
class VanishingFileListener : public ZEVTest::RecordingStatusListener {
 public:
  void BeforeRenameFile(FolderPtr folder, FilePtr file, Direction direction) override {
    RecordingStatusListener::BeforeRenameFile(folder, file, direction);
    if (!vanishing.empty()) {
      std::filesystem::remove(vanishing);
    }
  }
  std::string vanishing;
};

// A new file stepping aside, beside a server folder of its name before its
// upload or after the server refused it for a twin by letter case: every
// Before is closed by one After or error event, and a rename that fails is
// reported once.
TEST_F(FileRenameTest, ANewFileSteppingAsideReportsItsRenameOnce) {
  enum class Step { kBesideFolder, kCaseTwinUpload };
  enum class Fault { kNone, kFileVanishes, kAborted };
  struct Row {
    const char* name;
    Step step;
    Fault fault;
    bool result;
    Events events;
  };
  const std::string vanished = "RenameFileError(1):FileNotFoundException";
  const std::vector<Row> rows = {
      {"beside a folder",
       Step::kBesideFolder,
       Fault::kNone,
       true,
       {"BeforeRenameFile(1)", "AfterRenameFile(1)"}},
      {"beside a folder, the file vanishes",
       Step::kBesideFolder,
       Fault::kFileVanishes,
       false,
       {"BeforeRenameFile(1)", vanished}},
      {"beside a folder, the pass aborted",
       Step::kBesideFolder,
       Fault::kAborted,
       false,
       {"RenameFileError(1):OperationAbortedException"}},
      {"case twin",
       Step::kCaseTwinUpload,
       Fault::kNone,
       true,
       {"BeforeUploadFile(1)", "BeforeRenameFile(1)", "AfterRenameFile(1)", "AfterUploadFile(1)"}},
      {"case twin, the file vanishes",
       Step::kCaseTwinUpload,
       Fault::kFileVanishes,
       false,
       {"BeforeUploadFile(1)", "BeforeRenameFile(1)", vanished,
        "UploadFileError(1):FileNotFoundException"}},
  };
  const auto listener = boost::make_shared<VanishingFileListener>();
  delegate_->SetStatusListener(listener);
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string stem = "file" + std::to_string(++n);
    const auto root = RootRecord();
    std::string name = stem + ".txt";
    if (r.step == Step::kBesideFolder) {
      client_->SendXml("POST", "/folders/", ZEVRefTest::Form({{"parentid", "0"}, {"name", name}}));
      remote_->Update(nullptr, true);
      std::vector<ZEV::FolderInformation> serverFolders;
      remote_->GetSubfolders(remote_->GetTopLevelFolder(), serverFolders);
      for (const ZEV::FolderInformation& serverFolder : serverFolders) {
        if (serverFolder.GetFolderName() == W(name)) {
          auto child = boost::make_shared<ZEV::SynchronizedFolder>();
          child->RemoteCheckpoint.SetCurrentFolder(&serverFolder);
          root->Subfolders.push_back(child);
        }
      }
      ASSERT_EQ(1u, root->Subfolders.size());
    } else {
      SynchronizedPair(name, "synchronised");
      name = "FILE" + std::to_string(n) + ".txt";
    }
    WriteLocal(name, "new bytes");
    const FileInformation local = ScanLocal(name);
    const auto file = Record(nullptr, &local, nullptr, nullptr);
    root->Files.push_back(file);
    ZEV::FolderPath path{root};
    listener->events.clear();
    listener->vanishing = r.fault == Fault::kFileVanishes ? Abs(name) : std::string();
    abort_->SetAborted(r.fault == Fault::kAborted);

    bool result = false;
    try {
      result = r.step == Step::kBesideFolder ? delegate_->RenameNewFileAside(path, file)
                                             : delegate_->UploadNewFile(path, file);
    } catch (const ZEV::OperationAbortedException&) {
      EXPECT_EQ(Fault::kAborted, r.fault);
    }
    abort_->SetAborted(false);
    EXPECT_EQ(r.result, result);
    EXPECT_EQ(r.events, listener->FileEvents());
    const std::string aside =
        (r.step == Step::kBesideFolder ? stem : "FILE" + std::to_string(n)) + " (1).txt";
    EXPECT_EQ(r.fault == Fault::kNone, LocalExists(aside));
  }
}

}  // namespace
