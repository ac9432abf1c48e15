// The cache itself: counts and their propagation, the state queries, the
// notifications, paths and IDs of records, and the log dump. The event
// handlers and the build are in ShellSynchronizationStatusListenerEvents.cpp.

#include "events/ShellSynchronizationStatusListener.h"

#include "filesync/IFileSynchronizationDelegate.h"
#include "foundation/BoolText.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/StNotificationSenderBridge.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/records/FileCheckpoint.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "serverapi/IFileSynchronizationContext.h"

namespace ZEV {

namespace {

// Keeps two counts and a local-content flag per workspace path and turns them into the state a
// badge shows. UpdateStatus changes an entry, announces it through notify and climbs to the parent
// folder; notify asks GetSyncState, which falls back to GetCurrentSyncStatus when the cache holds
// nothing or only a synchronised state. That fallback reads the disk, the local hierarchy and the
// database and can call UpdateStatus in turn, so these methods must be entered with mLock free.
// Initialize has to run first, or LocalFolders throws. Other methods translate records into the
// IDs and relative paths that key the two maps.
const wchar_t* TrueFalse(bool value) { return value ? L" true" : L" false"; }

// True only when a count reaches or leaves zero: 0 to 1 and 2 to 0 qualify, 1 to 2 does not.
bool ZeroChanged(std::int32_t before, std::int32_t after) { return (before == 0) != (after == 0); }

}  // namespace

void ShellSynchronizationStatusListener::Initialize(ContextPtr context) {
  mContext = context ? context->CreateNewContext() : ContextPtr();
}

boost::shared_ptr<ILocalFileHierarchy> ShellSynchronizationStatusListener::LocalFolders() {
  if (!mContext) {
    ZEV_THROW(ZEVLOG::kSyncListener, ApplicationException());
  }
  return mContext->GetLocalFolders();
}

boost::shared_ptr<IFileSynchronizationDatabase> ShellSynchronizationStatusListener::SyncDatabase() {
  return mContext->GetFileSynchronizationDelegate()->GetFileSynchronizationDatabase();
}

void ShellSynchronizationStatusListener::UpdateStatus(const std::wstring& path, int outOfSyncDelta,
                                                      int pendingDelta, bool notifyFlag,
                                                      bool localContent, bool stop) {
  SyncStatus before;
  SyncStatus after;
  {
    boost::mutex::scoped_lock lock(mLock);
    // Creates a blank entry for an unknown path, so deltas for a path not yet cached start from a
    // default SyncStatus.
    SyncStatus& entry = mStatusMap[path];
    before = entry;
    after.outOfSync = before.outOfSync + outOfSyncDelta;
    after.pending = before.pending + pendingDelta;
    // The flag is overwritten, not merged: the climb below passes false, so a count arriving from
    // a child clears the flag on the folder.
    after.localContent = localContent;
    after.neverSynched = false;
    entry = after;
  }
  // mLock is released by now because notify takes it again through GetSyncState, and the mutex is
  // not recursive.
  if (notifyFlag &&
      (ZeroChanged(before.outOfSync, after.outOfSync) ||
       ZeroChanged(before.pending, after.pending) || before.localContent != after.localContent)) {
    notify(path);
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" UpdateStatus " << outOfSyncDelta << L" " << pendingDelta << TrueFalse(notifyFlag)
                                 << TrueFalse(localContent) << (stop ? L" true " : L" false ")
                                 << L"\"" << path << L"\"");
  // With deltas -1 and +1 on a/b/c.txt the climb updates a/b and then a, and ends there because
  // the parent of a is the root. A set stop keeps the change on this path alone.
  if (stop || localContent || (outOfSyncDelta == 0 && pendingDelta == 0)) {
    return;
  }
  const std::wstring parent = ZEVFS::GetParentPath(path);
  if (!parent.empty()) {
    UpdateStatus(parent, outOfSyncDelta, pendingDelta, notifyFlag, false, false);
  }
}

int ShellSynchronizationStatusListener::GetSyncState(const std::wstring& path) {
  {
    boost::mutex::scoped_lock lock(mLock);
    auto found = mStatusMap.find(path);
    // A cached synchronised state is not taken as final, since the file may have changed on disk
    // in the meantime. Leaving the block frees mLock for GetCurrentSyncStatus.
    if (found != mStatusMap.end() && found->second.GetSyncState() != ZEVSynchronized) {
      return found->second.GetSyncState();
    }
  }
  return GetCurrentSyncStatus(path);
}

void ShellSynchronizationStatusListener::notify(const std::wstring& path) {
  if (path.empty()) {
    return;
  }
  const std::wstring name = FileStateNotificationName(GetSyncState(path));
  if (!name.empty()) {
    StNotificationSenderBridge(name, kFilePathKey, path);
  }
}

int ShellSynchronizationStatusListener::GetCurrentSyncStatus(const std::wstring& path) {
  const boost::shared_ptr<ILocalFileHierarchy> hierarchy = LocalFolders();
  std::wstring absolute;
  {
    boost::mutex::scoped_lock lock(mLock);
    // The hierarchy joins nothing to an empty relative path, so the root is
    // asked for by its own record.
    absolute = path.empty() ? hierarchy->GetPathForFolder(hierarchy->GetTopLevelFolder())
                            : hierarchy->GetAbsolutePath(path);
  }
  if (ZEVFS::IsDirectory(absolute)) {
    FolderInformation folder;
    {
      boost::mutex::scoped_lock lock(mLock);
      folder = hierarchy->GetFolderInformationForPath(absolute);
      mPathMap[folder.GetFolderID()] = path;
      if (folder.IsLocalContent()) {
        SyncStatus localOnly;
        localOnly.localContent = true;
        // Replaces the whole entry, so counts held for the path are dropped along with the old
        // flag.
        mStatusMap[path] = localOnly;
        return ZEVLocalContentOnly;
      }
    }
    FolderInformation last;
    bool synchronised = false;
    {
      boost::mutex::scoped_lock databaseLock(mDatabaseLock);
      synchronised = SyncDatabase()->GetFolderInformation(folder.GetFolderID(), last);
    }
    if (synchronised) {
      return ZEVSynchronized;
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
                 L"ShellSynchronizationStatusListener::GetCurrentSyncStatus - could not "
                 L"GetFolderInformation for folder "
                     << folder.GetFolderID());
    return ZEVNeverSynced;
  }

  FileInformation file;
  {
    boost::mutex::scoped_lock lock(mLock);
    try {
      file = hierarchy->GetFileInformationForPath(absolute);
    } catch (const FileNotFoundException&) {
      ZEVLOG_WRITE(
          ZEVLOG::kError, ZEVLOG::kSyncListener,
          L"Shell sync listener could not find file information for \"" << absolute << L"\"");
      return ZEVNeverSynced;
    }
    mPathMap[file.GetFileID()] = path;
    if (file.IsLocalContent()) {
      SyncStatus localOnly;
      localOnly.localContent = true;
      mStatusMap[path] = localOnly;
      return ZEVLocalContentOnly;
    }
  }
  FileInformation last;
  bool synchronised = false;
  {
    boost::mutex::scoped_lock databaseLock(mDatabaseLock);
    synchronised = SyncDatabase()->GetFileInformation(file.GetFileID(), last);
  }
  // A null last state stands for a file the database has no record of, so the checkpoint has only
  // the current state to judge by.
  const FileCheckpoint checkpoint(synchronised ? &last : nullptr, &file);
  if (checkpoint.IsNew() || checkpoint.IsModified()) {
    // A non-empty file adds 1 here and to its ancestors, and the cached count then keeps
    // GetSyncState from coming back and counting it twice. An empty file passes delta 0: it is
    // reported as out of sync but adds to no count.
    UpdateStatus(path, file.GetFileSize() > 0 ? 1 : 0, 0, true, false, false);
    return ZEVOutOfSync;
  }
  return ZEVSynchronized;
}

void ShellSynchronizationStatusListener::resetCache() {
  boost::mutex::scoped_lock lock(mLock);
  mPathMap.clear();
  mStatusMap.clear();
}

std::wstring ShellSynchronizationStatusListener::MappedPath(const std::wstring& id) {
  boost::mutex::scoped_lock lock(mLock);
  // An unknown ID gives the empty string, the same value as the root's path; notify drops both.
  auto found = mPathMap.find(id);
  return found == mPathMap.end() ? std::wstring() : found->second;
}

std::wstring ShellSynchronizationStatusListener::GetFolderID(const SynchronizedFolder& folder) {
  // The server's ID wins over the local one, so buildCache and the event handlers arrive at the
  // same mPathMap key for a folder that both sides hold.
  if (const FolderInformation* server = folder.RemoteCheckpoint.GetCurrentFolder()) {
    return server->GetFolderID();
  }
  if (const FolderInformation* local = folder.LocalCheckpoint.GetCurrentFolder()) {
    return local->GetFolderID();
  }
  return std::wstring();
}

std::wstring ShellSynchronizationStatusListener::GetFileID(const SynchronizedFile& file) {
  // The server's last state comes before any local state, so a file whose current server state is
  // gone keeps its server ID as key.
  for (const FileInformation* state : {file.Remote.GetCurrentFile(), file.Remote.GetLastFile(),
                                       file.Local.GetCurrentFile(), file.Local.GetLastFile()}) {
    if (state != nullptr) {
      return state->GetFileID();
    }
  }
  return std::wstring();
}

std::wstring ShellSynchronizationStatusListener::GetRelativeFolderspec(
    const SynchronizedFolder& folder) {
  boost::mutex::scoped_lock lock(mLock);
  return RelativeFolderspecLocked(folder);
}

std::wstring ShellSynchronizationStatusListener::GetRelativeFilespec(const SynchronizedFile& file) {
  boost::mutex::scoped_lock lock(mLock);
  return RelativeFilespecLocked(file);
}

std::wstring ShellSynchronizationStatusListener::RelativeFolderspecLocked(
    const SynchronizedFolder& folder) {
  // The order differs from GetFolderID: the local current state is tried first, then the server's,
  // and last states only when neither side has a current one.
  for (const FolderInformation* state :
       {folder.LocalCheckpoint.GetCurrentFolder(), folder.RemoteCheckpoint.GetCurrentFolder(),
        folder.LocalCheckpoint.GetLastFolder(), folder.RemoteCheckpoint.GetLastFolder()}) {
    if (state != nullptr) {
      return RelativePathLocked(LocalFolders()->GetPathForFolder(*state));
    }
  }
  ZEV_THROW(ZEVLOG::kSyncListener, ApplicationException());
}

std::wstring ShellSynchronizationStatusListener::RelativeFilespecLocked(
    const SynchronizedFile& file) {
  for (const FileInformation* state : {file.Local.GetCurrentFile(), file.Remote.GetCurrentFile(),
                                       file.Local.GetLastFile(), file.Remote.GetLastFile()}) {
    if (state != nullptr) {
      return RelativePathLocked(LocalFolders()->GetPathForFile(*state));
    }
  }
  ZEV_THROW(ZEVLOG::kSyncListener, ApplicationException());
}

std::wstring ShellSynchronizationStatusListener::RelativePathLocked(
    const std::wstring& absolutePath) {
  std::wstring relative = LocalFolders()->GetRelativePath(absolutePath);
  // Map keys carry no leading separator: /a/b becomes a/b. At most one character is removed, and
  // an empty path stays empty.
  if (!relative.empty() && (relative[0] == L'/' || relative[0] == L'\\')) {
    relative.erase(0, 1);
  }
  return relative;
}

void ShellSynchronizationStatusListener::OnSynchronizationComplete() { DebugDumpCache(); }

void ShellSynchronizationStatusListener::DebugDumpCache() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" Debug dump cache (Sync'd, LocalContent, OutOfSync, Pending, NeverSynched)...");
  // The column of each state's letter in the five-character field.
  static const int kColumn[] = {2, 3, 0, 1, 4};
  static const wchar_t kLetter[] = {L'O', L'P', L'S', L'L', L'N'};
  boost::mutex::scoped_lock lock(mLock);
  for (const auto& entry : mStatusMap) {
    std::wstring field(5, L' ');
    const int state = entry.second.GetSyncState();
    // State 0 puts O in column 2, state 2 puts S in column 0. The state indexes both arrays, so a
    // further state needs an entry in each.
    field[kColumn[state]] = kLetter[state];
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
                 L" " << field << L" \"" << entry.first << L"\"");
  }
}

}  // namespace ZEV
