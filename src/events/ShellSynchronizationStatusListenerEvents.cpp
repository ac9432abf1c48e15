// The status cache's event handlers and the build of the cache from a pass's
// folder tree.

#include <ios>

#include "events/ShellSynchronizationStatusListener.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

namespace {

// Feeds the status cache from a synchronisation pass: first it builds entries from the analysed
// folder tree, then transfer, correlation and folder events move the counts. The root folder's
// record empties both maps; buildCache then walks down, entering a folder before its children
// because their counts climb into it. Later handlers turn a record into a path, mostly through
// mPathMap, and hand deltas to UpdateStatus. A transferred item thus goes from unsynchronised to
// pending and out, or back on an error. Local-content events set only the flag and bypass the
// counts.
const wchar_t* UploadOperationName(int operation) {
  // Indexed by UploadOperation, so the names must stay in the order of its enumerators:
  // kBeforeUpload is 0, kCorrelated is 3.
  static const wchar_t* const kNames[] = {L"BeforeUploadFile", L"AfterUploadFile",
                                          L"UploadFileError", L"ConflictedFileCorrelated"};
  return kNames[operation];
}

bool LocalCurrentIsLocalContent(const SynchronizedFile& file) {
  const FileInformation* local = file.Local.GetCurrentFile();
  return local != nullptr && local->IsLocalContent();
}

bool LocalCurrentIsEmpty(const SynchronizedFile& file) {
  const FileInformation* local = file.Local.GetCurrentFile();
  return local != nullptr && local->GetFileSize() == 0;
}

bool LocalCurrentIsLocalContent(const SynchronizedFolder& folder) {
  const FolderInformation* local = folder.LocalCheckpoint.GetCurrentFolder();
  return local != nullptr && local->IsLocalContent();
}

// 1 when the side holds a new (or, for modified, a changed) non-empty file.
bool CountsAs(const FileCheckpoint& side, bool modified) {
  if (!side.FileExists() || side.GetCurrentFile()->GetFileSize() == 0) {
    return false;
  }
  return modified ? side.IsModified() : side.IsNew();
}

}  // namespace

// ---- Build ------------------------------------------------------------------

void ShellSynchronizationStatusListener::AfterAnalyzeFolderStructure(FolderPtr folder) {
  // Only the root's record starts a rebuild, and the reset must come first, since buildCache does
  // not descend into folders it finds in the map.
  if (folder->IsRootFolder) {
    resetCache();
    buildCache(folder, std::wstring());
  }
  const FolderInformation* serverLast = folder->RemoteCheckpoint.GetLastFolder();
  const FolderInformation* serverCurrent = folder->RemoteCheckpoint.GetCurrentFolder();
  if (serverLast == nullptr || serverCurrent == nullptr ||
      serverLast->GetFolderType() == serverCurrent->GetFolderType()) {
    return;
  }
  std::wstring path = MappedPath(serverCurrent->GetFolderID());
  const FolderInformation* localCurrent = folder->LocalCheckpoint.GetCurrentFolder();
  // GetCurrentSyncStatus keys a folder by the ID from the local hierarchy, so the local ID is
  // tried when the server's is not mapped. notify ignores a path that is still empty.
  if (path.empty() && localCurrent != nullptr) {
    path = MappedPath(localCurrent->GetFolderID());
  }
  notify(path);
}

void ShellSynchronizationStatusListener::AfterAnalyzeFolderContents(FolderPtr folder) {
  // buildCache appends the folder's own name, so it needs the parent's path: for a/b it gets a and
  // forms a/b again. For a folder entered by the root's rebuild, only the files are added.
  buildCache(folder, ZEVFS::GetParentPath(MappedPath(GetFolderID(*folder))));
}

void ShellSynchronizationStatusListener::buildCache(FolderPtr folder,
                                                    const std::wstring& parentPath) {
  const std::wstring path = folder->IsRootFolder
                                ? std::wstring()
                                : ZEVFS::AppendPath(parentPath, folder->GetFolderName());
  bool known = false;
  {
    boost::mutex::scoped_lock lock(mLock);
    known = mStatusMap.count(path) != 0;
    if (!known) {
      if (!folder->IsRootFolder) {
        mPathMap[GetFolderID(*folder)] = path;
      }
      // The blank entry may only be written before the children are visited; written later it
      // would wipe the counts they passed up.
      mStatusMap[path] = SyncStatus();
    }
  }
  if (known) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
                 L"ShellSynchronizationStatusListener::buildCache skipping folder recursion for "
                     << (folder->IsRootFolder ? folder->GetFolderName() : path));
  } else {
    const bool exists = folder->LocalCheckpoint.FolderExists();
    const int count = exists && folder->LocalCheckpoint.IsNew() ? 1 : 0;
    const bool localContent = LocalCurrentIsLocalContent(*folder);
    // A new folder a with a new, file-less subfolder a/b gets 1 for itself here, then 1 more from
    // a/b as the recursion climbs, so a ends at 2. Only the step from 0 to 1 is announced.
    UpdateStatus(path, count, 0, exists, localContent, localContent);
    for (const FolderPtr& child : folder->Subfolders) {
      buildCache(child, path);
    }
  }
  for (const FilePtr& file : folder->Files) {
    buildCache(folder, file, path);
  }
}

void ShellSynchronizationStatusListener::buildCache(FolderPtr folder, FilePtr file,
                                                    const std::wstring& folderPath) {
  const std::wstring path = ZEVFS::AppendPath(folderPath, file->GetFileName());
  {
    boost::mutex::scoped_lock lock(mLock);
    // The ID is mapped even for a file that gets no status entry, since a later transfer event
    // looks its path up by ID.
    mPathMap[GetFileID(*file)] = path;
    // A cached file is left alone: the files are offered again after the folder's contents are
    // analysed, and a second count would be left over after one transfer.
    if (mStatusMap.count(path) != 0) {
      return;
    }
  }
  const FileCheckpoint& local = file->Local;
  const FileCheckpoint& server = file->Remote;
  const bool localContent =
      LocalCurrentIsLocalContent(*file) || (local.GetCurrentFile() != nullptr && local.IsNew() &&
                                            (folder->IsReadOnly() || folder->IsLocalContent()));
  // New and modified each add at most 1, whichever side they are on: new on both sides gives 1,
  // new locally and modified on the server gives 2.
  const int count = (CountsAs(local, false) || CountsAs(server, false) ? 1 : 0) +
                    (CountsAs(local, true) || CountsAs(server, true) ? 1 : 0);
  if (count == 0 && !localContent) {
    return;
  }
  {
    boost::mutex::scoped_lock lock(mLock);
    mStatusMap[path] = SyncStatus();
  }
  // An empty file on either side sets stop, so a count from the other side stays on the file and
  // out of its ancestors.
  const bool empty = (local.FileExists() && local.GetCurrentFile()->GetFileSize() == 0) ||
                     (server.FileExists() && server.GetCurrentFile()->GetFileSize() == 0);
  // Notifies only when the file exists locally; one that exists on the server alone changes the
  // counts silently.
  UpdateStatus(path, count, 0, local.FileExists(), localContent, empty);
}

// ---- Transfers and correlation ---------------------------------------------

ShellSynchronizationStatusListener::FileEventPath
ShellSynchronizationStatusListener::UploadEventPath(FolderPtr folder, const SynchronizedFile& file,
                                                    bool isNew, UploadOperation operation) {
  // A new file is looked up by its local ID, a known one by its server ID. Without that state the
  // error is logged and id stays empty.
  const FileInformation* chosen =
      isNew ? file.Local.GetCurrentFile() : file.Remote.GetCurrentFile();
  std::wstring id;
  if (chosen != nullptr) {
    id = chosen->GetFileID();
  } else {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncListener,
                 (isNew ? L"Current file does not exist for local file in "
                        : L"Current file does not exist for remote file in ")
                     << UploadOperationName(operation) << L" operation.");
  }
  FileEventPath result;
  result.localContent = LocalCurrentIsLocalContent(file);
  result.empty = LocalCurrentIsEmpty(file);
  if (operation != kCorrelated) {
    result.path = MappedPath(id);
    return result;
  }
  // One lock spans lookup, derivation and insertion, which is why RelativeFolderspecLocked is
  // used; GetRelativeFolderspec would lock the mutex a second time and deadlock.
  boost::mutex::scoped_lock lock(mLock);
  auto found = mPathMap.find(id);
  if (found != mPathMap.end() && !found->second.empty()) {
    result.path = found->second;
    return result;
  }
  const FileInformation* local = file.Local.GetCurrentFile();
  result.path = ZEVFS::AppendPath(RelativeFolderspecLocked(*folder),
                                  local != nullptr ? local->GetFileName() : std::wstring());
  mPathMap[id] = result.path;
  return result;
}

void ShellSynchronizationStatusListener::BeforeUploadFile(FolderPtr folder, FilePtr file,
                                                          bool isNew) {
  const FileEventPath at = UploadEventPath(folder, *file, isNew, kBeforeUpload);
  // Moves one item from unsynchronised to pending: counts 1/0 become 0/1, AfterUploadFile makes
  // them 0/0, UploadFileError restores 1/0. An empty file's change stays off the ancestors, as in
  // buildCache.
  UpdateStatus(at.path, -1, +1, true, at.localContent, at.empty);
}

void ShellSynchronizationStatusListener::AfterUploadFile(FolderPtr folder, FilePtr file,
                                                         bool isNew) {
  const FileEventPath at = UploadEventPath(folder, *file, isNew, kAfterUpload);
  UpdateStatus(at.path, 0, -1, true, at.localContent, at.empty);
}

void ShellSynchronizationStatusListener::UploadFileError(FolderPtr folder, FilePtr file, bool isNew,
                                                         const std::exception&) {
  const FileEventPath at = UploadEventPath(folder, *file, isNew, kUploadError);
  UpdateStatus(at.path, +1, -1, true, at.localContent, at.empty);
}

void ShellSynchronizationStatusListener::OnFileCorrelated(FolderPtr folder, FilePtr file,
                                                          bool isNew) {
  const FileEventPath at = UploadEventPath(folder, *file, isNew, kCorrelated);
  // A correlated file skips the pending stage, so only the unsynchronised count drops: 1/0 becomes
  // 0/0.
  UpdateStatus(at.path, -1, 0, true, at.localContent, at.empty);
}

// A new file appears only once it is in place, so its download announces
// nothing before it succeeded.
void ShellSynchronizationStatusListener::BeforeDownloadFile(FolderPtr, FilePtr file, bool isNew) {
  UpdateStatus(MappedPath(GetFileID(*file)), -1, +1, !isNew, false, false);
}

void ShellSynchronizationStatusListener::AfterDownloadFile(FolderPtr, FilePtr file, bool) {
  UpdateStatus(MappedPath(GetFileID(*file)), 0, -1, true, false, false);
}

void ShellSynchronizationStatusListener::DownloadFileError(FolderPtr, FilePtr file, bool isNew,
                                                           const std::exception&) {
  UpdateStatus(MappedPath(GetFileID(*file)), +1, -1, !isNew, false, false);
}

void ShellSynchronizationStatusListener::BeforeRedownloadFile(FolderPtr, FilePtr file) {
  UpdateStatus(MappedPath(GetFileID(*file)), -1, +1, file->Local.FileExists(), false, false);
}

void ShellSynchronizationStatusListener::AfterRedownloadFile(FolderPtr, FilePtr file) {
  UpdateStatus(MappedPath(GetFileID(*file)), 0, -1, true, false, false);
}

void ShellSynchronizationStatusListener::RedownloadFileError(FolderPtr, FilePtr file, bool flag,
                                                             const std::exception&) {
  UpdateStatus(MappedPath(GetFileID(*file)), +1, -1, !flag, false, false);
}

// ---- Folder operations and local content -------------------------------------

std::wstring ShellSynchronizationStatusListener::FolderPathForEvent(
    const SynchronizedFolder& folder) {
  boost::mutex::scoped_lock lock(mLock);
  // Inserts an empty path for an unknown ID, and empty means not mapped yet. If the derivation
  // throws, that empty entry stays and reads as unmapped next time.
  std::wstring& mapped = mPathMap[GetFolderID(folder)];
  if (mapped.empty()) {
    mapped = RelativeFolderspecLocked(folder);
  }
  return mapped;
}

void ShellSynchronizationStatusListener::UpdateFolder(FolderPtr folder) {
  const std::wstring path = FolderPathForEvent(*folder);
  const bool localContent = LocalCurrentIsLocalContent(*folder);
  // Takes back the 1 that buildCache entered for a new local folder. A folder at 2 because of a
  // new subfolder drops to 1, which crosses no zero and posts nothing.
  UpdateStatus(path, -1, 0, true, localContent, localContent);
}

void ShellSynchronizationStatusListener::AfterCreateFolder(FolderPtr, FolderPtr folder,
                                                           ESynchronizationDirection) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" AfterCreateFolder \"" << GetRelativeFolderspec(*folder) << L"\"");
  UpdateFolder(folder);
}

void ShellSynchronizationStatusListener::AfterPutFolder(FolderPtr, FolderPtr folder,
                                                        ESynchronizationDirection) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" AfterPutFolder \"" << GetRelativeFolderspec(*folder) << L"\"");
  UpdateFolder(folder);
}

void ShellSynchronizationStatusListener::OnFolderCorrelated(FolderPtr, FolderPtr folder) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" OnFolderCorrelated \"" << GetRelativeFolderspec(*folder) << L"\"");
  UpdateFolder(folder);
}

// Bypasses UpdateStatus so that no delta climbs. Returning the change lets the caller notify after
// mLock is released; posting in here would deadlock in GetSyncState.
bool ShellSynchronizationStatusListener::SetLocalContent(const std::wstring& path) {
  boost::mutex::scoped_lock lock(mLock);
  SyncStatus& entry = mStatusMap[path];
  if (entry.localContent) {
    return false;
  }
  entry.localContent = true;
  return true;
}

void ShellSynchronizationStatusListener::AfterSetLocalContentFolder(FolderPtr folder,
                                                                    ESynchronizationDirection) {
  const std::wstring path = FolderPathForEvent(*folder);
  if (SetLocalContent(path)) {
    notify(path);
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" AfterSetLocalContentFolder 0x" << std::hex << ZEVLocalContentOnly << std::dec
                                                 << L" \"" << path << L"\"");
}

void ShellSynchronizationStatusListener::AfterSetLocalContentFile(FolderPtr, FilePtr file) {
  std::wstring path;
  {
    boost::mutex::scoped_lock lock(mLock);
    std::wstring& mapped = mPathMap[GetFileID(*file)];
    if (mapped.empty()) {
      mapped = RelativeFilespecLocked(*file);
    }
    // Copied out so that mLock is free again before SetLocalContent takes it; the reference mapped
    // must not be used past this block.
    path = mapped;
  }
  if (SetLocalContent(path)) {
    notify(path);
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncListener,
               L" AfterSetLocalContentFile \"" << path << L"\"");
}

}  // namespace ZEV
