// The file action decision: three layers over the standard one, each asking
// the layer below through the virtual table and only returning a new set.

#include "filesync/FileSynchronizationDelegate.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localmodel/hierarchy/LocalFileHierarchyOpsSupport.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

namespace {

// ---- Standard layer -------------------------------------------------------

// What changed between the last and current states of the two sides.
struct ChangeFacts {
  bool localExists, localNew, localDeleted, localModified, localMoved, localRenamed;
  bool remoteExists, remoteNew, remoteDeleted, remoteModified, remoteMoved, remoteRenamed,
      remoteCapabilities;
};

ChangeFacts ChangeFactsOf(const SynchronizedFile& file) {
  const FileCheckpoint& l = file.Local;
  const FileCheckpoint& r = file.Remote;
  return {l.FileExists(),
          l.IsNew(),
          l.IsDeleted(),
          l.IsModified(),
          l.IsMoved(),
          l.IsRenamed(),
          r.FileExists(),
          r.IsNew(),
          r.IsDeleted(),
          r.IsModified(),
          r.IsMoved(),
          r.IsRenamed(),
          r.HasCapabilitiesChanged()};
}

struct Alternative {
  bool (*applies)(const ChangeFacts&);
  std::uint64_t bits;
};

// One rule adds the bits of its first alternative that applies; the
// delete-wins rule instead keeps only the delete bits once either is set.
struct StandardRule {
  enum Kind { kFirstMatch, kDeleteWins } kind;
  Alternative alternatives[4];
};

const std::uint64_t kDeleteBits = FSA_DeleteLocalFile | FSA_DeleteRemoteFile;

const StandardRule kStandardRules[] = {
    // 1. New on one side or both.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.remoteNew && !f.localExists; }, FSA_DownloadNewFile},
      {[](const ChangeFacts& f) { return f.localNew && !f.remoteExists; }, FSA_UploadNewFile},
      {[](const ChangeFacts& f) { return f.remoteNew && f.localNew; },
       FSA_UploadDownloadNewConflict}}},
    // 2. Modified content.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.remoteModified && f.localModified; },
       FSA_UploadDownloadExistingConflict},
      {[](const ChangeFacts& f) { return !f.localExists && f.remoteModified; },
       FSA_DownloadNewFile},
      {[](const ChangeFacts& f) { return f.remoteModified; }, FSA_DownloadModifiedFile},
      {[](const ChangeFacts& f) { return f.localModified; }, FSA_UploadModifiedFile}}},
    // 3. Deleted on the server: a local edit is uploaded again, and so is a file moved here to
    // another folder, since a delete that went with its old folder never meant the file where
    // the user put it now.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.remoteDeleted && (f.localModified || f.localMoved); },
       FSA_UploadNewFile},
      {[](const ChangeFacts& f) { return f.remoteDeleted; }, FSA_DeleteLocalFile}}},
    // 4. Deleted locally: a server edit is downloaded again.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.localDeleted && f.remoteModified; },
       FSA_DownloadNewFile},
      {[](const ChangeFacts& f) { return f.localDeleted; }, FSA_DeleteRemoteFile}}},
    // 5. Moved between folders.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.localMoved && f.remoteExists; }, FSA_MoveRemoteFile},
      {[](const ChangeFacts& f) { return f.remoteMoved && f.localExists; }, FSA_MoveLocalFile}}},
    // 6. Renamed.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.localRenamed && f.remoteExists; }, FSA_RenameRemoteFile},
      {[](const ChangeFacts& f) { return f.remoteRenamed && f.localExists; },
       FSA_RenameLocalFile}}},
    // 7. A delete wins over everything decided so far.
    {StandardRule::kDeleteWins, {}},
    // 8. Capabilities, after the delete rule.
    {StandardRule::kFirstMatch,
     {{[](const ChangeFacts& f) { return f.remoteCapabilities && f.localExists; },
       FSA_SetCapabilitiesLocalFile}}},
};

std::uint64_t StandardActions(const ChangeFacts& facts) {
  std::uint64_t actions = 0;
  for (const StandardRule& rule : kStandardRules) {
    if (rule.kind == StandardRule::kDeleteWins) {
      if ((actions & kDeleteBits) != 0) {
        actions &= kDeleteBits;
      }
      continue;
    }
    for (const Alternative& alternative : rule.alternatives) {
      if (alternative.applies != nullptr && alternative.applies(facts)) {
        actions |= alternative.bits;
        break;
      }
    }
  }
  return actions;
}

// ---- Read-only layer ------------------------------------------------------

// A record with neither state stands in for a missing folder.
const SynchronizedFolder& FolderOf(const FolderPath& path) {
  static const SynchronizedFolder kNoFolder;
  return path.empty() || !path.back() ? kNoFolder : *path.back();
}

struct ReadOnlyFacts {
  bool moveAwayFromThisFolder, isLocalContent, parentIsGoingLocalContent, parentAlreadyLocalContent,
      parentIsGoingSyncable, parentIsBeingDeleted;
  bool folderReadOnly;
  // parentIsGoingLocalContent, or parentAlreadyLocalContent unless the
  // folder is going syncable.
  bool ParentLocalContent() const {
    return parentIsGoingLocalContent || (parentAlreadyLocalContent && !parentIsGoingSyncable);
  }
};

ReadOnlyFacts ReadOnlyFactsOf(std::uint64_t actions, const SynchronizedFile& file,
                              const SynchronizedFolder& folder) {
  ReadOnlyFacts facts{};
  const FolderInformation* folderLocal = folder.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* folderRemote = folder.RemoteCheckpoint.GetCurrentFolder();
  const FileInformation* local = file.Local.GetCurrentFile();
  const FileInformation* remote = file.Remote.GetCurrentFile();
  if ((actions & FSA_MoveRemoteFile) != 0) {
    facts.moveAwayFromThisFolder = true;
    if (folderLocal != nullptr && folderRemote != nullptr && remote != nullptr &&
        local != nullptr) {
      facts.moveAwayFromThisFolder = local->GetFolderID() != folderLocal->GetFolderID();
    }
  }
  if (local != nullptr) {
    facts.isLocalContent = local->IsLocalContent();
  } else if (const FileInformation* remoteLast = file.Remote.GetLastFile()) {
    facts.isLocalContent = remoteLast->IsLocalContent();
  }
  facts.parentIsGoingLocalContent = (folder.SyncActions & FSA_SetFolderLocalContent) != 0;
  facts.parentAlreadyLocalContent = folderLocal != nullptr && folderLocal->IsLocalContent();
  facts.parentIsGoingSyncable = (folder.SyncActions & FSA_SetFolderSyncable) != 0;
  facts.parentIsBeingDeleted = (folder.SyncActions & FSA_DeleteRemoteFolder) != 0;
  facts.folderReadOnly = folder.IsReadOnly();
  return facts;
}

std::uint64_t Replace(std::uint64_t actions, std::uint64_t from, std::uint64_t to) {
  return (actions & ~from) | to;
}

// ---- Selective-sync layer -------------------------------------------------

// What a server-side move does to a file whose local copy may hold only
// metadata (content missing).
struct MoveRow {
  bool keepsMove;         // an ordinary move: the set stays as it is
  std::uint64_t setBits;  // else 0x100 is cleared and these are set
  enum Download { kNone, kIfMissing, kNotEvenIfMissing } download;
};

const std::uint64_t kParentAndDelete = FSA_SelectiveSyncFileSetParent | FSA_SelectiveSyncFileDelete;

// Indexed by srcSelected * 8 + SrcTransition * 4 + destSelected * 2 +
// destTransition; a transition is a selection that changes in this pass.
const MoveRow kSelectiveMoveTable[16] = {
    /* 0 0 0 0 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kNone},
    /* 0 0 0 1 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kIfMissing},
    /* 0 0 1 0 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kIfMissing},
    /* 0 0 1 1 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kNone},
    /* 0 1 0 0 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kNotEvenIfMissing},
    /* 0 1 0 1 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kIfMissing},
    /* 0 1 1 0 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kIfMissing},
    /* 0 1 1 1 */ {false, FSA_SelectiveSyncFileSetParent, MoveRow::kNotEvenIfMissing},
    /* 1 0 0 0 */ {false, kParentAndDelete, MoveRow::kNone},
    /* 1 0 0 1 */ {true, 0, MoveRow::kNone},
    /* 1 0 1 0 */ {true, 0, MoveRow::kNone},
    /* 1 0 1 1 */ {true, 0, MoveRow::kNone},
    /* 1 1 0 0 */ {false, kParentAndDelete, MoveRow::kNone},
    /* 1 1 0 1 */ {true, 0, MoveRow::kNone},
    /* 1 1 1 0 */ {true, 0, MoveRow::kNone},
    /* 1 1 1 1 */ {false, kParentAndDelete, MoveRow::kNone},
};

std::uint64_t ApplyMoveRow(std::uint64_t actions, const MoveRow& row, bool contentMissing) {
  if (row.keepsMove) {
    return actions;
  }
  actions = Replace(actions, FSA_MoveLocalFile, row.setBits);
  if (contentMissing && row.download == MoveRow::kIfMissing) {
    actions |= FSA_SelectiveSyncFileDownload;
  } else if (contentMissing && row.download == MoveRow::kNotEvenIfMissing) {
    actions &= ~static_cast<std::uint64_t>(FSA_SelectiveSyncFileDownload);
  }
  return actions;
}

const wchar_t* Bit(bool value) { return value ? L"1" : L"0"; }

// Whether the folder and every folder above it on the walk are held, with no
// selection change pending.
bool HeldAndSettled(const FolderPath& path) {
  for (const auto& folder : path) {
    const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
    if (local == nullptr || !local->IsSelectedForSync() || local->IsSelectionSwitchPending()) {
      return false;
    }
  }
  return !path.empty();
}

// A record without content in a held folder whose file the server has. A
// server move out of a folder not held gives the record its new folder and
// commits that before the fetch of the same pass; a fetch that failed, or a
// process killed between the two, leaves it so with nothing else to differ.
bool AwaitsItsContent(const FolderPath& path, const SynchronizedFile& file, std::uint64_t actions) {
  const std::uint64_t kDecidedElsewhere =
      FSA_DownloadNewFile | FSA_DownloadModifiedFile | FSA_RedownloadFile |
      FSA_SelectiveSyncFileDownload | FSA_DeleteLocalFile | FSA_MoveLocalFile;
  const FileInformation* local = file.Local.GetCurrentFile();
  if ((actions & kDecidedElsewhere) != 0 || local == nullptr || !IsContentLess(*local) ||
      local->IsLocalContent() || file.IsLocalContent() || file.Remote.GetCurrentFile() == nullptr ||
      !HeldAndSettled(path)) {
    return false;
  }
  const FolderInformation* folder = path.back()->LocalCheckpoint.GetCurrentFolder();
  return !path.back()->IsReadOnly() && !folder->IsLocalContent() &&
         local->GetFolderID() == folder->GetFolderID();
}

// Whether the file has left this folder on this disk: it stands in another
// folder now, or the user deleted it where it was last seen, in another folder
// that the server moved it out of into this one (the delete wins over the move
// as it does there, whichever of the two the walk reaches first). A fetch by
// the record would put it back where the user took it away.
bool LeftThisFolderHere(ILocalFileHierarchy& hierarchy, const SynchronizedFile& file,
                        const FolderInformation* folder) {
  if (folder == nullptr) {
    return false;
  }
  if (const FileInformation* local = file.Local.GetCurrentFile()) {
    return hierarchy.GetFileInformationByID(local->GetFileID()).GetFolderID() !=
           folder->GetFolderID();
  }
  const FileInformation* localLast = file.Local.GetLastFile();
  return localLast != nullptr && localLast->GetFolderID() != folder->GetFolderID();
}

ZEVLOG::Level LevelFor(std::uint64_t actions) {
  return actions != 0 ? ZEVLOG::kVerbose : ZEVLOG::kDebugLevel;
}

}  // namespace

std::uint64_t FileSynchronizationDelegate::GetFileSynchronizationActions(FolderPath& path,
                                                                         FilePtr file) {
  std::uint64_t actions = GetSelectiveSyncFileSynchronizationActions(path, file);
  // A local edit of a file the server deleted goes up again as a new file,
  // unless the server keeps it already as a copy: then the delete wins, as
  // for an unchanged file, and the copy comes down as a file of its own.
  if ((actions & FSA_UploadNewFile) != 0 && EditKeptAfterServerDelete(path, *file)) {
    actions = FSA_DeleteLocalFile;
  }
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"GetFileSynchronizationActionsfor "
                   << file->LogInfo() << L" " << SynchronizedFile::GetSyncActionsStr(actions));
  return actions;
}

std::uint64_t FileSynchronizationDelegate::GetStandardFileSynchronizationActions(
    FolderPath& /*path*/, FilePtr file) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Enter GetStandardFileSynchronizationActions for " << file->LogInfo());
  std::uint64_t actions = 0;
  if (file->Local.IsChanged() || file->Remote.IsChanged()) {
    actions = StandardActions(ChangeFactsOf(*file));
  }
  // The exit line shows the set stored in the record, not the new one.
  ZEVLOG_WRITE(LevelFor(actions), ZEVLOG::kSyncEngine,
               L"Exit GetStandardFileSynchronizationActions for " << file->LogSyncActions());
  return actions;
}

std::uint64_t FileSynchronizationDelegate::GetReadOnlyFileSynchronizationActions(FolderPath& path,
                                                                                 FilePtr file) {
  std::uint64_t a = GetStandardFileSynchronizationActions(path, file);
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Enter GetReadOnlyFileSynchronizationActions for "
                   << file->LogInfo() << L" " << SynchronizedFile::GetSyncActionsStr(a));
  const SynchronizedFolder& folder = FolderOf(path);
  const ReadOnlyFacts facts = ReadOnlyFactsOf(a, *file, folder);
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
               L"File Readonly action analysis: moveAwayFromThisFolder("
                   << Bit(facts.moveAwayFromThisFolder) << L"),isLocalContent("
                   << Bit(facts.isLocalContent) << L"),parentIsGoingLocalContent("
                   << Bit(facts.parentIsGoingLocalContent) << L"),parentAlreadyLocalContent("
                   << Bit(facts.parentAlreadyLocalContent) << L"),parentIsGoingSyncable("
                   << Bit(facts.parentIsGoingSyncable) << L"),parentIsBeingDeleted"
                   << Bit(facts.parentIsBeingDeleted) << L")");
  const FolderInformation* folderLocal = folder.LocalCheckpoint.GetCurrentFolder();

  // 1. A local move: into a read-only folder, out of one, or into or out of
  // local content.
  if ((a & FSA_MoveRemoteFile) != 0) {
    if (facts.folderReadOnly) {
      a &= ~static_cast<std::uint64_t>(FSA_MoveRemoteFile);
      if (!facts.moveAwayFromThisFolder) {
        a |= FSA_MoveReadOnlyFileBack;
      }
    } else if (facts.moveAwayFromThisFolder) {
    } else if (facts.isLocalContent) {
      if (facts.ParentLocalContent()) {
        a = Replace(a, FSA_MoveRemoteFile, FSA_MoveLocalContentFile);
      } else if (facts.parentIsGoingSyncable) {
        a = 0;
      } else {
        a = Replace(a, FSA_MoveRemoteFile, FSA_SetLocalFileSyncable);
      }
    } else {
      bool moveBack = folderLocal != nullptr && folderLocal->IsLocalContent();
      if (!moveBack) {
        const FileInformation* localLast = file->Local.GetLastFile();
        FolderInformation formerFolder;
        moveBack = localLast != nullptr &&
                   mFileSynchronizationDatabase->GetFolderInformation(localLast->GetFolderID(),
                                                                      formerFolder) &&
                   formerFolder.IsReadOnly();
      }
      if (moveBack) {
        a = Replace(a, FSA_MoveRemoteFile, FSA_MoveReadOnlyFileBack);
      }
    }
  }
  // 2. A local rename: never for local content, undone in a read-only folder.
  if ((a & FSA_RenameRemoteFile) != 0) {
    if (facts.isLocalContent) {
      a &= ~static_cast<std::uint64_t>(FSA_RenameRemoteFile);
    } else if (facts.folderReadOnly) {
      a = Replace(a, FSA_RenameRemoteFile, FSA_RenameLocalFile);
    }
  }
  // 3. A local-content file that vanished is only forgotten.
  const FileInformation* localLast = file->Local.GetLastFile();
  if (file->Local.GetCurrentFile() == nullptr && localLast != nullptr &&
      localLast->IsLocalContent()) {
    a = facts.parentIsBeingDeleted ? FSA_DeleteRemoteFile : FSA_SyncDBFileRemove;
  }
  // 4. A local delete in a read-only folder is undone by downloading again.
  if ((a & FSA_DeleteRemoteFile) != 0 && facts.folderReadOnly) {
    a = facts.parentIsBeingDeleted ? static_cast<std::uint64_t>(FSA_DeleteRemoteFile)
                                   : Replace(a, FSA_DeleteRemoteFile, FSA_RedownloadFile);
  }
  // 5. Uploads: never for local content; where the server cannot take them,
  // the file is kept as local content. A record without content (a file of a
  // deselected folder) that the server has neither now nor at the last pass
  // has nothing to upload: it is a file the server lost, only forgotten here.
  const std::uint64_t kUploads = FSA_UploadNewFile | FSA_UploadModifiedFile |
                                 FSA_UploadDownloadNewConflict | FSA_UploadDownloadExistingConflict;
  if ((a & kUploads) != 0) {
    const FileInformation* local = file->Local.GetCurrentFile();
    if (local != nullptr && IsContentLess(*local) && file->Remote.GetCurrentFile() == nullptr &&
        file->Remote.GetLastFile() == nullptr) {
      a = FSA_DeleteLocalFile;
    } else if (file->IsLocalContent()) {
      a = 0;
    } else if (facts.folderReadOnly) {
      a = (a & ~kUploads) | FSA_SetFileLocalContent;
    } else if (facts.ParentLocalContent()) {
      if ((a & FSA_UploadNewFile) != 0) {
        a = Replace(a, FSA_UploadNewFile, FSA_SetFileLocalContent);
      }
      a &= ~static_cast<std::uint64_t>(FSA_UploadModifiedFile | FSA_UploadDownloadNewConflict |
                                       FSA_UploadDownloadExistingConflict);
    } else if (facts.parentIsGoingSyncable) {
      a = FSA_SetLocalFileSyncable;
    }
  }
  // 6. Local content where the server can take the file again.
  if (facts.isLocalContent &&
      (facts.parentIsGoingSyncable || (!facts.folderReadOnly && !facts.parentAlreadyLocalContent &&
                                       !facts.parentIsGoingLocalContent))) {
    a = FSA_SetLocalFileSyncable;
  }
  ZEVLOG_WRITE(LevelFor(a), ZEVLOG::kSyncEngine,
               L"Exit GetReadOnlyFileSynchronizationActions for "
                   << file->LogInfo() << L" " << SynchronizedFile::GetSyncActionsStr(a));
  return a;
}

std::uint64_t FileSynchronizationDelegate::GetSelectiveSyncFileSynchronizationActions(
    FolderPath& path, FilePtr file) {
  std::uint64_t a = GetReadOnlyFileSynchronizationActions(path, file);
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Enter GetSelectiveSyncFileSynchronizationActions for "
                   << file->LogInfo() << L" " << SynchronizedFile::GetSyncActionsStr(a));
  if (file->IsClear()) {
    return a;
  }
  const SynchronizedFolder& folder = FolderOf(path);
  const FolderInformation* folderLocal = folder.LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* folderRemote = folder.RemoteCheckpoint.GetCurrentFolder();
  const FileInformation* local = file->Local.GetCurrentFile();
  const FileInformation* remote = file->Remote.GetCurrentFile();

  // The local view may hold only the file's metadata, not its content.
  bool contentMissing = true;
  if ((a & (FSA_DownloadNewFile | FSA_DownloadModifiedFile)) == 0 && local != nullptr) {
    contentMissing = local->GetCreationTime() == 0 || local->GetLastModified() == 0;
  }
  // The source half of a server-side move is handled in its other folder.
  bool moveAway = false;
  if ((a & FSA_MoveLocalFile) != 0) {
    moveAway = true;
    if (folderLocal != nullptr && folderRemote != nullptr && remote != nullptr) {
      moveAway = remote->GetFolderID() != folderRemote->GetFolderID();
    }
  }

  if (!moveAway) {
    if (folder.LocalCheckpoint.IsScheduledForSelectiveSync()) {
      const bool leftHere = LeftThisFolderHere(*mLocalHierarchy, *file, folderLocal);
      if (contentMissing && !leftHere && (a & FSA_DeleteLocalFile) == 0) {
        a |= FSA_SelectiveSyncFileDownload;
      }
    } else if (AwaitsItsContent(path, *file, a)) {
      a |= FSA_SelectiveSyncFileDownload;
    }
    // A file whose folder stops being synchronised is never deleted on the
    // server, only forgotten, whoever took it off the disk: also in a folder
    // that leaves the disk with its parent.
    if ((a & FSA_DeleteRemoteFile) != 0 &&
        (folder.LocalCheckpoint.IsScheduledForNotSelectiveSync() ||
         (folder.SyncActions & FSA_SelectiveSyncDelete) != 0)) {
      a = FSA_SyncDBFileRemove;
    }
    if ((a & FSA_SelectiveSyncFileDownload) != 0) {
      a &= ~static_cast<std::uint64_t>(FSA_DeleteRemoteFile);
    }
  }

  if (!moveAway && (a & FSA_MoveLocalFile) != 0) {
    try {
      if (local == nullptr) {
        throw FileNotFoundException();
      }
      const FolderInformation source =
          mLocalHierarchy->GetFolderInformationByID(local->GetFolderID());
      const bool srcSelected = source.IsSelectedForSync();
      const bool srcTransition = source.IsSelectionSwitchPending();
      const bool destSelected = folderLocal != nullptr && folderLocal->IsSelectedForSync();
      const bool destTransition = folderLocal != nullptr && folderLocal->IsSelectionSwitchPending();
      ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
                   L"Analyzing remote selective sync moves. srcSelected("
                       << Bit(srcSelected) << L"),SrcTransition(" << Bit(srcTransition)
                       << L"),destSelected(" << Bit(destSelected) << L"),destTransition"
                       << Bit(destTransition));
      const unsigned index = (srcSelected ? 8u : 0u) | (srcTransition ? 4u : 0u) |
                             (destSelected ? 2u : 0u) | (destTransition ? 1u : 0u);
      // A file on the disk whose server parent changed while it stays in the same local folder
      // (a copy uploaded into a folder the server had deleted, made again) leaves no folder: its
      // local copy goes only with the folder's own removal, which sees it done.
      const bool sameFolderOnDisk = srcSelected && folderLocal != nullptr &&
                                    source.GetFolderID() == folderLocal->GetFolderID();
      if (!sameFolderOnDisk) {
        a = ApplyMoveRow(a, kSelectiveMoveTable[index], contentMissing);
      }
    } catch (const FileNotFoundException&) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Source folder doesn't exist for local file move operation: "
                       << (local != nullptr ? local->LogInfo() : L"NULL local file"));
    }
  }
  ZEVLOG_WRITE(LevelFor(a), ZEVLOG::kSyncEngine,
               L"Exit GetSelectiveSyncFileSynchronizationActions for "
                   << file->LogInfo() << L" " << SynchronizedFile::GetSyncActionsStr(a));
  return a;
}

}  // namespace ZEV
