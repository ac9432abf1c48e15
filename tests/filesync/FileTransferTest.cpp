// ctest-label: component
// The upload and download handlers with the real local hierarchy, sync.db,
// server mirror and resumable transfer strategy against the in-process
// reference server.

#include <gtest/gtest.h>

#include <atomic>

#include "filesync/ServerPairFixture.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace {

using ZEV::FileInformation;
using ZEVRef::FaultInjector;
using Events = std::vector<std::string>;
using Contents = std::map<std::string, std::string>;

// Adds one closing check to the server pair fixture. The tests build records by hand, run them
// through the walk or a single handler, and then compare disk, server, sync.db and the recorded
// events.
class FileTransferTest : public ZEVTest::ServerPairFixture {
 protected:
  // Every record of the walk ended paired in sync.db with nothing left to do.
  void ExpectAllPaired(const FolderPtr& root) {
    for (const FilePtr& file : root->Files) {
      SCOPED_TRACE(N(file->GetFileName()));
      // The assertion guards the dereferences below. It leaves only this helper, so the calling
      // test carries on after a failure.
      ASSERT_TRUE(file->Local.GetLastFile() && file->Remote.GetLastFile());
      EXPECT_EQ(file->Remote.GetLastFile()->GetFileID(),
                CorrelatedWith(file->Local.GetLastFile()->GetFileID()));
      // A bit still set here would mean that the walk left work open on a record it reported as
      // done.
      EXPECT_EQ(0u, file->SyncActions);
    }
  }
};

// Every kind of change crosses in one walk; empty files too.
TEST_F(FileTransferTest, OneWalkBringsBothSidesToTheSameBytes) {
  const auto root = RootRecord();
  // New on disk, an empty one among them.
  WriteLocal("new-local.txt", "made on disk");
  WriteLocal("empty-local.txt", "");
  for (const char* name : {"new-local.txt", "empty-local.txt"}) {
    const FileInformation local = ScanLocal(name);
    // Record takes its states in the order local Last, local Current, remote Last, remote Current.
    // A file new on disk therefore has only the second one.
    root->Files.push_back(Record(nullptr, &local, nullptr, nullptr));
  }
  // New on the server.
  for (const auto& made : {std::make_pair("new-server.txt", "made on the server"),
                           std::make_pair("empty-server.txt", "")}) {
    // The other client's upload gives back an ID, and the record is built from the server's state
    // of that file. Only remote Current is set, which makes it new on the server.
    const FileInformation remote = ServerFile(UploadByOtherClient(made.first, made.second));
    root->Files.push_back(Record(nullptr, nullptr, nullptr, &remote));
  }
  // Changed on disk.
  const Pair editedLocally = SynchronizedPair("edited-local.txt", "old local bytes");
  // The pair is synchronised before the edit, so its Last state describes the old bytes and the
  // scan below describes the new ones.
  WriteLocal("edited-local.txt", "new local bytes, longer");
  const FileInformation edited = ScanLocal("edited-local.txt");
  root->Files.push_back(
      Record(&editedLocally.local, &edited, &editedLocally.remote, &editedLocally.remote));
  // Changed on the server.
  const Pair editedOnServer = SynchronizedPair("edited-server.txt", "old server bytes");
  ReviseByOtherClient(editedOnServer.remote, "new server bytes, longer");
  const FileInformation revised = ServerFile(editedOnServer.remote.GetFileID());
  // Kept in a variable because the local file ID is checked after the walk. Both local states are
  // the same, so only the server side counts as changed.
  const auto serverChange =
      Record(&editedOnServer.local, &editedOnServer.local, &editedOnServer.remote, &revised);
  root->Files.push_back(serverChange);

  EXPECT_TRUE(Walk(root));
  const Contents expected = {{"new-local.txt", "made on disk"},
                             {"empty-local.txt", ""},
                             {"new-server.txt", "made on the server"},
                             {"empty-server.txt", ""},
                             {"edited-local.txt", "new local bytes, longer"},
                             {"edited-server.txt", "new server bytes, longer"}};
  // Whole maps are compared, so a stray extra file, such as a numbered copy, fails the test just
  // as a missing one does.
  EXPECT_EQ(expected, LocalContents());
  EXPECT_EQ(expected, ServerContents());
  ExpectAllPaired(root);

  // The server change came down over the unchanged local file: same local
  // file, nothing appended, nothing sent back.
  EXPECT_EQ(6u, root->Files.size());
  // The size check covers two new local, two new server and two edited files, six in all. The ID
  // check shows that the download went into the existing local file and did not replace it with a
  // new one.
  EXPECT_EQ(editedOnServer.local.GetFileID(), serverChange->Local.GetCurrentFile()->GetFileID());
  // Events follow the order in which the records were added. The argument is 1 for a new file and
  // 0 for a modified one, so the last four entries belong to the two edited files.
  EXPECT_EQ(Events({"BeforeUploadFile(1)", "AfterUploadFile(1)", "BeforeUploadFile(1)",
                    "AfterUploadFile(1)", "BeforeDownloadFile(1)", "AfterDownloadFile(1)",
                    "BeforeDownloadFile(1)", "AfterDownloadFile(1)", "BeforeUploadFile(0)",
                    "AfterUploadFile(0)", "BeforeDownloadFile(0)", "AfterDownloadFile(0)"}),
            listener_->FileEvents());
}

// Another client changed the server copy after the analysis while the local
// one was edited: the server keeps both, and so does the disk.
TEST_F(FileTransferTest, AnUploadOverAChangedServerCopyKeepsBothVersionsOnBothSides) {
  const Pair pair = SynchronizedPair("a.txt", "first bytes");
  ReviseByOtherClient(pair.remote, "the other client's bytes");
  WriteLocal("a.txt", "the local edit, longer");
  const FileInformation edited = ScanLocal("a.txt");
  const auto root = RootRecord();
  // Both remote states are the version from before the other client's change. The handler thus
  // starts an ordinary upload of a modified file, and the conflict comes to light only at the
  // server.
  const auto file = Record(&pair.local, &edited, &pair.remote, &pair.remote);
  root->Files.push_back(file);

  EXPECT_TRUE(Walk(root));
  const Contents expected = {{"a.txt", "the other client's bytes"},
                             {"a (1).txt", "the local edit, longer"}};
  EXPECT_EQ(expected, LocalContents());
  EXPECT_EQ(expected, ServerContents());
  // The walk began with one record. The second version needs a record of its own, and it must be
  // paired as well for the check at the end to hold.
  ASSERT_EQ(2u, root->Files.size());
  // The record began on the file of the pair and must end on another server file, because the
  // server did not let the edit replace the other client's bytes.
  EXPECT_NE(pair.remote.GetFileID(), file->Remote.GetCurrentFile()->GetFileID());
  ExpectAllPaired(root);
}

// The server moved the file out of the folder it was synchronised in and deleted
// that folder; the local edit still goes up, into the file where it is now.
TEST_F(FileTransferTest, AnEditGoesUpWhenTheFolderItWasSynchronisedInIsGone) {
  const Pair pair = SynchronizedPair("a.txt", "first bytes");
  const ZEVRefTest::Tree made = client_->SendXml(
      "POST", "/folders/", ZEVRefTest::Form({{"parentid", "0"}, {"name", "Gone"}}));
  // An answer without the attribute gives the empty default, which the assertion below turns into
  // a clear failure before a request is sent to a wrong path.
  const std::string goneId = made.get<std::string>("folder.<xmlattr>.id", "");
  ASSERT_FALSE(goneId.empty());
  ASSERT_EQ(200, client_->Send("DELETE", "/folders/" + goneId)->status);
  // What sync.db holds after the server's move: the file was last seen in the
  // folder now gone, and is at the top now.
  FileInformation last = pair.remote;
  // Only the copy used as remote Last is changed. Remote Current stays at the top folder, so a
  // handler that addressed the upload by the Last folder would name one that no longer exists.
  last.SetFolderID(W(goneId));
  WriteLocal("a.txt", "the local edit, longer");
  const FileInformation edited = ScanLocal("a.txt");
  const auto root = RootRecord();
  root->Files.push_back(Record(&pair.local, &edited, &last, &pair.remote));

  EXPECT_TRUE(Walk(root));
  const Contents expected = {{"a.txt", "the local edit, longer"}};
  // One entry under the old name shows that the edit went into the existing file and that no
  // second copy was made on the server.
  EXPECT_EQ(expected, ServerContents());
  EXPECT_EQ(expected, LocalContents());
}

// A new local file whose name the server's folder holds in another letter case
// (the disk tells them apart, the server does not) goes up under a free name.
TEST_F(FileTransferTest, ANewFileNamedAsAServerFileButForCaseTakesAFreeName) {
  SynchronizedPair("report.txt", "synchronised");
  WriteLocal("REPORT.txt", "its twin by case");
  // The scan needs a disk that tells letter case apart; there REPORT.txt is a second file beside
  // report.txt, with its own local ID.
  const FileInformation twin = ScanLocal("REPORT.txt");
  const auto root = RootRecord();
  root->Files.push_back(Record(nullptr, &twin, nullptr, nullptr));

  EXPECT_TRUE(Walk(root));
  // The number is added to the local spelling: REPORT.txt becomes REPORT (1).txt on both sides,
  // while the synchronised report.txt keeps its name and bytes.
  const Contents expected = {{"report.txt", "synchronised"},
                             {"REPORT (1).txt", "its twin by case"}};
  EXPECT_EQ(expected, LocalContents());
  EXPECT_EQ(expected, ServerContents());
  ExpectAllPaired(root);
}

// A local edit made while the server copy downloads is never overwritten.
TEST_F(FileTransferTest, ALocalEditDuringADownloadIsKept) {
  const Pair pair = SynchronizedPair("d.txt", "synchronised bytes");
  ReviseByOtherClient(pair.remote, "server bytes");
  const FileInformation revised = ServerFile(pair.remote.GetFileID());
  // Written after the pair's local state was taken and not scanned again, so the record below
  // still claims that the local file is unchanged. The handler has to find the edit on the disk
  // itself.
  WriteLocal("d.txt", "edited after the scan");
  const auto root = RootRecord();
  root->Files.push_back(Record(&pair.local, &pair.local, &pair.remote, &revised));

  EXPECT_FALSE(Walk(root));
  EXPECT_EQ("edited after the scan", ReadLocal("d.txt"));
  EXPECT_EQ(Events({"BeforeDownloadFile(0)", "DownloadFileError(0):FileTransferException"}),
            listener_->FileEvents());
  FileInformation stored;
  ASSERT_TRUE(database_->GetFileInformation(pair.remote.GetFileID(), stored));
  // The stored row must keep the old content version. With the revised one, sync.db would claim
  // that the server's bytes had arrived although the download was refused.
  EXPECT_EQ(pair.remote.GetContentVersion(), stored.GetContentVersion());
}

// In folders whose files only the local view knows, a server file is only
// recorded there.
TEST_F(FileTransferTest, InAFolderNotSelectedANewServerFileIsOnlyRecorded) {
  const FileInformation remote = ServerFile(UploadByOtherClient("s.txt", "server bytes"));
  // The two flags are the folder's current selection and whether a switch is pending. With both
  // false the folder is off the disk and stays off.
  const auto root = RootRecordWithSelection(false, false);
  const auto file = Record(nullptr, nullptr, nullptr, &remote);
  ZEV::FolderPath path{root};

  EXPECT_TRUE(delegate_->DownloadNewFile(path, file));
  EXPECT_FALSE(LocalExists("s.txt"));
  // Read back by ID from the local hierarchy, so the test sees the stored row and not just the
  // state held in the record.
  const FileInformation recorded =
      local_->GetFileInformationByID(file->Local.GetCurrentFile()->GetFileID());
  EXPECT_EQ(L"s.txt", recorded.GetFileName());
  EXPECT_EQ(remote.GetFileID(), CorrelatedWith(recorded.GetFileID()));
  EXPECT_EQ(Events({"BeforeDownloadFile(1)", "AfterDownloadFile(1)"}), listener_->FileEvents());
}

// A modified server file is only recorded where its folder has left the disk. A folder whose
// switch to not synchronised is still pending stands on the disk, and its removal may be held
// back: its file must hold the new version, or the old bytes would later go up as a local edit.
TEST_F(FileTransferTest, AModifiedServerFileIsOnlyRecordedWhereItsFolderLeftTheDisk) {
  struct Row {
    const char* name;
    bool selected;
    // Says whether a switch of the selection is pending. Selected with a pending switch means that
    // the folder still stands on the disk.
    bool toggle;
    const char* bytesOnDisk;
  };
  for (const Row& r : {Row{"selected, about to be deselected", true, true, "newer server bytes"},
                       Row{"not selected", false, false, "synchronised bytes"}}) {
    SCOPED_TRACE(r.name);
    const std::string name = std::string(r.selected ? "leaving" : "away") + ".txt";
    const Pair pair = SynchronizedPair(name, "synchronised bytes");
    ReviseByOtherClient(pair.remote, "newer server bytes");
    const FileInformation revised = ServerFile(pair.remote.GetFileID());
    const auto root = RootRecordWithSelection(r.selected, r.toggle);
    const auto file = Record(&pair.local, &pair.local, &pair.remote, &revised);
    ZEV::FolderPath path{root};

    EXPECT_TRUE(delegate_->DownloadModifiedFile(path, file));
    // In the second row the fixture's file is still there, so its old bytes prove that the handler
    // left the disk alone.
    EXPECT_EQ(r.bytesOnDisk, ReadLocal(name));
    // The pairing must hold in both rows, whether or not bytes were written.
    EXPECT_EQ(pair.remote.GetFileID(), CorrelatedWith(file->Local.GetLastFile()->GetFileID()));
  }
}

// Aborts the pass from the first progress report of a transfer on: the
// handler's own check at its start comes first.
class AbortDuringTransfer : public ZEV::IAbortOperationCheck {
 public:
  // The first poll raises the count to 1 and answers false; the second raises it to 2 and answers
  // true, as does each later one. The counter is atomic, so polls from different threads would not
  // lose a count.
  bool IsAborted() override { return ++calls_ > 1; }

 private:
  std::atomic<int> calls_{0};
};

// Each row sets up one file, brings about one failure and runs one handler. Whatever the cause,
// the events must match exactly, and disk and sync.db must be as they were just before the handler
// ran.
TEST_F(FileTransferTest, FailuresAsATable) {
  enum Kind {
    kUploadNew,
    kUploadModified,
    kDownloadNew,
    kDownloadModified,
    kSelectiveSyncDownload,  // a modified download for a folder just selected
    kRedownload
  };
  struct Row {
    const char* name;
    Kind kind;
    // Runs after the file is set up and the snapshots are taken, so the fault hits only the
    // handler. An empty function marks the row whose bad name is planted during the setup.
    std::function<void()> arrange;
    // True where the failure must leave the handler as an exception and so stop the whole pass;
    // false where the handler returns false and only this file fails.
    bool passEnds;
    Events events;
  };
  // 3 << 20 is 3,145,728 bytes. The abort rows use this size so that progress is reported while
  // the transfer is still running.
  const std::string big(3 << 20, 'x');
  // Builds an arrange step that changes one limit and keeps the others. The change is captured by
  // value, because the step runs long after this call has returned.
  const auto limits = [&](std::function<void(ZEVRef::ServerLimits&)> change) {
    return [this, change] {
      ZEVRef::ServerLimits l = server_->Limits();
      change(l);
      server_->SetLimits(l);
    };
  };
  // Order matters only for the last row, which stops the server for good; any row added after it
  // would find no server.
  const std::vector<Row> rows = {
      {"a full folder",
       kUploadNew,
       limits([](ZEVRef::ServerLimits& l) { l.maxNumOfFilesInFolder = 0; }),
       false,
       {"BeforeUploadFile(1)", "UploadFileError(1):ServerException"}},
      {"a file over the size limit",
       kUploadNew,
       limits([](ZEVRef::ServerLimits& l) { l.maxFileSize = 3; }),
       false,
       {"BeforeUploadFile(1)", "UploadFileError(1):ForbiddenException"}},
      {"a full quota",
       kUploadModified,
       limits([](ZEVRef::ServerLimits& l) { l.storageQuota = 3; }),
       true,
       {"BeforeUploadFile(0)", "UploadFileError(0):InsufficientStorageException"}},
      {"an answer cut off: the file waits for the next pass",
       kUploadNew,
       [&] { AddServerFault(FaultInjector::Kind::kDrop, "/files/data", "POST", 0, 100); },
       false,
       {"BeforeUploadFile(1)", "UploadFileError(1):InternetException"}},
      {"an abort during a large upload",
       kUploadNew,
       [&] { delegate_->SetAbortCheck(boost::make_shared<AbortDuringTransfer>()); },
       true,
       {"BeforeUploadFile(1)", "UploadFileError(1):OperationAbortedException"}},
      {"an abort during a large download",
       kDownloadNew,
       [&] { delegate_->SetAbortCheck(boost::make_shared<AbortDuringTransfer>()); },
       true,
       {"BeforeDownloadFile(1)", "DownloadFileError(1):OperationAbortedException"}},
      {"armed new upload",
       kUploadNew,
       [&] { ArmFault(ZEV::GEN_UPLOADNEWFILE, 4, L""); },
       false,
       {"BeforeUploadFile(1)", "UploadFileError(1):LocalFileIOException"}},
      {"armed modified upload",
       kUploadModified,
       [&] { ArmFault(ZEV::GEN_UPLOADMODIFIEDFILE, 4, L""); },
       false,
       {"BeforeUploadFile(0)", "UploadFileError(0):LocalFileIOException"}},
      {"armed new download",
       kDownloadNew,
       [&] { ArmFault(ZEV::GEN_DOWNLOADNEWFILE, 4, L""); },
       false,
       {"BeforeDownloadFile(1)", "DownloadFileError(1):LocalFileIOException"}},
      {"armed modified download",
       kDownloadModified,
       [&] { ArmFault(ZEV::GEN_DOWNLOADMODIFIEDFILE, 4, L""); },
       false,
       {"BeforeDownloadFile(0)", "DownloadFileError(0):LocalFileIOException"}},
      {"armed download into a folder just selected: redownload events",
       kSelectiveSyncDownload,
       [&] { ArmFault(ZEV::GEN_DOWNLOADMODIFIEDFILE, 4, L""); },
       false,
       {"BeforeRedownloadFile", "RedownloadFileError(0):LocalFileIOException"}},
      {"a download of the wrong size",
       kDownloadNew,
       [&] { ArmFault(ZEV::GEN_DOWNLOADNEWFILE, 8, L""); },
       false,
       {"BeforeDownloadFile(1)", "DownloadFileError(1):UnexpectedFileSizeException"}},
      {"a download of the wrong size into a folder just selected",
       kSelectiveSyncDownload,
       [&] { ArmFault(ZEV::GEN_DOWNLOADMODIFIEDFILE, 8, L""); },
       false,
       {"BeforeRedownloadFile", "RedownloadFileError(0):UnexpectedFileSizeException"}},
      {"armed redownload",
       kRedownload,
       [&] { ArmFault(ZEV::GEN_REDOWNLOADFILE, 4, L""); },
       false,
       {"BeforeRedownloadFile", "RedownloadFileError(0):LocalFileIOException"}},
      {"a parent reference planted in the mirror",
       kDownloadNew,
       nullptr,
       false,
       {"BeforeDownloadFile(1)", "DownloadFileError(1):LocalFileIOException"}},
      // Last: the server does not come back.
      {"a lost connection",
       kUploadNew,
       [&] { server_->Stop(); },
       true,
       {"BeforeUploadFile(1)", "UploadFileError(1):InternetConnectionFailure"}},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new name for each row keeps files left by earlier rows from colliding with this one: the
    // first row uses f1.txt, the second f2.txt.
    const std::string name = "f" + std::to_string(++n) + ".txt";
    // The size hangs on the row's name: only names containing "large" get the big content, so
    // rewording one of the abort rows would quietly shrink its transfer.
    const bool large = std::string(r.name).find("large") != std::string::npos;
    const std::string bytes = large ? big : "some bytes";
    FilePtr file;
    std::vector<std::wstring> ids;
    switch (r.kind) {
      case kUploadNew: {
        WriteLocal(name, bytes);
        const FileInformation local = ScanLocal(name);
        file = Record(nullptr, &local, nullptr, nullptr);
        ids = {local.GetFileID()};
        break;
      }
      case kUploadModified: {
        const Pair pair = SynchronizedPair(name, "short");
        // Gives "some bytes and more", 19 bytes, which is well over the quota of 3 in the row that
        // uses it.
        WriteLocal(name, bytes + " and more");
        const FileInformation edited = ScanLocal(name);
        file = Record(&pair.local, &edited, &pair.remote, &pair.remote);
        break;
      }
      case kDownloadNew: {
        FileInformation remote = ServerFile(UploadByOtherClient(name, bytes));
        if (r.arrange == nullptr) {
          remote.SetFileName(L"..");
          // Changes the local mirror only; the server still knows the file by its proper name. The
          // handler therefore meets a name that the server's own checks never saw.
          ZEV::SQLiteFileServerDatabase(serverDB_).UpdateFile(remote);
          remote = ServerFile(remote.GetFileID());
          // Makes sure that the mirror gave the name back unaltered. Otherwise the download might
          // fail, or succeed, for some other reason.
          ASSERT_EQ(L"..", remote.GetFileName());
        }
        file = Record(nullptr, nullptr, nullptr, &remote);
        ids = {remote.GetFileID()};
        break;
      }
      case kDownloadModified:
      case kSelectiveSyncDownload: {
        const Pair pair = SynchronizedPair(name, "short");
        ReviseByOtherClient(pair.remote, bytes + " and more");
        const FileInformation revised = ServerFile(pair.remote.GetFileID());
        file = Record(&pair.local, &pair.local, &pair.remote, &revised);
        if (r.kind == kSelectiveSyncDownload) {
          // The handler and the states are the same as for a plain modified download. This action
          // bit alone makes the expected events those of a redownload.
          file->SyncActions = ZEV::FSA_SelectiveSyncFileDownload;
        }
        break;
      }
      case kRedownload: {
        const Pair pair = SynchronizedPair(name, bytes);
        // The file goes from the disk while sync.db keeps its row, and the record has no local
        // Current, which is the situation a redownload is meant for.
        RemoveLocal(name);
        file = Record(&pair.local, nullptr, &pair.remote, &pair.remote);
        break;
      }
    }
    // Both snapshots are taken after the setup, which itself writes files and rows, and before the
    // fault is arranged, so a later difference comes from the handler.
    const Contents disk = LocalContents();
    const std::vector<std::string> syncRows = SyncRows();
    // Calling an empty std::function would throw, and the row with the planted name has none.
    if (r.arrange) {
      r.arrange();
    }
    // Drops whatever the setup recorded, so that the comparison below sees the handler's events
    // alone.
    listener_->events.clear();
    ZEV::FolderPath path{RootRecord()};
    // The lambda lets both branches below share one call, with or without an expected exception.
    const auto run = [&] {
      switch (r.kind) {
        case kUploadNew:
          return delegate_->UploadNewFile(path, file);
        case kUploadModified:
          return delegate_->UploadModifiedFile(path, file);
        case kDownloadNew:
          return delegate_->DownloadNewFile(path, file);
        case kDownloadModified:
        case kSelectiveSyncDownload:
          return delegate_->DownloadModifiedFile(path, file);
        case kRedownload:
          return delegate_->RedownloadFile(path, file);
      }
      // Reached only for a kind without a case above. True then fails the check that expects
      // false, so a forgotten case does not go unnoticed.
      return true;
    };
    if (r.passEnds) {
      EXPECT_ANY_THROW(run());
    } else {
      EXPECT_FALSE(run());
    }
    EXPECT_EQ(r.events, listener_->FileEvents());
    // Catches a partly written download under the final name as well as a lost or renamed local
    // file.
    EXPECT_EQ(disk, LocalContents());
    EXPECT_EQ(syncRows, SyncRows());

    // Everything a row can arrange is undone here, apart from the stopped server: the armed fault,
    // the server faults, the limits and the abort check. A fault left behind would make the next
    // row fail for the wrong reason.
    DisarmFault();
    server_->Faults().Clear();
    server_->SetLimits(ZEVRef::ServerLimits());
    delegate_->SetAbortCheck(abort_);
  }
}

// Missing inputs are reported before anything happens: no event, no row
// removed, nothing transferred.
TEST_F(FileTransferTest, MissingStatesFailBeforeAnyEvent) {
  // One pair serves all rows, which works because no handler may change it.
  const Pair pair = SynchronizedPair("m.txt", "m");
  const FileInformation& l = pair.local;
  const FileInformation& s = pair.remote;
  using Handler = bool (ZEV::FileSynchronizationDelegate::*)(ZEV::FolderPath&, FilePtr);
  using D = ZEV::FileSynchronizationDelegate;
  struct Row {
    const char* name;
    Handler handler;
    FilePtr file;
    // The two flags say whether the folder record keeps its local and its server folder; false
    // takes that side away before the call.
    bool folderLocal;
    bool folderRemote;
  };
  // Each row lacks one input its handler needs. The first has all four file states and misses only
  // the server folder. The redownload rows have no local Current either, which is normal for a
  // file gone from the disk.
  const Row rows[] = {
      {"new upload without a server folder", &D::UploadNewFile, Record(&l, &l, &s, &s), true,
       false},
      {"new upload without local Current", &D::UploadNewFile, Record(&l, nullptr, &s, &s), true,
       true},
      {"modified upload without remote Last", &D::UploadModifiedFile, Record(&l, &l, nullptr, &s),
       true, true},
      {"modified upload without local Current", &D::UploadModifiedFile, Record(&l, nullptr, &s, &s),
       true, true},
      {"modified upload without remote Current", &D::UploadModifiedFile,
       Record(&l, &l, &s, nullptr), true, true},
      {"new download without a local folder", &D::DownloadNewFile, Record(&l, &l, &s, &s), false,
       true},
      {"new download without remote Current", &D::DownloadNewFile, Record(&l, &l, &s, nullptr),
       true, true},
      {"redownload without a local folder", &D::RedownloadFile, Record(&l, nullptr, &s, &s), false,
       true},
      {"redownload without remote Current", &D::RedownloadFile, Record(&l, nullptr, &s, nullptr),
       true, true},
      {"modified download without local Last", &D::DownloadModifiedFile,
       Record(nullptr, &l, &s, &s), true, true},
      {"modified download without remote Current", &D::DownloadModifiedFile,
       Record(&l, &l, &s, nullptr), true, true},
  };
  // Taken once for the whole table, so a change made by one row also shows up in the rows after
  // it.
  const std::vector<std::string> rowsBefore = SyncRows();
  const Contents disk = LocalContents();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    listener_->events.clear();
    const auto root = RootRecord();
    if (!r.folderLocal) {
      // Only the Current folder is cleared; the root record itself stays in the path, so the
      // handler has to look inside it to notice.
      root->LocalCheckpoint.SetCurrentFolder(nullptr);
    }
    if (!r.folderRemote) {
      root->RemoteCheckpoint.SetCurrentFolder(nullptr);
    }
    ZEV::FolderPath path{root};
    // The outer parentheses are needed because a call binds more tightly than the member pointer
    // operator.
    EXPECT_FALSE(((*delegate_).*r.handler)(path, r.file));
    // Not even a Before event may appear, since a listener would then wait for an After or error
    // event to close it.
    EXPECT_TRUE(listener_->events.empty());
    EXPECT_EQ(rowsBefore, SyncRows());
    EXPECT_EQ(disk, LocalContents());
  }
}

}  // namespace
