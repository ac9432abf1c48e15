// The folder phases run after the file phase, when the files have had their
// chance to move: deletes, selective-sync removals, coercions of de-selected
// folders that still hold local content, local-content folders turning
// syncable, and the commits of new selections. Every destructive step asks a
// guard that refuses while the folder, its files or its subtree have other
// work pending.

#include "filesync/NewFolderTakesName.h"
#include "foldersync/FolderOperationRows.h"
#include "foldersync/FolderPathStep.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foldersync/LocalFolderAncestry.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"

namespace ZEV {

namespace {

using FolderPtr = FolderSynchronizationDelegate::FolderPtr;

bool HasAnyOf(std::uint64_t bits, std::uint64_t mask) { return (bits & mask) != 0; }
bool Within(std::uint64_t bits, std::uint64_t mask) { return (bits & ~mask) == 0; }

void LogActions(const wchar_t* text, const SynchronizedFolder& folder) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, text << folder.LogSyncActions());
}

void LogPendingFile(const wchar_t* text, const SynchronizedFile& file,
                    const SynchronizedFolder& folder) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               text << file.LogSyncActions() << L" in folder: " << folder.LogSyncActions());
}

// Server-side changes to known files that a local folder delete may go
// through with: the server delete keeps no content the user has not seen.
// New or changed server content (a download) is not among them.
constexpr std::uint64_t kFileChangesBehindServerDelete =
    FSA_MoveLocalFile | FSA_RenameLocalFile | FSA_SetCapabilitiesLocalFile;

// The walk shared by the drivers that record failures: for each child that
// wanted admits (asked before the path test) and that is not yet on the
// path, visit runs with the child appended and may clear result; a child
// visited while result is false, and then the parent, lose their success
// flag.
template <typename Wanted, typename Visit>
bool VisitChildrenMarkingFailures(FolderSynchronizationDelegate& delegate, FolderPath& path,
                                  const Wanted& wanted, const Visit& visit) {
  const FolderPtr parent = path.back();
  bool result = true;
  const std::vector<FolderPtr> children = parent->Subfolders;
  for (const FolderPtr& child : children) {
    delegate.CheckAborted();
    if (!wanted(child) || IsOnFolderPath(path, child)) {
      continue;
    }
    {
      FolderPathStep step(path, child);
      visit(child, result);
    }
    if (!result) {
      child->SyncSucceeded = false;
    }
  }
  if (!result) {
    parent->SyncSucceeded = false;
  }
  return result;
}

bool Always(const FolderPtr& /*folder*/) { return true; }

// Whether the path's last folder is met under its parent only through its place on this disk,
// while the server moved it elsewhere and its pending deselection takes it out of the selection
// there too (one the server moved into a folder that stays on the disk had its deselection taken
// off by the analysis). Its move is then never carried out: it leaves the disk with the parent.
bool LeavesWithTheSelection(const FolderPath& path) {
  if (path.size() < 2) {
    return false;
  }
  const SynchronizedFolder& folder = *path.back();
  const SynchronizedFolder& parent = *path[path.size() - 2];
  const FolderInformation* local = folder.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* remote = folder.RemoteCheckpoint.GetCurrentFolder();
  const FolderInformation* parentLocal = parent.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* parentRemote = parent.RemoteCheckpoint.GetCurrentFolder();
  return local != nullptr && remote != nullptr && parentLocal != nullptr &&
         parentRemote != nullptr && local->GetParentFolderID() == parentLocal->GetFolderID() &&
         remote->GetParentFolderID() != parentRemote->GetFolderID() &&
         folder.LocalCheckpoint.IsScheduledForNotSelectiveSync();
}

}  // namespace

bool FolderSynchronizationDelegate::SynchronizeFolderDeletes(FolderPath& path) {
  // Every driver runs even after a failure; the failures also show in the
  // records' success flags.
  bool result = true;
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Synchronizing folder deletes");
  result = ExecuteFolderDeletes(path) && result;
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"Synchronizing folder selective sync removals");
  result = ExecuteFolderRemovals(path) && result;
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Coersing folders to selected for sync");
  result = ExecuteFolderCoersionToSelectiveSyncs(path) && result;
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"Coersing local content folders to syncable");
  result = ExecuteFolderSyncables(path) && result;
  return result;
}

bool FolderSynchronizationDelegate::ExecuteFolderDeletes(FolderPath& path) {
  return VisitChildrenMarkingFailures(
      *this, path, Always, [&](const FolderPtr& child, bool& result) {
        bool done = false;
        auto attempt = [&](bool (FolderSynchronizationDelegate::*remove)(FolderPath&, FolderPtr)) {
          if (!CanDeleteFolder(path)) {
            result = false;
          } else if ((this->*remove)(path, child)) {
            done = true;
          } else {
            result = false;
          }
        };
        if (HasAnyOf(child->SyncActions, FSA_DeleteLocalFolder)) {
          LogActions(L"Detected FSA_DeleteLocalFolder action for :", *child);
          attempt(&FolderSynchronizationDelegate::DeleteLocalFolder);
        }
        if (HasAnyOf(child->SyncActions, FSA_DeleteRemoteFolder)) {
          attempt(&FolderSynchronizationDelegate::DeleteRemoteFolder);
        }
        // A deleted folder's subtree went with it.
        if (!done && !ExecuteFolderDeletes(path)) {
          result = false;
        }
      });
}

namespace {
// Whether a file of parent is to take `name` on the side of `side` (a
// checkpoint member of SynchronizedFile): it holds the name in the folder on
// the other side and does not hold it yet on this one.
bool FileTakesName(const SynchronizedFolder& parent, FileCheckpoint SynchronizedFile::*side,
                   FileCheckpoint SynchronizedFile::*other, const FolderInformation& otherFolder,
                   const std::wstring& name) {
  auto sameName = [&name](const FileInformation* file) {
    return file != nullptr && CaseInsensitiveCompare(file->GetFileName(), name) == 0;
  };
  for (const boost::shared_ptr<SynchronizedFile>& file : parent.Files) {
    const FileInformation* there = ((*file).*other).GetCurrentFile();
    if (sameName(there) && there->GetFolderID() == otherFolder.GetFolderID() &&
        !sameName(((*file).*side).GetCurrentFile())) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool FolderSynchronizationDelegate::DeleteReplacedFolder(FolderPath& path, FolderPtr folder) {
  const FolderPtr parent = path.back();
  const FolderInformation* parentLocal = parent->LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* parentRemote = parent->RemoteCheckpoint.GetCurrentFolder();
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* remote = folder->RemoteCheckpoint.GetCurrentFolder();
  if (parentLocal == nullptr || parentRemote == nullptr) {
    return true;
  }
  bool (FolderSynchronizationDelegate::*remove)(FolderPath&, FolderPtr) = nullptr;
  if (HasAnyOf(folder->SyncActions, FSA_DeleteRemoteFolder) && local == nullptr &&
      remote != nullptr &&
      (FileTakesName(*parent, &SynchronizedFile::Remote, &SynchronizedFile::Local, *parentLocal,
                     remote->GetFolderName()) ||
       NewFolderTakesName(*parent, &SynchronizedFolder::RemoteCheckpoint,
                          &SynchronizedFolder::LocalCheckpoint, remote->GetFolderName()))) {
    remove = &FolderSynchronizationDelegate::DeleteRemoteFolder;
  } else if (HasAnyOf(folder->SyncActions, FSA_DeleteLocalFolder) && remote == nullptr &&
             local != nullptr &&
             (FileTakesName(*parent, &SynchronizedFile::Local, &SynchronizedFile::Remote,
                            *parentRemote, local->GetFolderName()) ||
              NewFolderTakesName(*parent, &SynchronizedFolder::LocalCheckpoint,
                                 &SynchronizedFolder::RemoteCheckpoint, local->GetFolderName()))) {
    remove = &FolderSynchronizationDelegate::DeleteLocalFolder;
  }
  if (remove == nullptr) {
    return true;
  }
  FolderPathStep step(path, folder);
  // A refusal is left to the delete phase, which refuses again and records it.
  if (!CanDeleteFolder(path)) {
    return true;
  }
  LogActions(L"Deleting folder ahead of the item that takes its name :", *folder);
  if (!(this->*remove)(path, folder)) {
    return false;
  }
  // Its files went with it; the file phase has nothing left to do for them.
  folder->Files.clear();
  return true;
}

bool FolderSynchronizationDelegate::ExecuteFolderRemovals(FolderPath& path) {
  // A record met again below itself (a folder swapped with its subfolder
  // is held by both) keeps the decision made under its own parent, whose
  // visit is still running: decided under the child it would lose its
  // removal.
  auto decide = [&](const FolderPtr& child) {
    if (!IsOnFolderPath(path, child)) {
      child->SyncActions = GetFolderSynchronizationActions(path, child);
    }
    return true;
  };
  return VisitChildrenMarkingFailures(
      *this, path, decide, [&](const FolderPtr& child, bool& result) {
        // The subtree goes first.
        if (!ExecuteFolderRemovals(path)) {
          result = false;
        }
        if (!result || !HasAnyOf(child->SyncActions, FSA_SelectiveSyncDelete)) {
          return;
        }
        LogActions(L"Detected FSA_SelectiveSyncDelete action for :", *child);
        // Its place on the disk still holds the parent it is removed under:
        // taking it off would take the parent along, past the parent's own
        // guard. It waits for a later pass, when the parent has gone and it
        // stands on its own; no failure, so the parent may go now.
        const FolderInformation* parentHere =
            path[path.size() - 2]->LocalCheckpoint.GetCurrentFolder();
        const FolderInformation* here = child->LocalCheckpoint.GetCurrentFolder();
        if (parentHere != nullptr && here != nullptr &&
            IsBelowOnDisk(mSourceHierarchy.get(), *parentHere, here->GetFolderID())) {
          LogActions(L"Removal waits for the parent it holds on the disk:", *child);
          child->SyncSucceeded = false;
          return;
        }
        if (!CanRemoveFolder(path)) {
          result = false;
          return;
        }
        if (!child->LocalCheckpoint.FolderExists()) {
          ForgetFolderGoneFromDisk(child);
          return;
        }
        // The removal itself gets the path ending with the parent.
        FolderPath toParent(path.begin(), path.end() - 1);
        if (!RemoveLocalFolder(toParent, child)) {
          result = false;
        }
      });
}

void FolderSynchronizationDelegate::ForgetFolderGoneFromDisk(FolderPtr folder) {
  // Its pairing must go: kept, the next pass would read the server folder as
  // deleted on this disk and delete it there. Forgotten, the server folder is
  // met again as one this disk does not hold.
  LogActions(L"Forgetting folder that left the disk while leaving the selection:", *folder);
  DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
  RemoveLastRows(*mFolderSynchronizationDatabase, *folder);
  transaction.Commit();
  folder->Clear();
}

bool FolderSynchronizationDelegate::ExecuteFolderCoersionToSelectiveSyncs(FolderPath& path) {
  bool result = true;
  const std::vector<FolderPtr> children = path.back()->Subfolders;
  for (const FolderPtr& child : children) {
    CheckAborted();
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    bool descend = true;
    if (HasAnyOf(child->SyncActions, FSA_SelectiveSyncDelete) &&
        (child->ContainsLocalContent() || child->IsLocalContent())) {
      LogActions(L"Detected local content in FSA_SelectiveSyncDelete action for:", *child);
      descend = CoerseLocalFolderToSelectSync(path, child);
      if (!descend) {
        result = false;
      }
    }
    if (descend && !ExecuteFolderCoersionToSelectiveSyncs(path)) {
      result = false;
    }
  }
  return result;
}

bool FolderSynchronizationDelegate::ExecuteFolderSyncables(FolderPath& path) {
  auto notCleared = [](const FolderPtr& child) { return !child->IsClear(); };
  return VisitChildrenMarkingFailures(
      *this, path, notCleared, [&](const FolderPtr& child, bool& result) {
        bool done = false;
        if (HasAnyOf(child->SyncActions, FSA_SetFolderSyncable)) {
          LogActions(L"Detected FSA_SetFolderSyncable action for:", *child);
          if (!CanMakeFolderSyncable(path)) {
            result = false;
          } else if (SetLocalContentFolderSyncable(path, child)) {
            done = true;
          } else {
            result = false;
          }
        }
        // The operation hands over the whole subtree of a folder made syncable.
        if (!done && result && !ExecuteFolderSyncables(path)) {
          result = false;
        }
      });
}

bool FolderSynchronizationDelegate::SynchronizeFolderSelectCommits(FolderPath& path) {
  bool result = true;
  const std::vector<FolderPtr> children = path.back()->Subfolders;
  for (FolderPtr child : children) {
    CheckAborted();
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    bool descend = true;
    if (HasAnyOf(child->SyncActions, FSA_SelectiveSyncCreateCommit)) {
      LogActions(L"Detected FSA_SelectiveSyncCreateCommit action for:", *child);
      // A refusing guard is no failure: the commit waits for a later pass.
      if (CanCommitFolderSelected(child)) {
        descend = CommitLocalFolderSelected(path, child);
        if (!descend) {
          result = false;
        }
      }
    }
    if (descend && !SynchronizeFolderSelectCommits(path)) {
      result = false;
    }
  }
  return result;
}

bool FolderSynchronizationDelegate::CanDeleteFolder(FolderPath& path) {
  const FolderPtr folder = path.back();
  const std::vector<FolderPtr> children = folder->Subfolders;
  for (const FolderPtr& child : children) {
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    if (!CanDeleteFolder(path)) {
      return false;
    }
  }
  for (const boost::shared_ptr<SynchronizedFile>& file : folder->Files) {
    if (Within(file->SyncActions, FSA_DeleteLocalFile | FSA_DeleteRemoteFile)) {
      continue;
    }
    if (HasAnyOf(folder->SyncActions, FSA_DeleteRemoteFolder) &&
        Within(file->SyncActions,
               kFileChangesBehindServerDelete | FSA_DeleteLocalFile | FSA_DeleteRemoteFile)) {
      LogPendingFile(
          L"CanDeleteFolder true: Detected file with pending changes for DeleteRemoteFolder "
          L"(zombie issue):",
          *file, *folder);
      continue;
    }
    LogPendingFile(L"CanDeleteFolder false: Detected file with pending changes:", *file, *folder);
    return false;
  }
  return Within(folder->SyncActions,
                FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder | FSA_LocalFolderMetaChange);
}

bool FolderSynchronizationDelegate::CanRemoveFolder(FolderPath& path) {
  const FolderPtr folder = path.back();
  if (folder->IsLocalContent()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"CanRemoveFolder false: Detected local content folder:" << folder);
    return false;
  }
  const std::vector<FolderPtr> children = folder->Subfolders;
  for (const FolderPtr& child : children) {
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    if (!CanRemoveFolder(path)) {
      return false;
    }
  }
  for (const boost::shared_ptr<SynchronizedFile>& file : folder->Files) {
    if (!Within(file->SyncActions, FSA_DeleteLocalFile | FSA_DeleteRemoteFile |
                                       FSA_RenameLocalFile | FSA_SelectiveSyncFileSetParent)) {
      LogPendingFile(L"CanRemoveFolder false: Detected file with pending changes:", *file, *folder);
      return false;
    }
  }
  if (folder->ContainsLocalContent()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"CanRemoveFolder false: Detected folder contains local content:" << folder);
    return false;
  }
  std::uint64_t removable =
      FSA_LocalFolderMetaChange | FSA_SelectiveSyncDelete | FSA_SelectiveSyncSetFolderParent;
  // A subfolder the server moved elsewhere would otherwise hold the removal for its move, which
  // is never carried out while it leaves the selection: the removal would wait pass after pass.
  // Its files and subfolders are still asked above.
  if (LeavesWithTheSelection(path)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"CanRemoveFolder: folder moved on the server leaves the selection there too:"
                     << folder->LogSyncActions());
    removable |= FSA_MoveLocalFolder;
  }
  return Within(folder->SyncActions, removable);
}

bool FolderSynchronizationDelegate::CanMakeFolderSyncable(FolderPath& path) {
  const FolderPtr folder = path.back();
  const std::vector<FolderPtr> children = folder->Subfolders;
  for (const FolderPtr& child : children) {
    if (child->IsClear() || IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    if (!CanMakeFolderSyncable(path)) {
      return false;
    }
  }
  for (const boost::shared_ptr<SynchronizedFile>& file : folder->Files) {
    if (!Within(file->SyncActions, FSA_SetLocalFileSyncable)) {
      LogPendingFile(L"CanMakeFolderSyncable false: Detected file with pending changes:", *file,
                     *folder);
      return false;
    }
  }
  return Within(folder->SyncActions, FSA_LocalFolderMetaChange | FSA_SetFolderSyncable);
}

bool FolderSynchronizationDelegate::CanCommitFolderSelected(FolderPtr& folder) {
  for (const boost::shared_ptr<SynchronizedFile>& file : folder->Files) {
    if (file->SyncActions != 0) {
      LogPendingFile(L"CanCommitFolderSelected false: Detected file with pending changes:", *file,
                     *folder);
      return false;
    }
  }
  if (!Within(folder->SyncActions, FSA_LocalFolderMetaChange | FSA_SelectiveSyncCreate |
                                       FSA_SelectiveSyncCreateCommit)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                 L"CanCommitFolderSelected false: Detected folder with changes:"
                     << folder->LogSyncActions());
    return false;
  }
  return true;
}

}  // namespace ZEV
