// The change phase of a pass, run before the file phase: walks the record
// tree top-down, decides each folder again and carries out the structural
// and metadata operations its bits ask for, in a fixed order. Also the
// follow-ups of the operations and the recording of the pass's outcome.

#include "foldersync/FolderPathStep.h"
#include "foldersync/FolderRecordMerge.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AutoPool.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTransaction.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

namespace {

using FolderPtr = FolderSynchronizationDelegate::FolderPtr;

bool HasAny(std::uint64_t bits, std::uint64_t mask) { return (bits & mask) != 0; }

// Whether the current parent of one side of the folder is the current
// folder of the same side of parent: the visit under the old parent of a
// folder that is still to be moved.
bool IsUnderParent(const FolderCheckpoint& folder, const FolderCheckpoint& parent) {
  const FolderInformation* current = folder.GetCurrentFolder();
  const FolderInformation* parentCurrent = parent.GetCurrentFolder();
  return current != nullptr && parentCurrent != nullptr &&
         current->GetParentFolderID() == parentCurrent->GetFolderID();
}

bool IsSourceVisit(const SynchronizedFolder& folder, const SynchronizedFolder& parent) {
  if (HasAny(folder.SyncActions, FSA_MoveLocalFolder | FSA_SelectiveSyncSetFolderParent)) {
    return IsUnderParent(folder.LocalCheckpoint, parent.LocalCheckpoint);
  }
  if (HasAny(folder.SyncActions, FSA_MoveRemoteFolder)) {
    return IsUnderParent(folder.RemoteCheckpoint, parent.RemoteCheckpoint);
  }
  // Made again here for what the server holds in it: the folder belongs
  // where the server has it now, so a visit under its old local parent is
  // the source visit of a server move.
  if (HasAny(folder.SyncActions, FSA_CreateLocalFolder) && !folder.LocalCheckpoint.FolderExists() &&
      folder.RemoteCheckpoint.IsMoved()) {
    return !IsUnderParent(folder.RemoteCheckpoint, parent.RemoteCheckpoint);
  }
  // Moved here and gone from the server: made again on the server where it
  // stands here now, so a visit under its old parent is passed by.
  if (HasAny(folder.SyncActions, FSA_CreateRemoteFolder) && folder.LocalCheckpoint.IsMoved() &&
      !folder.RemoteCheckpoint.FolderExists()) {
    return !IsUnderParent(folder.LocalCheckpoint, parent.LocalCheckpoint);
  }
  return false;
}

// A move into a folder that is going away becomes the deletes of the sides
// that exist.
std::uint64_t DeletesOfExistingSides(const SynchronizedFolder& folder) {
  std::uint64_t bits = 0;
  if (folder.LocalCheckpoint.FolderExists()) {
    bits |= FSA_DeleteLocalFolder;
  }
  if (folder.RemoteCheckpoint.FolderExists()) {
    bits |= FSA_DeleteRemoteFolder;
  }
  return bits;
}

enum class ServerNameHolder { kNone, kStayingFile, kFileBeingDeleted };

// What of parent holds the local name of folder on the server: a file that
// stays there, or one this pass deletes (still there, since the folder's
// turn comes after those deletes, when its delete failed).
ServerNameHolder ServerFileHoldingName(const SynchronizedFolder& parent,
                                       const SynchronizedFolder& folder) {
  const FolderInformation* local = folder.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* parentRemote = parent.RemoteCheckpoint.GetCurrentFolder();
  if (local == nullptr || parentRemote == nullptr) {
    return ServerNameHolder::kNone;
  }
  for (const boost::shared_ptr<SynchronizedFile>& file : parent.Files) {
    const FileInformation* server = file->Remote.GetCurrentFile();
    if (server != nullptr && server->GetFolderID() == parentRemote->GetFolderID() &&
        CaseInsensitiveCompare(server->GetFileName(), local->GetFolderName()) == 0) {
      return HasAny(file->SyncActions, FSA_DeleteRemoteFile) ? ServerNameHolder::kFileBeingDeleted
                                                             : ServerNameHolder::kStayingFile;
    }
  }
  return ServerNameHolder::kNone;
}

void LogActions(ZEVLOG::Level level, const wchar_t* text, const SynchronizedFolder& folder) {
  ZEVLOG_WRITE(level, ZEVLOG::kSyncEngine, text << folder.LogSyncActions());
}

// A selected folder decided to leave the disk through a coersion that the
// analysis never committed.
bool IsCoersionMissed(const SynchronizedFolder& folder) {
  return HasAny(folder.SyncActions, FSA_SelectiveSyncSetFolderParent) &&
         HasAny(folder.SyncActions, FSA_SelectiveSyncCoersion) &&
         folder.LocalCheckpoint.GetCurrentFolder() != nullptr &&
         folder.LocalCheckpoint.IsSelectedForSync() &&
         !folder.LocalCheckpoint.IsScheduledForNotSelectiveSync();
}

}  // namespace

bool FolderSynchronizationDelegate::SynchronizeFolderChanges(FolderPath& path,
                                                             std::uint64_t parentActions) {
  const FolderPtr parent = path.back();
  if (!IsFolderIncluded(parent)) {
    return true;
  }
  bool result = true;
  // A copy: clearing a child must not disturb the iteration.
  const std::vector<FolderPtr> children = parent->Subfolders;
  // Renamed to a passing name while a sibling held the user's name.
  std::vector<FolderPtr> waiting;
  for (const FolderPtr& child : children) {
    StackAutoPool pool;
    CheckAborted();
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    child->SyncActions = GetFolderSynchronizationActions(path, child);
    if (IsCoersionMissed(*child)) {
      // Moved by the server under a folder this disk first learns of in this
      // pass, so the analysis could not weigh the move nor coerce the folder.
      // Moved without it, its record would point at a place the disk never
      // had while the folder stays where it was.
      LogActions(ZEVLOG::kDetail, L"Coersing folder the analysis could not reach", *child);
      {
        FolderPathStep step(path, child);
        CommitFolderCoersions(path);
      }
      if (!CoerseLocalFolder(path, child)) {
        // Not finalised: the server's move stays to be carried out, and is
        // decided again from the old last states by the next pass.
        result = false;
        child->SyncSucceeded = false;
        continue;
      }
      child->SyncActions = GetFolderSynchronizationActions(path, child);
    }
    if (child->SyncActions != 0) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, L"=== Synchronizing folder: " << child);
    }

    const bool localExists = child->LocalCheckpoint.FolderExists();
    const bool remoteExists = child->RemoteCheckpoint.FolderExists();
    if ((!localExists && !remoteExists) ||
        HasAny(child->SyncActions, FSA_RemoveLocalContentFolder)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Clearing folder from sync database. "
                       << (HasAny(child->SyncActions, FSA_RemoveLocalContentFolder)
                               ? L"FSA_RemoveLocalContentFolder action"
                               : L"folder doesn't exist locally or remotely.")
                       << child);
      if (const FolderInformation* last = child->LocalCheckpoint.GetLastFolder()) {
        mFolderSynchronizationDatabase->RemoveFolder(last->GetFolderID());
      }
      if (const FolderInformation* last = child->RemoteCheckpoint.GetLastFolder()) {
        mFolderSynchronizationDatabase->RemoveFolder(last->GetFolderID());
      }
      child->Clear();
      continue;
    }

    // The decision asks for a correlation only with both sides present.
    if (HasAny(child->SyncActions, FSA_CorrelateFolders) && localExists && remoteExists) {
      const FolderInformation local =
          FolderWithVersion(*child->LocalCheckpoint.GetCurrentFolder(), std::wstring());
      const FolderInformation remote =
          FolderWithVersion(*child->RemoteCheckpoint.GetCurrentFolder(), std::wstring());
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Correlating folders." << std::endl
                                           << L"Local folder: " << &local << L"Remote folder:"
                                           << &remote);
      mFolderSynchronizationDatabase->CorrelateFolders(local, remote);
      child->LocalCheckpoint.SetLastFolder(&local);
      child->RemoteCheckpoint.SetLastFolder(&remote);
      child->SyncActions &= ~static_cast<std::uint64_t>(FSA_CorrelateFolders);
      GetFileSynchronizationStatusListener()->OnFolderCorrelated(parent, child);
    }

    const bool sourceVisit = IsSourceVisit(*child, *parent);
    const bool localMove =
        HasAny(child->SyncActions, FSA_MoveLocalFolder | FSA_SelectiveSyncSetFolderParent);
    if (HasAny(parentActions, FSA_DeleteLocalFolder)) {
      if (localMove && !sourceVisit) {
        LogActions(ZEVLOG::kVerbose,
                   L"local moved into parent (folder will be deleted), so coersing move to "
                   L"delete for folder",
                   *child);
        child->SyncActions = DeletesOfExistingSides(*child);
        LogActions(ZEVLOG::kVerbose,
                   L"local moved into parent (folder will be deleted), new actions for folder",
                   *child);
      } else if (!localMove) {
        child->SyncActions = 0;
        LogActions(ZEVLOG::kDetail,
                   L"local parent folder will be deleted, so cleared actions for folder", *child);
      }
    }
    if (HasAny(parentActions, FSA_DeleteRemoteFolder)) {
      if (!HasAny(child->SyncActions, FSA_MoveRemoteFolder)) {
        child->SyncActions = 0;
        LogActions(ZEVLOG::kDetail,
                   L"remote parent folder will be deleted, so cleared actions for folder", *child);
      } else if (!sourceVisit) {
        LogActions(ZEVLOG::kVerbose,
                   L"remote moved into parent (folder will be deleted), so coersing move to "
                   L"delete for folder",
                   *child);
        child->SyncActions = DeletesOfExistingSides(*child);
        LogActions(ZEVLOG::kVerbose,
                   L"remote moved into parent (folder will be deleted), new actions for folder",
                   *child);
      }
    }
    if (sourceVisit) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"This SynchronizedFolder is actions is move away from this folder. Don't "
                   L"process."
                       << child->LogInfo());
      continue;
    }

    auto holds = [&child](std::uint64_t bit) { return HasAny(child->SyncActions, bit); };
    auto fail = [&result]() { result = false; };
    // A rename the operation left pending on the server side (a name taken
    // there, or a rename decided together with a move).
    auto followingRename = [&]() {
      if (holds(FSA_RenameRemoteFolder) && !RenameRemoteFolder(path, child)) {
        fail();
      }
    };
    auto metadata = [&]() {
      if (!ProcessFolderMetadataChanges(child, path)) {
        fail();
      }
    };
    auto remoteComplete = [&]() {
      if (!OnRemoteExecutionComplete(path, child)) {
        fail();
      }
    };
    auto createFailed = [&]() {
      fail();
      child->CreateFailed = true;
    };

    if (holds(FSA_MoveLocalContentFolder) && !MoveLocalContentFolder(path, child)) {
      fail();
    }
    if (holds(FSA_SetFolderLocalContent) && !SetFolderLocalContent(path, child)) {
      fail();
      child->Clear();
      child->SyncActions = 0;
    }
    metadata();
    // A name a sibling still holds on the side the rename goes to, and leaves
    // in this pass: a passing name now, the user's once the level is done.
    const auto renameWaits = [&](bool onServer) {
      if (!IsNameLeftBySibling(parent, child, onServer)) {
        return false;
      }
      if (RenameFolderToPassingName(path, child, onServer)) {
        waiting.push_back(child);
      } else {
        fail();
      }
      return true;
    };
    if (holds(FSA_RenameLocalFolder) && !holds(FSA_RenameRemoteFolder | FSA_MoveLocalFolder) &&
        renameWaits(false)) {
      child->SyncActions &= ~static_cast<std::uint64_t>(FSA_RenameLocalFolder);
    }
    if (holds(FSA_RenameRemoteFolder) && !holds(FSA_RenameLocalFolder | FSA_MoveRemoteFolder) &&
        renameWaits(true)) {
      child->SyncActions &= ~static_cast<std::uint64_t>(FSA_RenameRemoteFolder);
    }
    if (holds(FSA_RenameLocalFolder)) {
      if (!RenameLocalFolder(path, child)) {
        fail();
      } else if (holds(FSA_RenameRemoteFolder)) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                     L"Detected local folder name conflict. Renaming remote folder:" << std::endl
                                                                                     << child);
        if (!RenameRemoteFolder(path, child)) {
          fail();
        }
      }
    }
    if (holds(FSA_RenameRemoteFolder)) {
      RenameRemoteFolder(path, child) ? remoteComplete() : fail();
    }
    const auto standsOnDisk = [this](const SynchronizedFolder& folder) {
      const FolderInformation* local = folder.LocalCheckpoint.GetCurrentFolder();
      return local != nullptr && mSourceHierarchy && mSourceHierarchy->IsFolderOnDisk(*local);
    };
    bool put = holds(FSA_SelectiveSyncCreate);
    // A folder chosen again while the server moved it, and not on this disk: only its record
    // follows the move, so that it is put at its new place. Put at its old place, it could meet
    // a folder of its name there, and the move would then carry that stranger away. One that an
    // earlier pass already put back (its choice not yet committed) stands there with what the
    // user wrote into it since: it moves on the disk.
    if (put && holds(FSA_MoveLocalFolder) && !child->LocalCheckpoint.IsHeldOnDisk() &&
        !standsOnDisk(*child)) {
      child->SyncActions &= ~static_cast<std::uint64_t>(FSA_MoveLocalFolder);
      if (SetLocalFolderParent(path, child)) {
        followingRename();
      } else {
        createFailed();
        put = false;
      }
    }
    if (put) {
      PutLocalFolder(path, child) ? metadata() : createFailed();
    }
    if (holds(FSA_SelectiveSyncSetFolderParent) && !holds(FSA_SelectiveSyncDelete)) {
      SetLocalFolderParent(path, child) ? followingRename() : fail();
    }
    if (holds(FSA_MoveReadOnlyFolderBack) && !MoveLocalFolderBack(path, child)) {
      fail();
    }
    if (holds(FSA_MoveLocalFolder)) {
      MoveLocalFolder(path, child) ? followingRename() : fail();
    }
    if (holds(FSA_MoveRemoteFolder)) {
      MoveRemoteFolder(path, child) ? remoteComplete() : fail();
    }
    if (holds(FSA_SelectiveSyncSetNewFolder)) {
      SetNewFolder(path, child) ? metadata() : createFailed();
    }
    // A folder going away under the name this one is made with goes first:
    // made beside it, this one would take a numbered name.
    if (holds(FSA_CreateLocalFolder | FSA_CreateRemoteFolder)) {
      for (const FolderPtr& sibling : children) {
        if (sibling != child && !IsOnFolderPath(path, sibling) &&
            HasAny(sibling->SyncActions, FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder) &&
            !DeleteReplacedFolder(path, sibling)) {
          fail();
        }
      }
    }
    if (holds(FSA_CreateLocalFolder)) {
      if (CreateLocalFolder(path, child)) {
        followingRename();
        metadata();
      } else {
        createFailed();
      }
    }
    const ServerNameHolder holder = holds(FSA_CreateRemoteFolder)
                                        ? ServerFileHoldingName(*parent, *child)
                                        : ServerNameHolder::kNone;
    if (holder == ServerNameHolder::kStayingFile && !RenameLocalFolderAside(path, child)) {
      fail();
    }
    if (holder == ServerNameHolder::kFileBeingDeleted) {
      // Made now, the folder would take a numbered name on every side; the
      // next pass deletes the file again and then makes the folder under the
      // user's name.
      LogActions(ZEVLOG::kDetail,
                 L"Not creating remote folder while a file it replaces still holds its name",
                 *child);
      createFailed();
    } else if (holds(FSA_CreateRemoteFolder)) {
      CreateRemoteFolder(path, child) ? remoteComplete() : fail();
    }

    if (holds(FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder) &&
        !DeleteReplacedFolder(path, child)) {
      fail();
    }

    child->SyncSucceeded = result;
    if (child->LocalCheckpoint.FolderExists() && child->RemoteCheckpoint.FolderExists()) {
      const std::uint64_t inherited =
          (child->SyncActions & (FSA_DeleteLocalFolder | FSA_DeleteRemoteFolder)) | parentActions;
      FolderPathStep step(path, child);
      if (!SynchronizeFolderChanges(path, inherited)) {
        result = false;
      }
    }
  }
  // The siblings have left the names by now (their visits and subtrees are
  // done); one still held is numbered by the rename as any taken name is.
  for (const FolderPtr& child : waiting) {
    CheckAborted();
    child->SyncActions = GetFolderSynchronizationActions(path, child);
    bool renamed = true;
    if (HasAny(child->SyncActions, FSA_RenameLocalFolder)) {
      renamed = RenameLocalFolder(path, child);
    }
    // Numbered on the disk after all: the number goes up too, as for any
    // local name conflict.
    if (renamed && HasAny(child->SyncActions, FSA_RenameRemoteFolder)) {
      renamed = RenameRemoteFolder(path, child) && OnRemoteExecutionComplete(path, child);
    }
    if (!renamed) {
      child->SyncSucceeded = false;
      result = false;
    }
  }
  if (!result) {
    parent->SyncSucceeded = false;
  }
  return result;
}

bool FolderSynchronizationDelegate::ProcessFolderMetadataChanges(FolderPtr folder,
                                                                 FolderPath& path) {
  bool result = true;
  if (!HasAny(folder->SyncActions, FSA_LocalFolderMetaChange)) {
    return result;
  }
  typedef bool (FolderCheckpoint::*Test)() const;
  typedef bool (FolderSynchronizationDelegate::*Operation)(FolderPath&, FolderPtr);
  static const struct {
    Test changed;
    Operation apply;
  } kSteps[] = {
      {&FolderCheckpoint::HasReadOnlyChanged,
       &FolderSynchronizationDelegate::SetReadOnlyLocalFolder},
      {&FolderCheckpoint::HasTypeChanged, &FolderSynchronizationDelegate::SetTypeLocalFolder},
      {&FolderCheckpoint::HasShareFlagChanged, &FolderSynchronizationDelegate::SetShareLocalFolder},
      {&FolderCheckpoint::HasSizeChanged, &FolderSynchronizationDelegate::SetSizeLocalFolder},
  };
  for (const auto& step : kSteps) {
    if (!(folder->RemoteCheckpoint.*step.changed)() || !folder->LocalCheckpoint.FolderExists()) {
      continue;
    }
    const bool done = (this->*step.apply)(path, folder);
    folder->SyncActions = GetFolderSynchronizationActions(path, folder);
    if (!done) {
      result = false;
    }
  }
  return result;
}

bool FolderSynchronizationDelegate::OnRemoteExecutionComplete(FolderPath& path, FolderPtr folder) {
  bool result = true;
  folder->SyncActions = GetFolderSynchronizationActions(path, folder);
  if (HasAny(folder->SyncActions, FSA_RenameLocalFolder) && !RenameLocalFolder(path, folder)) {
    result = false;
  }
  folder->SyncActions = GetFolderSynchronizationActions(path, folder);
  if (!ProcessFolderMetadataChanges(folder, path)) {
    result = false;
  }
  return result;
}

void FolderSynchronizationDelegate::FinalizeSync(FolderPath& path) {
  CheckAborted();
  const FolderPtr folder = path.back();
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* remote = folder->RemoteCheckpoint.GetCurrentFolder();
  if (folder->SyncSucceeded && !folder->InMoveLoop && local != nullptr && remote != nullptr) {
    mFolderSynchronizationDatabase->CorrelateFolders(*local, *remote);
    folder->LocalCheckpoint.SetLastFolder(local);
    folder->RemoteCheckpoint.SetLastFolder(remote);
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine, L"Finalizing folder last state" << folder);
  }
  const std::vector<FolderPtr> children = folder->Subfolders;
  for (const FolderPtr& child : children) {
    if (IsOnFolderPath(path, child)) {
      continue;
    }
    FolderPathStep step(path, child);
    FinalizeSync(path);
  }
}

void FolderSynchronizationDelegate::FinalizeSynchronization(FolderPath& path) {
  DatabaseTransaction transaction(mFolderSynchronizationDatabase.get());
  FinalizeSync(path);
  transaction.Commit();
}

}  // namespace ZEV
