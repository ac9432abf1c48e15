/*
 * Drives the status cache by hand: tests change a real folder and sync.db, then raise the
 * broadcaster's events that a synchronisation pass would raise. Analyse turns the current disk,
 * local view and sync.db into folder and file records, and RaiseAnalysis, Upload and Download pass
 * those records to the broadcaster, which feeds the cache. NotificationRecorder collects what the
 * cache posts, and State asks the cache directly. Paths are relative to the root with '/' between
 * parts, and the empty string is the root. A path must have been in the last Analyse before
 * Upload, Download, Folder or File can use it.
 */
#pragma once

// A real workspace for the status cache: a root folder "Tarnwick" in a fresh
// temporary folder with lwv.db, syncid.db and sync.db beside it; a context
// over them (the synchronisation thread's), the real broadcaster with the
// cache registered, a miniature folder analysis that builds a pass's records
// from the disk, the local view and sync.db, and a recorder of the state
// notifications.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "events/ShellSynchronizationStatusListener.h"
#include "events/SynchronizationEventBroadcaster.h"
#include "filesync/IFileSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TextUtils.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "serverapi/IFileSynchronizationContext.h"
#include "support/TempHome.h"
#include "support/WideText.h"

namespace ZEVTest {

using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;
using FolderPtr = boost::shared_ptr<ZEV::SynchronizedFolder>;
using FilePtr = boost::shared_ptr<ZEV::SynchronizedFile>;

// The fixture fills this by position, so the order of the members must stay root, lwv, ids, sync.
struct WorkspaceFiles {
  std::string root;
  std::string lwv;
  std::string ids;
  std::string sync;
};

// The file half of a pass is not part of these tests; only its database is.
class DatabaseOnlyFileDelegate : public ZEV::IFileSynchronizationDelegate {
 public:
  explicit DatabaseOnlyFileDelegate(boost::shared_ptr<ZEV::IFileSynchronizationDatabase> db)
      : db_(db) {}
  // The three operations throw instead of doing nothing, so a cache that starts file work through
  // this delegate fails visibly. The setters below are accepted and ignored.
  void AnalyzeFiles(ZEV::FolderPath&) override { throw ZEV::MethodNotSupportedException(); }
  bool DeleteFilesReplacedByFolders(ZEV::FolderPath&) override {
    throw ZEV::MethodNotSupportedException();
  }
  bool SynchronizeFiles(ZEV::FolderPath&) override { throw ZEV::MethodNotSupportedException(); }
  void SetStatusListener(boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>) override {}
  void SetAbortCheck(boost::shared_ptr<ZEV::IAbortOperationCheck>) override {}
  void SetExceptionHandler(boost::shared_ptr<ZEV::SyncEngineExceptionHandler>) override {}
  boost::shared_ptr<ZEV::IFileSynchronizationDatabase> GetFileSynchronizationDatabase() override {
    return db_;
  }

 private:
  boost::shared_ptr<ZEV::IFileSynchronizationDatabase> db_;
};

// A context with a real local hierarchy and a real sync.db connection of its
// own; CreateNewContext opens new ones on the same files.
class WorkspaceContext : public ZEV::IFileSynchronizationContext {
 public:
  explicit WorkspaceContext(const WorkspaceFiles& files)
      : files_(files),
        hierarchy_(boost::make_shared<ZEV::LocalFileHierarchy>(
            W(files.root), W(files.lwv), W(files.ids), std::wstring(), false)),
        db_(boost::make_shared<SyncDatabase>(W(files.sync))),
        delegate_(boost::make_shared<DatabaseOnlyFileDelegate>(db_)) {}

  boost::shared_ptr<ZEV::ILocalFileHierarchy> GetLocalFolders() override { return hierarchy_; }
  // The remote hierarchy, folder delegate and transfer strategy are null: what the server holds is
  // described by the fixture's records, never by this context.
  boost::shared_ptr<ZEV::IFileHierarchy> GetRemoteFolders() override { return nullptr; }
  boost::shared_ptr<ZEV::IFolderSynchronizationDelegate> GetFolderSynchronizationDelegate()
      override {
    return nullptr;
  }
  boost::shared_ptr<ZEV::IFileSynchronizationDelegate> GetFileSynchronizationDelegate() override {
    return delegate_;
  }
  boost::shared_ptr<ZEV::IFileTransferStrategy> GetFileTransferStrategy() override {
    return nullptr;
  }
  bool IsRealTimeEventsEnabled() override { return false; }
  bool IsSynchronizationEnabled() override { return true; }
  // The new context gets its own hierarchy and its own database connection, so a user on another
  // thread does not share these objects with the caller.
  boost::shared_ptr<ZEV::IFileSynchronizationContext> CreateNewContext() override {
    ++contextsMade;
    return boost::make_shared<WorkspaceContext>(files_);
  }
  void SetDefaultRetryTimeOut(unsigned long long) override {}
  void SetMaxRetryTimeOut(unsigned long long) override {}
  void DegradeRetryTimeOut() override {}
  void ResetRetryTimeOut() override {}
  unsigned long long GetRetryTimeOut() override { return 0; }

  ZEV::LocalFileHierarchy& Hierarchy() { return *hierarchy_; }
  SyncDatabase& Database() { return *db_; }

  // Counts calls on this object only; a context made by CreateNewContext starts again at 0.
  int contextsMade = 0;

 private:
  WorkspaceFiles files_;
  // Members are initialised in this order, and delegate_ is built from db_, so db_ must stay above
  // it.
  boost::shared_ptr<ZEV::LocalFileHierarchy> hierarchy_;
  boost::shared_ptr<SyncDatabase> db_;
  boost::shared_ptr<DatabaseOnlyFileDelegate> delegate_;
};

// Records every state notification posted on the default centre as
// "<name> <FilePath>", with the thread it was posted on.
class NotificationRecorder {
 public:
  // One observer per name, all writing to one list, so a test can check the order of notifications
  // across different names.
  NotificationRecorder() {
    for (const wchar_t* name : {L"ZEVFileUnsynced", L"ZEVFileSyncronizing", L"ZEVFileSynced",
                                L"ZEVLocalOnlyUnsynced", L""}) {
      ids_.push_back(ZEV::NotificationCenter::Default().AddObserver(
          name, [this](const ZEV::Notification& n) { Record(n); }));
    }
  }
  // The callbacks hold a plain pointer to this object, so they must be removed before it goes.
  // Copying is disabled for the same reason.
  ~NotificationRecorder() {
    for (auto id : ids_) {
      ZEV::NotificationCenter::Default().RemoveObserver(id);
    }
  }
  NotificationRecorder(const NotificationRecorder&) = delete;
  NotificationRecorder& operator=(const NotificationRecorder&) = delete;

  // Hands over what was recorded since the last call and starts afresh. It also drops the thread
  // IDs, so call Threads first when both are wanted.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(seen_);
    threads_.clear();
    return taken;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  // Each userInfo entry becomes " key=value", giving for instance "ZEVFileSynced
  // FilePath=Docs/a.txt". An entry besides FilePath would lengthen the text and make a comparison
  // with Posted fail.
  void Record(const ZEV::Notification& n) {
    std::string text = N(n.name);
    for (const auto& entry : n.userInfo) {
      text += " " + N(entry.first) + "=" + N(entry.second);
    }
    // Notifications can arrive on the synchronisation thread while the test reads the list on its
    // own. The text is built before the lock is taken.
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(text);
    threads_.push_back(std::this_thread::get_id());
  }

  std::vector<ZEV::NotificationCenter::ObserverID> ids_;
  // Guards seen_ and threads_, which grow together: entry i of one belongs to entry i of the
  // other.
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::vector<std::thread::id> threads_;
};

// The notification text NotificationRecorder makes.
inline std::string Posted(const std::string& name, const std::string& path) {
  return name + " FilePath=" + path;
}

class StatusCacheFixture : public ::testing::Test {
 public:
  StatusCacheFixture()
      : files_{dir_.Sub("Tarnwick"), dir_.Sub("lwv.db"), dir_.Sub("syncid.db"),
               dir_.Sub("sync.db")},
        context_(MakeContext(files_)),
        cache_(boost::make_shared<ZEV::ShellSynchronizationStatusListener>()) {
    // The broadcaster gets its context before the cache is added; a test that builds a second
    // broadcaster keeps to the same order.
    broadcaster_.Initialize(context_);
    broadcaster_.AddStatusListener(cache_);
    // Gives the root its record in sync.db, so that FolderRecord finds last states for it and it
    // does not look like a new folder.
    MarkFolderSynced("");
  }

  // ---- The disk and the local view ----
  std::string Abs(const std::string& relative) const {
    return relative.empty() ? files_.root : files_.root + "/" + relative;
  }
  void MakeFolder(const std::string& relative) {
    // Parents must be made first, "Docs" before "Docs/Sub". A failed ASSERT leaves only this
    // helper, skipping Reconcile, while the calling test goes on.
    ASSERT_EQ(0, ::mkdir(Abs(relative).c_str(), 0755)) << relative;
    Reconcile();
  }
  void WriteFile(const std::string& relative, const std::string& content) {
    {
      // The inner block closes the stream, so the content is written out before Reconcile looks at
      // the disk. Existing content is replaced, which is how tests modify a file.
      std::ofstream out(Abs(relative), std::ios::binary | std::ios::trunc);
      out << content;
      ASSERT_TRUE(out.good()) << relative;
    }
    Reconcile();
  }
  void Reconcile() { context_->Hierarchy().Update(nullptr, false); }
  ZEV::FolderInformation LocalFolder(const std::string& relative) {
    return relative.empty() ? context_->Hierarchy().GetTopLevelFolder()
                            : context_->Hierarchy().GetFolderInformationForPath(W(Abs(relative)));
  }
  ZEV::FileInformation LocalFile(const std::string& relative) {
    return context_->Hierarchy().GetFileInformationForPath(W(Abs(relative)));
  }

  // ---- The server side and sync.db ----
  static std::wstring ServerID(const std::string& relative) { return W("S:" + relative); }
  // "Docs/Sub/one.txt" gives "Docs/Sub"; "top.txt" gives the empty string, the root.
  static std::string Parent(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
  }
  ZEV::FolderInformation ServerFolder(const std::string& relative) {
    // Starts from the local folder and changes only the IDs, so the folder must already be in the
    // local view.
    ZEV::FolderInformation folder = LocalFolder(relative);
    folder.SetFolderID(ServerID(relative));
    // Parent of the root is again the root, so without this case the root would be recorded as its
    // own parent.
    folder.SetParentFolderID(relative.empty() ? std::wstring() : ServerID(Parent(relative)));
    return folder;
  }
  ZEV::FileInformation ServerFile(const std::string& relative, const std::wstring& version) {
    ZEV::FileInformation file = LocalFile(relative);
    file.SetFileID(ServerID(relative));
    file.SetFolderID(ServerID(Parent(relative)));
    file.SetContentVersion(version);
    return file;
  }
  // Records the folder (or file) as synchronised: both sides' last states.
  void MarkFolderSynced(const std::string& relative) {
    context_->Database().CorrelateFolders(LocalFolder(relative), ServerFolder(relative));
  }
  void MarkFileSynced(const std::string& relative, const std::wstring& version = L"sv1") {
    // Takes the local file as it is now. A WriteFile after this call therefore makes the file
    // locally modified: its current state moves on while its last state stays in sync.db.
    context_->Database().CorrelateFiles(LocalFile(relative), ServerFile(relative, version));
  }
  // A file that exists on the server only (not on disk): its server record.
  void AddServerOnlyFile(const std::string& relative, std::uint64_t size) {
    ZEV::FileInformation file;
    file.SetFileID(ServerID(relative));
    file.SetFolderID(ServerID(Parent(relative)));
    const size_t slash = relative.rfind('/');
    file.SetFileName(W(slash == std::string::npos ? relative : relative.substr(slash + 1)));
    file.SetFileSize(size);
    file.SetContentVersion(L"sv1");
    // Kept in memory and not in sync.db, so the file's record has a current remote state but no
    // last one, as for a file new on the server.
    serverOnly_[relative] = file;
  }
  // The server holds a newer version of a synchronised file.
  void ChangeOnServer(const std::string& relative) { serverChanged_[relative] = true; }

  // ---- A pass's records ----
  // The pass's folder tree as folder analysis would build it: every folder
  // and file of the local view with its last states from sync.db, plus the
  // server-only files. Records are reachable by their paths afterwards.
  FolderPtr Analyse() {
    // Folder and File return the new records from here on; pointers taken from an earlier Analyse
    // still refer to the old ones.
    folders_.clear();
    fileRecords_.clear();
    FolderPtr root = FolderRecord("");
    root->IsRootFolder = true;
    return root;
  }
  // Throws std::out_of_range for a path that the last Analyse did not see, such as a folder made
  // after it.
  FolderPtr Folder(const std::string& relative) { return folders_.at(relative); }
  FilePtr File(const std::string& relative) { return fileRecords_.at(relative); }

  // Raises the analysis events of a pass through the broadcaster: the folder
  // structure top down (the root first), then every folder's contents.
  void RaiseAnalysis(ZEV::SynchronizationEventBroadcaster& broadcaster, const FolderPtr& root) {
    // One list serves both rounds, so every structure event comes before the first contents event.
    // With Docs/Sub the order is "", "Docs", "Docs/Sub" each time.
    std::vector<FolderPtr> order;
    Collect(root, order);
    for (const FolderPtr& folder : order) {
      broadcaster.AfterAnalyzeFolderStructure(folder);
    }
    for (const FolderPtr& folder : order) {
      broadcaster.AfterAnalyzeFolderContents(folder);
    }
  }
  FolderPtr RunAnalysis() {
    // A test that has to alter a record, say to make a folder read-only, calls Analyse and
    // RaiseAnalysis itself and makes the change in between.
    FolderPtr root = Analyse();
    RaiseAnalysis(broadcaster_, root);
    return root;
  }

  // ---- Transfers as the file half would carry them out ----
  void Upload(const std::string& relative, bool succeed) {
    const FolderPtr folder = Folder(Parent(relative));
    const FilePtr file = File(relative);
    // Read once, so the events before and after the transfer carry the same value.
    const bool isNew = file->Local.IsNew();
    broadcaster_.BeforeUploadFile(folder, file, isNew);
    if (succeed) {
      // sync.db must hold the new state before the closing event is raised, because a listener may
      // work the state out from there. On failure it stays untouched, and the file is still
      // unsynchronised.
      MarkFileSynced(relative);
      broadcaster_.AfterUploadFile(folder, file, isNew);
    } else {
      broadcaster_.UploadFileError(folder, file, isNew, std::runtime_error("upload failed"));
    }
  }
  void Download(const std::string& relative, const std::string& content, bool succeed) {
    const FolderPtr folder = Folder(Parent(relative));
    const FilePtr file = File(relative);
    // A server-only record has no local file, so it counts as new; a file marked by ChangeOnServer
    // exists locally and counts as modified.
    const bool isNew = !file->Local.FileExists();
    broadcaster_.BeforeDownloadFile(folder, file, isNew);
    if (succeed) {
      WriteFile(relative, content);
      MarkFileSynced(relative, L"sv2");
      // The file is now in the local view. Left in serverOnly_, it would get a second record in
      // the next Analyse, replacing the first in fileRecords_; left in serverChanged_, it would
      // look changed again.
      serverOnly_.erase(relative);
      serverChanged_.erase(relative);
      broadcaster_.AfterDownloadFile(folder, file, isNew);
    } else {
      broadcaster_.DownloadFileError(folder, file, isNew, std::runtime_error("download failed"));
    }
  }

  // Uses no member but cache_, so a test can ask on one thread while Upload runs on another.
  int State(const std::string& relative) { return cache_->GetSyncState(W(relative)); }

  // The order matters: files_ needs dir_ and context_ needs files_. Destruction runs backwards, so
  // recorder_ stops observing first and the temporary folder goes last.
  TempDir dir_;
  WorkspaceFiles files_;
  boost::shared_ptr<WorkspaceContext> context_;
  ZEV::SynchronizationEventBroadcaster broadcaster_;
  boost::shared_ptr<ZEV::ShellSynchronizationStatusListener> cache_;
  NotificationRecorder recorder_;

 private:
  // Runs in the initialiser list, because the root folder has to exist before the local hierarchy
  // is opened on it.
  static boost::shared_ptr<WorkspaceContext> MakeContext(const WorkspaceFiles& files) {
    ::mkdir(files.root.c_str(), 0755);
    return boost::make_shared<WorkspaceContext>(files);
  }

  static void Collect(const FolderPtr& folder, std::vector<FolderPtr>& order) {
    order.push_back(folder);
    for (const FolderPtr& child : folder->Subfolders) {
      Collect(child, order);
    }
  }

  std::string Join(const std::string& folder, const std::wstring& name) {
    // No leading slash for children of the root, so the map keys equal the paths that tests pass
    // in.
    return folder.empty() ? N(name) : folder + "/" + N(name);
  }

  // Builds the record of one folder and, by recursion, of all below it, entering each in the maps
  // by path. A missing sync.db record leaves the last state unset, which marks the item as new.
  FolderPtr FolderRecord(const std::string& relative) {
    SyncDatabase& db = context_->Database();
    FolderPtr record = boost::make_shared<ZEV::SynchronizedFolder>();
    const ZEV::FolderInformation local = LocalFolder(relative);
    record->LocalCheckpoint.SetCurrentFolder(&local);
    ZEV::FolderInformation localLast;
    if (db.GetFolderInformation(local.GetFolderID(), localLast)) {
      record->LocalCheckpoint.SetLastFolder(&localLast);
      ZEV::FolderInformation serverLast;
      // The server's record is found by the ID derived from the path, so it is missed if the
      // folder was renamed after being marked.
      if (db.GetFolderInformation(ServerID(relative), serverLast)) {
        record->RemoteCheckpoint.SetLastFolder(&serverLast);
        // Last and current remote states are the same, meaning no change on the server; tests that
        // want one set it on the record afterwards.
        record->RemoteCheckpoint.SetCurrentFolder(&serverLast);
      }
    }
    folders_[relative] = record;

    std::vector<ZEV::FolderInformation> children;
    context_->Hierarchy().GetSubfolders(local, children);
    for (const ZEV::FolderInformation& child : children) {
      record->Subfolders.push_back(FolderRecord(Join(relative, child.GetFolderName())));
    }
    std::vector<ZEV::FileInformation> localFiles;
    context_->Hierarchy().GetFiles(local, localFiles);
    for (const ZEV::FileInformation& file : localFiles) {
      const std::string path = Join(relative, file.GetFileName());
      FilePtr fileRecord = boost::make_shared<ZEV::SynchronizedFile>();
      fileRecord->Local.SetCurrentFile(&file);
      ZEV::FileInformation localLast;
      if (db.GetFileInformation(file.GetFileID(), localLast)) {
        fileRecord->Local.SetLastFile(&localLast);
      }
      ZEV::FileInformation serverLast;
      if (db.GetFileInformation(ServerID(path), serverLast)) {
        fileRecord->Remote.SetLastFile(&serverLast);
        // Without a mark the server's state equals the last one. With a mark, version "sv1"
        // becomes "sv1+" and differs. A mark on a file that has no server record in sync.db has no
        // effect.
        ZEV::FileInformation serverCurrent = serverLast;
        if (serverChanged_.count(path) != 0) {
          serverCurrent.SetContentVersion(serverLast.GetContentVersion() + L"+");
        }
        fileRecord->Remote.SetCurrentFile(&serverCurrent);
      }
      record->Files.push_back(fileRecord);
      fileRecords_[path] = fileRecord;
    }
    for (const auto& entry : serverOnly_) {
      // Attached only while its parent is in the local view; otherwise the file gets no record and
      // File throws for it.
      if (Parent(entry.first) == relative) {
        FilePtr fileRecord = boost::make_shared<ZEV::SynchronizedFile>();
        fileRecord->Remote.SetCurrentFile(&entry.second);
        record->Files.push_back(fileRecord);
        fileRecords_[entry.first] = fileRecord;
      }
    }
    return record;
  }

  std::map<std::string, ZEV::FileInformation> serverOnly_;
  // Only the presence of a path counts; the value is not read.
  std::map<std::string, bool> serverChanged_;
  std::map<std::string, FolderPtr> folders_;
  std::map<std::string, FilePtr> fileRecords_;
};

}  // namespace ZEVTest
