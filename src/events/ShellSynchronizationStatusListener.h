#pragma once

#include <map>
#include <string>

#include <boost/thread/mutex.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "events/SyncStatus.h"

namespace ZEV {

class IFileSynchronizationDatabase;
class ILocalFileHierarchy;
class SynchronizedFile;
class SynchronizedFolder;

// The file manager's status cache: the synchronisation state of paths in the
// workspace folder, for the badges. Each pass rebuilds it from the pass's
// folder tree; the transfer, correlation, folder and local-content events
// then move two counts per path (unsynchronised items, transfers under way),
// which propagate to every ancestor folder but never to the workspace root.
// Each change that may alter a path's displayed state is announced by an
// in-process notification (SynchronizationState.h) whose "FilePath" entry
// holds the path. A path without a cached state, or cached as synchronised,
// is worked out afresh from the disk, the local view and sync.db through a
// synchronisation context that belongs to the cache alone.
//
// Paths are relative to the workspace folder, joined with "/", without a
// leading separator; the root is the empty path. Keys compare exactly.
//
// Thread contract: events arrive on the synchronisation thread, one at a time
// (the broadcaster holds its lock for each fan-out); GetSyncState runs on the
// main thread for the file manager and on whichever thread notifies.
// Initialize must run before the first GetSyncState. mLock (not recursive)
// guards mPathMap, mStatusMap and every call into the context's local
// hierarchy; it is held only for such short stretches, never while a
// notification is posted, while sync.db is read, or while UpdateStatus,
// notify, GetSyncState, GetCurrentSyncStatus or buildCache runs. The main
// thread and the synchronisation thread may work the same path out at once;
// each map write happens under mLock and the last writer wins. The context's
// sync.db connection serves one thread at a time, so its reads take
// mDatabaseLock, which is never held together with mLock.
// Notifications are posted synchronously on the thread that changes the
// path's state, so their observers run there (often with the broadcaster's
// lock held): they must never block (see NotificationCenter).
class ShellSynchronizationStatusListener : public IFileSynchronizationStatusListener {
 public:
  ShellSynchronizationStatusListener() = default;
  ShellSynchronizationStatusListener(const ShellSynchronizationStatusListener&) = delete;
  ShellSynchronizationStatusListener& operator=(const ShellSynchronizationStatusListener&) = delete;

  // Dumps the status map to the log.
  void OnSynchronizationComplete() override;
  // The root folder's record empties the cache and rebuilds it from the
  // pass's tree; any folder whose server-side type changed is announced.
  void AfterAnalyzeFolderStructure(FolderPtr folder) override;
  void AfterCreateFolder(FolderPtr parent, FolderPtr folder,
                         ESynchronizationDirection direction) override;
  void AfterPutFolder(FolderPtr parent, FolderPtr folder,
                      ESynchronizationDirection direction) override;
  void OnFolderCorrelated(FolderPtr parent, FolderPtr folder) override;
  void AfterSetLocalContentFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  // Keeps context->CreateNewContext() as the cache's own context.
  void Initialize(ContextPtr context) override;
  // Enters the folder's files once its contents are analysed.
  void AfterAnalyzeFolderContents(FolderPtr folder) override;
  void BeforeUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterUploadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void UploadFileError(FolderPtr folder, FilePtr file, bool isNew,
                       const std::exception& error) override;
  void BeforeDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void DownloadFileError(FolderPtr folder, FilePtr file, bool isNew,
                         const std::exception& error) override;
  void BeforeRedownloadFile(FolderPtr folder, FilePtr file) override;
  void AfterRedownloadFile(FolderPtr folder, FilePtr file) override;
  void RedownloadFileError(FolderPtr folder, FilePtr file, bool flag,
                           const std::exception& error) override;
  void AfterSetLocalContentFile(FolderPtr folder, FilePtr file) override;
  void OnFileCorrelated(FolderPtr folder, FilePtr file, bool isNew) override;

  // The state of a workspace path (ZEVSynchronizationState): the cached one,
  // unless there is none or it is 2, which are worked out afresh.
  virtual int GetSyncState(const std::wstring& path);
  // Posts the path's state notification for states 0 to 3; state 4 and the
  // workspace root (the empty path, never drawn) post nothing.
  virtual void notify(const std::wstring& path);

  // Adds the deltas to the path's counts and sets its local-content flag;
  // notifies (when asked) if a count went to or from zero or the flag
  // changed; then passes the deltas to the parent folder, unless stop or
  // localContent is set, both deltas are 0 or the parent is the root.
  void UpdateStatus(const std::wstring& path, int outOfSyncDelta, int pendingDelta, bool notifyFlag,
                    bool localContent, bool stop);
  // One folder operation finished: one unsynchronised item fewer.
  void UpdateFolder(FolderPtr folder);
  // Enters a folder, its subfolders and its files; a folder already cached
  // keeps its record and subfolders, and only its files are entered.
  void buildCache(FolderPtr folder, const std::wstring& parentPath);
  // Enters one file; a file without anything to count gets no entry.
  void buildCache(FolderPtr folder, FilePtr file, const std::wstring& folderPath);
  void resetCache();
  // Works a state out from the disk, the local view and sync.db; a file that
  // waits to be synchronised is counted on the way.
  int GetCurrentSyncStatus(const std::wstring& path);

  // The path map's key of a record: a server-side ID where there is one.
  static std::wstring GetFolderID(const SynchronizedFolder& folder);
  static std::wstring GetFileID(const SynchronizedFile& file);
  // The workspace path of a record, derived from the local hierarchy. Throws
  // ApplicationException for a record without any state.
  std::wstring GetRelativeFolderspec(const SynchronizedFolder& folder);
  std::wstring GetRelativeFilespec(const SynchronizedFile& file);

  void DebugDumpCache();

 private:
  enum UploadOperation { kBeforeUpload, kAfterUpload, kUploadError, kCorrelated };

  // The path of an upload or correlation event's file, and its flags.
  struct FileEventPath {
    std::wstring path;
    bool localContent = false;
    bool empty = false;
  };
  FileEventPath UploadEventPath(FolderPtr folder, const SynchronizedFile& file, bool isNew,
                                UploadOperation operation);
  // The path map's entry for GetFileID(file).
  std::wstring MappedPath(const std::wstring& id);
  // Sets the path's local-content flag and notifies when it was not set yet;
  // counts and ancestors stay as they are. Returns whether it changed.
  bool SetLocalContent(const std::wstring& path);
  // The mapped path of the folder, or its derived path, which is then mapped.
  std::wstring FolderPathForEvent(const SynchronizedFolder& folder);

  // REQUIRES: mLock held.
  std::wstring RelativeFolderspecLocked(const SynchronizedFolder& folder);
  std::wstring RelativeFilespecLocked(const SynchronizedFile& file);
  std::wstring RelativePathLocked(const std::wstring& absolutePath);

  boost::shared_ptr<ILocalFileHierarchy> LocalFolders();
  // REQUIRES: mDatabaseLock held while the result is used.
  boost::shared_ptr<IFileSynchronizationDatabase> SyncDatabase();

  boost::mutex mLock;
  boost::mutex mDatabaseLock;                     // serialises the reads of the context's sync.db
  std::map<std::wstring, std::wstring> mPathMap;  // ID -> path, guarded by mLock
  std::map<std::wstring, SyncStatus> mStatusMap;  // path -> state, guarded by mLock
  ContextPtr mContext;                            // set by Initialize, then only read
};

}  // namespace ZEV
