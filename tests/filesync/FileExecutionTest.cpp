// ctest-label: component
// The execution walk over the records of a folder tree, driven by a delegate
// whose handlers record their calls and answer as scripted, and the three
// catch ladders that every handler shares.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/FileActionFrame.h"
#include "filesync/FileDelegateFixture.h"
#include "filesync/RecordingStatusListener.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/TestAppManager.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/FolderSynchronizationAction.h"
#include "support/LogLines.h"

namespace {

using ZEV::FileInformation;
using ZEV::FolderInformation;
using ZEV::SynchronizedFile;
using ZEV::SynchronizedFolder;
using FilePtr = boost::shared_ptr<SynchronizedFile>;
using FolderPtr = boost::shared_ptr<SynchronizedFolder>;

// A delegate whose decision keeps the bits a test put on the record and
// whose handlers record "<handler>:<file name>", take their own bits off the
// record (as a recompute after the work would) and answer as scripted.
class ScriptedDelegate : public ZEV::FileSynchronizationDelegate {
 public:
  using ZEV::FileSynchronizationDelegate::FileSynchronizationDelegate;

  // Hands back the bits on the record as they stand. Run takes bits off the same field, so a
  // second question about the same record sees only the work that is still open.
  std::uint64_t GetFileSynchronizationActions(ZEV::FolderPath&, FilePtr file) override {
    return file->SyncActions;
  }

// The stringised #name ties the recorded text to the method's own name, so a call to UploadNewFile
// on file f is logged as "UploadNewFile:f" and a renamed override changes its log entry with it.
// The mask is handed to Run, which clears it.
#define SCRIPTED(name, bits) \
  bool name(ZEV::FolderPath& path, FilePtr file) override { return Run(#name, bits, path, file); }
  // Each handler clears one action constant, except DownloadModifiedFile, which clears two: an
  // ordinary modified download and a selective-sync download both end in that handler, so a record
  // that carries both must produce a single call.
  SCRIPTED(MoveLocalContent, ZEV::FSA_MoveLocalContentFile)
  SCRIPTED(SetLocalFileSyncable, ZEV::FSA_SetLocalFileSyncable)
  SCRIPTED(SetFileLocalContent, ZEV::FSA_SetFileLocalContent)
  SCRIPTED(RenameRemoteFile, ZEV::FSA_RenameRemoteFile)
  SCRIPTED(MoveRemoteFile, ZEV::FSA_MoveRemoteFile)
  SCRIPTED(UploadNewFile, ZEV::FSA_UploadNewFile)
  SCRIPTED(UploadModifiedFile, ZEV::FSA_UploadModifiedFile)
  SCRIPTED(HandleConflictingNewFile, ZEV::FSA_UploadDownloadNewConflict)
  SCRIPTED(HandleConflictingModifiedFile, ZEV::FSA_UploadDownloadExistingConflict)
  SCRIPTED(SetCapabilitiesLocalFile, ZEV::FSA_SetCapabilitiesLocalFile)
  SCRIPTED(RenameLocalFile, ZEV::FSA_RenameLocalFile)
  SCRIPTED(RedownloadFile, ZEV::FSA_RedownloadFile)
  SCRIPTED(RemoveLocalFile, ZEV::FSA_SelectiveSyncFileDelete)
  SCRIPTED(SetLocalFileParent, ZEV::FSA_SelectiveSyncFileSetParent)
  SCRIPTED(MoveLocalFileBack, ZEV::FSA_MoveReadOnlyFileBack)
  SCRIPTED(MoveLocalFile, ZEV::FSA_MoveLocalFile)
  SCRIPTED(DownloadNewFile, ZEV::FSA_DownloadNewFile)
  SCRIPTED(DownloadModifiedFile, ZEV::FSA_DownloadModifiedFile | ZEV::FSA_SelectiveSyncFileDownload)
  SCRIPTED(DeleteRemoteFile, ZEV::FSA_DeleteRemoteFile)
  SCRIPTED(DeleteLocalFile, ZEV::FSA_DeleteLocalFile)
#undef SCRIPTED

  std::vector<std::string> calls;
  // "<handler>:<file name>" -> what that call does instead of answering true.
  std::map<std::string, std::function<bool(ZEV::FolderPath&, FilePtr)>> script;

 private:
  // The order of steps matters to the tests. The call is recorded before the script runs, so a
  // handler that throws still appears in calls. The bits are cleared before it too, so they are
  // gone from the record even when the script answers false or throws.
  bool Run(const std::string& handler, std::uint64_t bits, ZEV::FolderPath& path, FilePtr file) {
    const std::string call = handler + ":" + ZEV::WideToUTF8(file->GetFileName());
    calls.push_back(call);
    file->SyncActions &= ~bits;
    // The key holds handler and file name, so a script for "UploadNewFile:3" leaves the same
    // handler untouched for file 2. Looking up with find instead of operator[] keeps unscripted
    // calls from adding empty functions to the map.
    const auto scripted = script.find(call);
    return scripted == script.end() ? true : scripted->second(path, file);
  }
};

// The low 22 bits without the database-only removal. That bit has to stay out: a record that
// carries it is dropped from sync.db and cleared without a handler being called, which would empty
// the expected call lists. The cast before the ~ makes the complement 64 bits wide.
const std::uint64_t kAllFileBits = 0x3fffff & ~std::uint64_t(ZEV::FSA_SyncDBFileRemove);

// The order the walk must keep for one record, compared element by element. Expected lists for
// partial runs are cut from it with Without, so a new handler belongs here at its exact place as
// well as among the SCRIPTED lines.
const std::vector<std::string> kFullOrder = {"MoveLocalContent",
                                             "SetLocalFileSyncable",
                                             "SetFileLocalContent",
                                             "RenameRemoteFile",
                                             "MoveRemoteFile",
                                             "UploadNewFile",
                                             "UploadModifiedFile",
                                             "HandleConflictingNewFile",
                                             "HandleConflictingModifiedFile",
                                             "SetCapabilitiesLocalFile",
                                             "RenameLocalFile",
                                             "RedownloadFile",
                                             "RemoveLocalFile",
                                             "SetLocalFileParent",
                                             "MoveLocalFileBack",
                                             "MoveLocalFile",
                                             "DownloadNewFile",
                                             "DownloadModifiedFile",
                                             "DeleteRemoteFile",
                                             "DeleteLocalFile"};

// The ID serves as the name too, as the tests that use it tell folders apart by ID alone.
FolderInformation FolderState(const std::wstring& id) {
  FolderInformation folder;
  folder.SetFolderID(id);
  folder.SetFolderName(id);
  return folder;
}

// A folder record that exists on both sides, as the folder analysis leaves it.
FolderPtr FolderRecord(const std::wstring& id, std::uint64_t actions = 0) {
  // The two sides get different IDs: FolderRecord(L"root") yields "local-root" and "remote-root".
  // Code that compares a file with the wrong side's folder therefore finds no match. No Last state
  // is set here.
  auto folder = boost::make_shared<SynchronizedFolder>();
  const FolderInformation local = FolderState(L"local-" + id);
  const FolderInformation remote = FolderState(L"remote-" + id);
  folder->LocalCheckpoint.SetCurrentFolder(&local);
  folder->RemoteCheckpoint.SetCurrentFolder(&remote);
  folder->SyncActions = actions;
  return folder;
}

FileInformation FileState(const std::wstring& id, const std::wstring& folderID,
                          const std::wstring& name) {
  FileInformation file;
  file.SetFileID(id);
  file.SetFolderID(folderID);
  file.SetFileName(name);
  return file;
}

// A record of `folder` present on both sides (both Current states in it).
FilePtr AddRecord(const FolderPtr& folder, const std::wstring& name, std::uint64_t actions) {
  // The file's folder IDs are read from the folder's own Current states, so the record starts out
  // as lying in this folder on both sides. Tests for moves then overwrite one side. A folder
  // without both Current states cannot be passed, since the pointers are dereferenced unchecked.
  auto file = boost::make_shared<SynchronizedFile>();
  const FileInformation local =
      FileState(L"local-" + name, folder->LocalCheckpoint.GetCurrentFolder()->GetFolderID(), name);
  const FileInformation remote = FileState(
      L"remote-" + name, folder->RemoteCheckpoint.GetCurrentFolder()->GetFolderID(), name);
  file->Local.SetCurrentFile(&local);
  file->Remote.SetCurrentFile(&remote);
  file->SyncActions = actions;
  // Records are appended, so the order of AddRecord calls is the order in which the tests expect
  // the walk to handle them.
  folder->Files.push_back(file);
  return file;
}

// Turns handler names into the form that Run records: {"RenameRemoteFile", "MoveRemoteFile"} with
// "f" gives "RenameRemoteFile:f" and "MoveRemoteFile:f", in the given order.
std::vector<std::string> Calls(const std::vector<std::string>& handlers, const std::string& file) {
  std::vector<std::string> calls;
  for (const std::string& handler : handlers) {
    calls.push_back(handler + ":" + file);
  }
  return calls;
}

// Works on its own copy of the list, which leaves kFullOrder intact for the next row. The
// remaining names keep their relative order, and a dropped name that is not in the list is
// ignored.
std::vector<std::string> Without(std::vector<std::string> handlers,
                                 const std::vector<std::string>& dropped) {
  for (const std::string& d : dropped) {
    // std::remove shifts the kept names forward and returns the new end; without the erase the
    // leftover tail would stay in the list.
    handlers.erase(std::remove(handlers.begin(), handlers.end(), d), handlers.end());
  }
  return handlers;
}

class FileExecutionTest : public ZEVTest::FileDelegateFixture {
 protected:
  // The listener and the abort check have default initialisers, so they already exist when the
  // body hands them to the delegate. Tests keep using the same two objects to read events and to
  // raise an abort in the middle of a walk.
  FileExecutionTest() {
    scripted_ = boost::make_shared<ScriptedDelegate>(
        local_, boost::make_shared<ZEVTest::UnbuiltServerHierarchy>(), database_, folderDelegate_,
        nullptr);
    scripted_->SetStatusListener(listener_);
    scripted_->SetAbortCheck(abort_);
  }

  // Starts the walk with the root as the only folder on the path and returns its answer. The path
  // is passed by reference and must come back with one entry, which shows that every subfolder
  // pushed on the way down was popped again. When the walk throws, that check is not reached.
  bool Walk(const FolderPtr& root) {
    ZEV::FolderPath path{root};
    const bool result = scripted_->SynchronizeFiles(path);
    EXPECT_EQ(1u, path.size());
    return result;
  }

  // Declared first among these members, so it is built before the delegate, the listener and the
  // abort check and destroyed after them.
  ZEVTest::ScopedTestAppManager appManager_;
  boost::shared_ptr<ScriptedDelegate> scripted_;
  boost::shared_ptr<ZEVTest::RecordingStatusListener> listener_ =
      boost::make_shared<ZEVTest::RecordingStatusListener>();
  boost::shared_ptr<ZEV::AbortOperationCheck> abort_ =
      boost::make_shared<ZEV::AbortOperationCheck>();
};

// Which handlers run for one record, in which order, and what the folder
// call answers.
TEST_F(FileExecutionTest, HandlersRunInTheirOrderAndStopAtTheGate) {
  struct Row {
    const char* name;
    std::uint64_t fileBits;
    // Goes onto the folder record, not the file: it lets a row show how the folder's own pending
    // action suppresses file handlers.
    std::uint64_t folderBits;
    const char* failing;  // the handler that answers false, or null
    std::vector<std::string> expected;
    bool result;
  };
  // The twelve handlers that a failed UploadNewFile holds back. MoveLocalFileBack and
  // MoveLocalFile come later in the order too but are left out here, because they run regardless.
  // Of the twenty names in the full order, eight remain for that row: the six up to and including
  // the failed upload, and these two moves.
  const std::vector<std::string> gatedAfterUpload = {
      "UploadModifiedFile",       "HandleConflictingNewFile", "HandleConflictingModifiedFile",
      "SetCapabilitiesLocalFile", "RenameLocalFile",          "RedownloadFile",
      "RemoveLocalFile",          "SetLocalFileParent",       "DownloadNewFile",
      "DownloadModifiedFile",     "DeleteRemoteFile",         "DeleteLocalFile"};
  // The failing handler stays in its row's expected list, since it was called and only its answer
  // was false. The last failure row shows that a handler outside the gate can still close it:
  // after MoveLocalFile, the sixteenth of twenty, just the two downloads and the two deletes are
  // missing.
  const Row rows[] = {
      {"every bit: every handler once, the downloads' two bits in one call", kAllFileBits, 0,
       nullptr, kFullOrder, true},
      {"a failed upload skips the later gated handlers, the moves still run", kAllFileBits, 0,
       "UploadNewFile", Without(kFullOrder, gatedAfterUpload), false},
      {"a failure before the first gated handler skips all gated ones", kAllFileBits, 0,
       "RenameRemoteFile",
       Without(kFullOrder,
               [&] {
                 // Builds the longer list on a copy, because other rows still use
                 // gatedAfterUpload. Appending the name at the end is fine, as Without does not
                 // depend on the order of what it drops. Seven handlers are left, MoveRemoteFile
                 // after the failed rename among them.
                 auto all = gatedAfterUpload;
                 all.push_back("UploadNewFile");
                 return all;
               }()),
       false},
      {"a failed non-gated handler late in the order", kAllFileBits, 0, "MoveLocalFile",
       Without(kFullOrder,
               {"DownloadNewFile", "DownloadModifiedFile", "DeleteRemoteFile", "DeleteLocalFile"}),
       false},
      {"a folder becoming syncable takes the local-content file with it", kAllFileBits,
       ZEV::FSA_SetFolderSyncable, nullptr, Without(kFullOrder, {"SetLocalFileSyncable"}), true},
      {"a folder being deleted runs no file delete", kAllFileBits, ZEV::FSA_DeleteRemoteFolder,
       nullptr, Without(kFullOrder, {"DeleteRemoteFile", "DeleteLocalFile"}), true},
      {"the selective-sync download alone",
       ZEV::FSA_SelectiveSyncFileDownload,
       0,
       nullptr,
       {"DownloadModifiedFile"},
       true},
      {"no bits, no handler", 0, 0, nullptr, {}, true},
  };
  // One delegate serves all rows, so the calls and the script of the row before have to go first;
  // a leftover script entry would make a later row fail its handler.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_->calls.clear();
    scripted_->script.clear();
    if (r.failing != nullptr) {
      // The key is completed with ":f" because the record added below is named f; with another
      // file name the script would not be found and the handler would answer true.
      scripted_->script[std::string(r.failing) + ":f"] = [](ZEV::FolderPath&, FilePtr) {
        return false;
      };
    }
    const FolderPtr root = FolderRecord(L"root", r.folderBits);
    AddRecord(root, L"f", r.fileBits);
    EXPECT_EQ(r.result, Walk(root));
    EXPECT_EQ(Calls(r.expected, "f"), scripted_->calls);
  }
}

// A moved file is one record in two folders; only the folder that holds the
// moved side's Current state runs the move. The other half is no failure.
TEST_F(FileExecutionTest, TheSourceHalfOfAMoveRunsNothing) {
  struct Row {
    const char* name;
    std::uint64_t bits;
    bool localElsewhere;
    bool remoteElsewhere;
    bool runs;
  };
  // A move that changes the local file is decided by where the server file lies, and
  // MoveRemoteFile by where the local file lies. Each kind appears with its deciding side in this
  // folder and elsewhere, apart from the set-parent bit, which is tried just with the server file
  // elsewhere.
  const Row rows[] = {
      {"server move, server file in this folder", ZEV::FSA_MoveLocalFile, true, false, true},
      {"server move, server file elsewhere", ZEV::FSA_MoveLocalFile, false, true, false},
      {"set-parent, server file elsewhere", ZEV::FSA_SelectiveSyncFileSetParent, false, true,
       false},
      {"local move, local file in this folder", ZEV::FSA_MoveRemoteFile, false, true, true},
      {"local move, local file elsewhere", ZEV::FSA_MoveRemoteFile, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_->calls.clear();
    const FolderPtr root = FolderRecord(L"root");
    // The extra upload bit shows that the whole record is passed over in the other half, not
    // merely its move: were just the move skipped, UploadModifiedFile would show up in calls.
    const FilePtr file = AddRecord(root, L"m", r.bits | ZEV::FSA_UploadModifiedFile);
    if (r.localElsewhere) {
      // A changed copy is set back as the Current state, so everything but the folder ID,
      // including file ID and name, still matches the record that AddRecord made.
      FileInformation local = *file->Local.GetCurrentFile();
      local.SetFolderID(L"local-other");
      file->Local.SetCurrentFile(&local);
    }
    if (r.remoteElsewhere) {
      FileInformation remote = *file->Remote.GetCurrentFile();
      remote.SetFolderID(L"remote-other");
      file->Remote.SetCurrentFile(&remote);
    }
    EXPECT_TRUE(Walk(root));
    // For a running half it is enough that something was called; the exact order is the subject of
    // the test above. The other half must call nothing and still answer true.
    if (r.runs) {
      EXPECT_FALSE(scripted_->calls.empty());
    } else {
      EXPECT_TRUE(scripted_->calls.empty());
      // The skipped half ends with no bits at all, even though no handler ran that could have
      // taken them off, so the walk itself has to clear them.
      EXPECT_EQ(0u, file->SyncActions);
    }
  }
}

TEST_F(FileExecutionTest, ARecordAppendedByAHandlerIsHandledInTheSameWalk) {
  const FolderPtr root = FolderRecord(L"root");
  AddRecord(root, L"a", ZEV::FSA_UploadModifiedFile);
  AddRecord(root, L"b", ZEV::FSA_DownloadNewFile);
  // The handler for a adds a record behind b while the walk is still going through this folder's
  // list. The expected order a, b, c therefore requires the walk to notice that Files has grown,
  // and not to rely on a size or position taken before the handler ran.
  scripted_->script["UploadModifiedFile:a"] = [&](ZEV::FolderPath& path, FilePtr) {
    auto split = boost::make_shared<SynchronizedFile>();
    // "remote-root" is the server ID that FolderRecord(L"root") gives its folder, so the new
    // record lies in the folder being walked. It has no local state, as befits a file that is
    // still to be downloaded.
    const FileInformation remote = FileState(L"remote-c", L"remote-root", L"c");
    split->Remote.SetCurrentFile(&remote);
    split->SyncActions = ZEV::FSA_DownloadNewFile;
    path.back()->Files.push_back(split);
    return true;
  };
  EXPECT_TRUE(Walk(root));
  EXPECT_EQ(
      (std::vector<std::string>{"UploadModifiedFile:a", "DownloadNewFile:b", "DownloadNewFile:c"}),
      scripted_->calls);
}

TEST_F(FileExecutionTest, AFolderBeingDeletedLogsOneSkipLinePerRecord) {
  // The folder carries the local delete, yet the remote file delete of y is dropped as well:
  // either side's folder delete makes the single file deletes needless. Work other than a delete,
  // here the upload of y, still runs.
  const FolderPtr root = FolderRecord(L"root", ZEV::FSA_DeleteLocalFolder);
  AddRecord(root, L"x", ZEV::FSA_DeleteLocalFile);
  AddRecord(root, L"y", ZEV::FSA_DeleteRemoteFile | ZEV::FSA_UploadModifiedFile);
  AddRecord(root, L"z", 0);
  // Has to exist before the walk starts, so that the lines written during it can be searched
  // afterwards.
  ZEVTest::LogLines log;
  EXPECT_TRUE(Walk(root));
  EXPECT_EQ(std::vector<std::string>{"UploadModifiedFile:y"}, scripted_->calls);
  const auto skipped = log.Containing("Skipping delete of");
  // Three lines for three records, although z has no delete bit: the line is written per record
  // and not per dropped delete. The assertion must stop the test on a wrong count, because the
  // next line reads the first element.
  ASSERT_EQ(3u, skipped.size());
  EXPECT_NE(std::string::npos, skipped[0].find("already deleting folder"));
}

// Files of a folder come before its subfolders; a subfolder that could not
// be made fails its ancestors but not its siblings.
TEST_F(FileExecutionTest, AFailedSubfolderCreationFailsEveryAncestorOnly) {
  const FolderPtr root = FolderRecord(L"root");
  const FolderPtr a = FolderRecord(L"a");
  const FolderPtr failed = FolderRecord(L"failed");
  const FolderPtr sibling = FolderRecord(L"sibling");
  const FolderPtr b = FolderRecord(L"b");
  // The only source of failure in this tree, as no handler is scripted and every call therefore
  // answers true. Any false answer of the walk comes from this flag.
  failed->CreateFailed = true;
  // The tree is root with a and b, and failed and sibling below a. The sibling shows that the walk
  // goes on after the failure, and b shows that it also goes on one level higher.
  root->Subfolders = {a, b};
  a->Subfolders = {failed, sibling};
  AddRecord(root, L"r", ZEV::FSA_DownloadNewFile);
  AddRecord(failed, L"never", ZEV::FSA_DownloadNewFile);
  const FilePtr s = AddRecord(sibling, L"s", ZEV::FSA_DownloadNewFile);
  AddRecord(b, L"bb", ZEV::FSA_DownloadNewFile);

  // False has to travel from the failed folder through a to root. The calls show the order: r
  // before any subfolder, then s inside a, then bb. The failed folder is not entered, so its file
  // gets no call and the events hold four pairs, for root, a, sibling and b.
  EXPECT_FALSE(Walk(root));
  EXPECT_EQ(
      (std::vector<std::string>{"DownloadNewFile:r", "DownloadNewFile:s", "DownloadNewFile:bb"}),
      scripted_->calls);
  // Each folder's After event comes before its subfolders are entered.
  EXPECT_EQ((std::vector<std::string>{
                "BeforeSynchronizeFolderContents", "AfterSynchronizeFolderContents",
                "BeforeSynchronizeFolderContents", "AfterSynchronizeFolderContents",
                "BeforeSynchronizeFolderContents", "AfterSynchronizeFolderContents",
                "BeforeSynchronizeFolderContents", "AfterSynchronizeFolderContents"}),
            listener_->events);

  // A subfolder that already stands on the path is not entered again.
  scripted_->calls.clear();
  // The first walk took this bit off when it ran the download, so it has to be set again for the
  // second walk to have something to record.
  s->SyncActions = ZEV::FSA_DownloadNewFile;
  // Closes a ring: a holds sibling and sibling holds a. Without the check against the folders on
  // the path, the walk would go down this ring without end.
  sibling->Subfolders = {a};
  // The walk starts at the last folder of the path, with root standing above it. So r and bb are
  // not visited, and the answer is again false because the failed folder still lies below a.
  ZEV::FolderPath path{root, a};
  EXPECT_FALSE(scripted_->SynchronizeFiles(path));
  EXPECT_EQ(std::vector<std::string>{"DownloadNewFile:s"}, scripted_->calls);
  sibling->Subfolders.clear();  // the records must not keep each other alive
}

// A record without a Current state on either side, or marked for the
// database only, leaves sync.db and ends cleared, whatever else its bits ask.
TEST_F(FileExecutionTest, ARecordGoneOnBothSidesLeavesNoRowAndEndsCleared) {
  struct Row {
    const char* name;
    bool withCurrents;
    std::uint64_t bits;
  };
  const Row rows[] = {
      {"gone on both sides", false, ZEV::FSA_UploadNewFile | ZEV::FSA_DeleteLocalFile},
      {"database-only removal", true, ZEV::FSA_SyncDBFileRemove | ZEV::FSA_DownloadNewFile},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    scripted_->calls.clear();
    const FolderPtr root = FolderRecord(L"root");
    const FilePtr file = AddRecord(root, L"g", r.bits);
    // These copies must be taken while the Current states are still there, since one row sets them
    // to null below. They become the Last states and are also what the database is filled with.
    const FileInformation localLast = *file->Local.GetCurrentFile();
    const FileInformation remoteLast = *file->Remote.GetCurrentFile();
    file->Local.SetLastFile(&localLast);
    file->Remote.SetLastFile(&remoteLast);
    // The second row keeps both Current states, so its removal can come from the database-only bit
    // alone and not from missing files.
    if (!r.withCurrents) {
      file->Local.SetCurrentFile(nullptr);
      file->Remote.SetCurrentFile(nullptr);
    }
    // Puts the pair into sync.db, and the assertion after it proves that a row exists. Without
    // that, the lookups at the end would fail to find anything even if the walk removed nothing.
    database_->CorrelateFiles(localLast, remoteLast);
    ZEV::FileInformation stored;
    ASSERT_TRUE(database_->GetFileInformation(localLast.GetFileID(), stored));

    EXPECT_TRUE(Walk(root));
    EXPECT_TRUE(scripted_->calls.empty());
    EXPECT_TRUE(file->IsClear());
    EXPECT_EQ(0u, file->SyncActions);
    // Both IDs are looked up, because the pair is reachable from either side and neither half may
    // stay behind.
    EXPECT_FALSE(database_->GetFileInformation(localLast.GetFileID(), stored));
    EXPECT_FALSE(database_->GetFileInformation(remoteLast.GetFileID(), stored));
  }
}

TEST_F(FileExecutionTest, AnAbortInTheThirdRecordLeavesTheFirstTwoDone) {
  struct Row {
    const char* name;
    bool fromHandler;  // else from the abort check polled at the record
  };
  // Both rows stop at the third record but by different routes: in the first its handler is called
  // and throws, in the second the walk's own check throws before the handler is reached.
  for (const Row& r : {Row{"thrown by a handler", true}, Row{"set by another thread", false}}) {
    SCOPED_TRACE(r.name);
    scripted_->calls.clear();
    scripted_->script.clear();
    listener_->events.clear();
    // The abort flag, like the script and the events, outlives a row. A flag left set would stop
    // the next walk before its first record.
    abort_->SetAborted(false);
    const FolderPtr root = FolderRecord(L"root");
    for (const wchar_t* name : {L"1", L"2", L"3", L"4"}) {
      AddRecord(root, name, ZEV::FSA_UploadNewFile);
    }
    // Raises the flag from inside record 2 and still answers true, which stands for another thread
    // aborting while a file is in work. That record is finished normally, and the poll at record 3
    // finds the flag.
    scripted_->script["UploadNewFile:2"] = [&](ZEV::FolderPath&, FilePtr) {
      if (!r.fromHandler) {
        abort_->SetAborted(true);
      }
      return true;
    };
    scripted_->script["UploadNewFile:3"] = [](ZEV::FolderPath&, FilePtr) -> bool {
      throw ZEV::OperationAbortedException();
    };
    EXPECT_THROW(Walk(root), ZEV::OperationAbortedException);
    const std::vector<std::string> done = {"UploadNewFile:1", "UploadNewFile:2"};
    std::vector<std::string> expected = done;
    // "UploadNewFile:3" is expected just when the handler threw, because Run records a call before
    // running its script. File 4 is missing from both lists.
    if (r.fromHandler) {
      expected.push_back("UploadNewFile:3");
    }
    EXPECT_EQ(expected, scripted_->calls);
    // The folder's walk ends there: no After event.
    EXPECT_EQ(std::vector<std::string>{"BeforeSynchronizeFolderContents"}, listener_->events);
  }
}

// ---- The catch ladders --------------------------------------------------

enum class Outcome { kFalse, kRethrown };

// Runs `ladder` inside the catch clause of `thrown`, as a handler does, and
// answers how it ended.
Outcome RunLadder(const std::function<void()>& thrown, const std::function<bool()>& ladder) {
  // The inner catch gives the ladder a current exception, which it needs because nothing is passed
  // to it as an argument. The outer catch sees what the ladder lets out, whatever its type; which
  // exception it was is checked through the recorded event instead.
  try {
    try {
      thrown();
    } catch (...) {
      // A ladder has two ways to end: it throws on, or it answers false. True would report a
      // failed action as done.
      EXPECT_FALSE(ladder());
      return Outcome::kFalse;
    }
  } catch (...) {
    return Outcome::kRethrown;
  }
  // Reached when thrown returned normally, which would make a table row meaningless, so it counts
  // as a test failure. The value returned after it just completes the function.
  ADD_FAILURE() << "nothing thrown";
  return Outcome::kFalse;
}

// One exception and what a ladder must make of it. The events are complete, so an empty list
// demands silence, and each entry ends with the type of the exception that the event was given,
// which shows that the most derived type arrived.
struct LadderRow {
  const char* name;
  std::function<void()> thrown;
  std::vector<std::string> events;
  Outcome outcome;
};

// Tests the ladders directly on frames, without a walk and without the scripted handlers: the
// frames are built on the fixture's delegate_, which gets the same recording listener here.
class ActionFrameTest : public FileExecutionTest {
 protected:
  ActionFrameTest() {
    delegate_->SetStatusListener(listener_);
    file_ = AddRecord(folder_, L"f", 0);
  }

  // Runs each row with cleared events, a new exception handler and a new frame, so no count or
  // closed state leaks from one row into the next. The caller picks the ladder under test by the
  // function it passes.
  void ExpectTable(const std::vector<LadderRow>& rows,
                   const std::function<bool(ZEV::FileActionFrame&)>& ladder) {
    for (const LadderRow& r : rows) {
      SCOPED_TRACE(r.name);
      listener_->events.clear();
      // A new handler per row: the HTTP 500 count starts at 0.
      delegate_->SetExceptionHandler(
          boost::make_shared<ZEV::SyncEngineExceptionHandler>(listener_));
      // Built after the events were cleared, and the expected lists hold error events alone:
      // making a frame by itself reports nothing.
      ZEV::FileActionFrame frame(*delegate_, path_, file_);
      EXPECT_EQ(r.outcome, RunLadder(r.thrown, [&] { return ladder(frame); }));
      EXPECT_EQ(r.events, listener_->events);
    }
  }

  // The returned function keeps a reference to the frame and asks it for the folder when the error
  // is reported. It must not outlive that frame, which holds here because both are used within one
  // row or one loop turn.
  ZEV::FileActionFrame::ErrorEvent RenameError(ZEV::FileActionFrame& frame) {
    return [this, &frame](const std::exception& e) {
      listener_->RenameFileError(frame.Folder(), file_, ZEV::kRemoteToLocal, e);
    };
  }

  // The order of these members matters: path_ is built from folder_, and the constructor body then
  // adds file_ to that folder.
  FolderPtr folder_ = FolderRecord(L"root");
  ZEV::FolderPath path_{folder_};
  FilePtr file_;
  // The three strings differ from each other, but the tests compare outcomes and events, not these
  // texts.
  const ZEV::LadderTexts texts_{L"rethrow: ", L"server: ", L"false: "};
};

// Returns its argument unchanged and exists for its return type. Every lambda has a type of its
// own, so a braced list of bare lambdas could not be looped over; wrapped this way they all become
// the same std::function.
std::function<void()> Throws(std::function<void()> thrower) { return thrower; }

const auto kConnection = [] { throw ZEV::InternetConnectionFailure(L"WinInet", 12029, "conn"); };
const auto kAuthentication = [] { throw ZEV::AuthenticationFailedException(401, "auth"); };
const auto kAbort = [] { throw ZEV::OperationAbortedException(); };
const auto kServer403 = [] { throw ZEV::ServerException(403, "server"); };
const auto kServer500 = [] { throw ZEV::ServerException(500, "server"); };
const auto kLocalIO = [] { throw ZEV::LocalFileIOException(5); };
const auto kNotFound = [] { throw ZEV::FileNotFoundException(); };
const auto kAccessDenied = [] { throw ZEV::LocalFileAccessDeniedException(); };
const auto kTransfer = [] {
  throw ZEV::FileTransferException(ZEV::FileTransferException::FileVersionConflict, "xfer");
};
const auto kStorage = [] { throw ZEV::InsufficientStorageException(); };
const auto kForbidden = [] { throw ZEV::ForbiddenException(); };
const auto kSize = [] { throw ZEV::UnexpectedFileSizeException(4, 3); };
const auto kPlain = [] { throw std::runtime_error("plain"); };
// An int has no std::exception base, so there is nothing to hand to an error event. Every ladder
// must let it through with no event.
const auto kNotStd = [] { throw 42; };

// Connection loss, a failed sign-in and an abort travel on, as the files after this one would meet
// them too, while other standard exceptions cost just the file. The event is reported in both
// cases, so the listener hears of a failure even when the walk ends.
TEST_F(ActionFrameTest, NetworkLadder) {
  ExpectTable(
      {
          {"connection failure",
           kConnection,
           {"RenameFileError(1):InternetConnectionFailure"},
           Outcome::kRethrown},
          {"failed sign-in, before its base",
           kAuthentication,
           {"RenameFileError(1):AuthenticationFailedException"},
           Outcome::kRethrown},
          {"abort", kAbort, {"RenameFileError(1):OperationAbortedException"}, Outcome::kRethrown},
          {"server refusal", kServer403, {"RenameFileError(1):ServerException"}, Outcome::kFalse},
          {"a first HTTP 500", kServer500, {"RenameFileError(1):ServerException"}, Outcome::kFalse},
          {"local failure", kLocalIO, {"RenameFileError(1):LocalFileIOException"}, Outcome::kFalse},
          {"anything else", kPlain, {"RenameFileError(1):runtime_error"}, Outcome::kFalse},
          {"not a std::exception: not caught", kNotStd, {}, Outcome::kRethrown},
      },
      [&](ZEV::FileActionFrame& frame) { return frame.NetworkLadder(texts_, RenameError(frame)); });
}

// Differs from the network ladder in what ends the walk: among standard exceptions here it is the
// abort. A connection failure, which the network ladder throws on, answers false.
TEST_F(ActionFrameTest, LocalLadder) {
  ExpectTable(
      {
          {"abort", kAbort, {"RenameFileError(1):OperationAbortedException"}, Outcome::kRethrown},
          {"connection failure fails the file only",
           kConnection,
           {"RenameFileError(1):InternetConnectionFailure"},
           Outcome::kFalse},
          {"server refusal", kServer500, {"RenameFileError(1):ServerException"}, Outcome::kFalse},
          {"not a std::exception: not caught", kNotStd, {}, Outcome::kRethrown},
      },
      [&](ZEV::FileActionFrame& frame) { return frame.LocalLadder(texts_, RenameError(frame)); });
  // A handler without an error event logs and answers alike.
  ExpectTable({{"no event", kPlain, {}, Outcome::kFalse}},
              [&](ZEV::FileActionFrame& frame) { return frame.LocalLadder(texts_, nullptr); });
}

TEST_F(ActionFrameTest, TransferLadder) {
  // Builds the event for the handler's own clause. It reports the same event with the same flag as
  // the member pointer passed to the ladder below, so all rows of the table read alike whichever
  // clause caught the exception.
  const auto ownError = [this](ZEV::FileActionFrame& frame) {
    return [this, &frame](const std::exception& e) {
      listener_->UploadFileError(frame.Folder(), file_, true, e);
    };
  };
  ExpectTable(
      {
          {"the handler's own clause",
           kForbidden,
           {"UploadFileError(1):ForbiddenException"},
           Outcome::kFalse},
          {"access denied",
           kAccessDenied,
           {"UploadFileError(1):LocalFileAccessDeniedException"},
           Outcome::kFalse},
          {"local I/O, a missing file included",
           kNotFound,
           {"UploadFileError(1):FileNotFoundException"},
           Outcome::kFalse},
          {"transfer failure",
           kTransfer,
           {"UploadFileError(1):FileTransferException"},
           Outcome::kFalse},
          {"connection failure",
           kConnection,
           {"UploadFileError(1):InternetConnectionFailure"},
           Outcome::kRethrown},
          {"full quota",
           kStorage,
           {"UploadFileError(1):InsufficientStorageException"},
           Outcome::kRethrown},
          {"failed sign-in",
           kAuthentication,
           {"UploadFileError(1):AuthenticationFailedException"},
           Outcome::kRethrown},
          {"abort", kAbort, {"UploadFileError(1):OperationAbortedException"}, Outcome::kRethrown},
          {"server refusal", kServer403, {"UploadFileError(1):ServerException"}, Outcome::kFalse},
          {"another handler's own type",
           kSize,
           {"UploadFileError(1):UnexpectedFileSizeException"},
           Outcome::kFalse},
          {"anything else", kPlain, {"UploadFileError(1):runtime_error"}, Outcome::kFalse},
          {"not a std::exception: not caught", kNotStd, {}, Outcome::kRethrown},
      },
      [&](ZEV::FileActionFrame& frame) {
        // The template argument is the exception type the handler wants to treat itself, with its
        // own text and event. The remaining clauses report through the member pointer and the
        // flag. A full quota is thrown on here, while other transfer failures fail the file.
        return frame.TransferLadder<ZEV::ForbiddenException>(
            L"own: ", ownError(frame), &ZEV::IFileSynchronizationStatusListener::UploadFileError,
            true);
      });
}

// One count of HTTP 500 answers per pass, shared by every ladder: the pass
// ends at the tenth.
TEST_F(ActionFrameTest, TheTenthHTTP500OfAPassIsRethrown) {
  // Odd turns use the transfer ladder and even ones the network ladder, so neither gets beyond
  // five by itself. The tenth turn is rethrown only if both add to one count. Each turn has its
  // own frame, so the count lives with the delegate's exception handler, which this test does not
  // replace.
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    ZEV::FileActionFrame frame(*delegate_, path_, file_);
    const auto ladder = [&] {
      return i % 2 == 0 ? frame.NetworkLadder(texts_, RenameError(frame))
                        : frame.TransferLadder<ZEV::ForbiddenException>(
                              L"own: ", nullptr,
                              &ZEV::IFileSynchronizationStatusListener::UploadFileError, true);
    };
    EXPECT_EQ(i < 10 ? Outcome::kFalse : Outcome::kRethrown, RunLadder(kServer500, ladder));
  }
}

// Once the After event is out, what a follow-up lets through travels on
// without a second closing event and without being counted again.
TEST_F(ActionFrameTest, AClosedFrameLetsEveryFailureTravelOn) {
  // The first two exceptions would answer false on an open frame, so their rethrow is the effect
  // of Closed. The third is rethrown either way and checks that it brings no event.
  for (const auto& thrown : {Throws(kServer500), Throws(kPlain), Throws(kConnection)}) {
    listener_->events.clear();
    ZEV::FileActionFrame frame(*delegate_, path_, file_);
    frame.Closed();
    EXPECT_EQ(Outcome::kRethrown,
              RunLadder(thrown, [&] { return frame.NetworkLadder(texts_, RenameError(frame)); }));
    // The same closed frame is used for the second ladder, so being closed is a lasting state that
    // the first ladder did not use up.
    EXPECT_EQ(Outcome::kRethrown, RunLadder(thrown, [&] {
                return frame.TransferLadder<ZEV::ForbiddenException>(
                    L"own: ", nullptr, &ZEV::IFileSynchronizationStatusListener::UploadFileError,
                    true);
              }));
    EXPECT_TRUE(listener_->events.empty());
  }
  // None of those 500s was counted: nine more still only fail their files.
  for (int i = 0; i < 9; ++i) {
    // The loop above sent an HTTP 500 through two ladders. Had both been counted, the eighth call
    // here would be the tenth in all and answer true; starting from zero, nine calls stay below
    // the limit.
    EXPECT_FALSE(delegate_->GetExceptionHandler()->RethrowHTTPException(500));
  }
}

}  // namespace
