// The folder action decision: five layers, each asking the next inner one
// through the virtual table and only returning a new set. The caller stores
// the result in the record.

#include "foldersync/FolderSynchronizationDelegate.h"

#include <set>

#include "foldersync/LocalFolderAncestry.h"
#include "foldersync/TopLevelShare.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

using Bits = std::uint64_t;

Bits Replace(Bits actions, Bits from, Bits to) { return (actions & ~from) | to; }

bool Has(Bits actions, Bits bits) { return (actions & bits) != 0; }

bool HasNeither(const FolderCheckpoint& side) {
  return side.GetLastFolder() == nullptr && side.GetCurrentFolder() == nullptr;
}

ZEVLOG::Level ExitLevel(Bits actions) {
  return actions != 0 ? ZEVLOG::kVerbose : ZEVLOG::kDebugLevel;
}

// One enter or exit line of a layer: the record and a set of bits.
void LogLayer(ZEVLOG::Level level, const wchar_t* text, const SynchronizedFolder& folder,
              Bits actions) {
  ZEVLOG_WRITE(level, ZEVLOG::kSyncEngine,
               text << folder.LogInfo() << L" " << SynchronizedFolder::GetSyncActionsStr(actions));
}

const wchar_t* Bit(bool value) { return value ? L"1" : L"0"; }

// ---- Content that arrived below a folder ------------------------------------

typedef const FolderCheckpoint& (*SideOf)(const SynchronizedFolder&);

const FolderCheckpoint& LocalSide(const SynchronizedFolder& folder) {
  return folder.LocalCheckpoint;
}
const FolderCheckpoint& ServerSide(const SynchronizedFolder& folder) {
  return folder.RemoteCheckpoint;
}

bool OnPath(const FolderPath& path, const SynchronizedFolder* record) {
  for (const auto& element : path) {
    if (element.get() == record) {
      return true;
    }
  }
  return false;
}

// A file waits for a download into the folder, or the server moved it into
// the folder (here: the folder as the server sees it now) and the move is
// still to be carried to the disk.
bool FileBringsServerContent(const SynchronizedFile& file, const FolderInformation& here) {
  if (Has(file.SyncActions, FSA_DownloadNewFile | FSA_DownloadModifiedFile)) {
    return true;
  }
  const FileInformation* server = file.Remote.GetCurrentFile();
  return Has(file.SyncActions, FSA_MoveLocalFile) && server != nullptr &&
         server->GetFolderID() == here.GetFolderID();
}

// Whether something below folder, as one side sees it now, is new on that
// side or was moved into it there (or, with fileCounts, is a file that
// counts). Only children whose current parent on that side is this folder
// are searched: a child moved away belongs to its new parent. Records on the
// path and records met before are skipped, so a moved record held by two
// parents, or a cycle of swapped folders, is searched once.
bool ArrivalBelow(const SynchronizedFolder& folder, const FolderPath& path, SideOf side,
                  bool (*fileCounts)(const SynchronizedFile&, const FolderInformation&),
                  std::set<const SynchronizedFolder*>& seen) {
  const FolderInformation* here = side(folder).GetCurrentFolder();
  if (here == nullptr) {
    return false;
  }
  if (fileCounts != nullptr) {
    for (const auto& file : folder.Files) {
      if (file && fileCounts(*file, *here)) {
        return true;
      }
    }
  }
  for (const auto& child : folder.Subfolders) {
    if (!child || OnPath(path, child.get())) {
      continue;
    }
    const FolderCheckpoint& childSide = side(*child);
    const FolderInformation* now = childSide.GetCurrentFolder();
    // A record held here but moved away on this side is marked seen only
    // under its new parent: met first here, it must still be searched there.
    if (now == nullptr || now->GetParentFolderID() != here->GetFolderID() ||
        !seen.insert(child.get()).second) {
      continue;
    }
    if (childSide.IsNew() || childSide.IsMoved() ||
        ArrivalBelow(*child, path, side, fileCounts, seen)) {
      return true;
    }
  }
  return false;
}

// The record's files (as the file half of the pass flagged it) or a folder
// that is new on this disk or was moved into it here hold changes that a
// delete of the local folder would lose.
bool ContainsLocalChanges(const SynchronizedFolder& folder, const FolderPath& path) {
  std::set<const SynchronizedFolder*> seen{&folder};
  return folder.ContainsChanges || ArrivalBelow(folder, path, LocalSide, nullptr, seen);
}

// A file below waits for a download or was moved into it on the server, or a
// folder below is new on the server or was moved into it there: content this
// client has not yet brought down, which a delete of the server folder would
// lose.
bool ContainsUnseenServerContent(const SynchronizedFolder& folder, const FolderPath& path) {
  std::set<const SynchronizedFolder*> seen{&folder};
  return ArrivalBelow(folder, path, ServerSide, FileBringsServerContent, seen);
}

// ---- What the read-only layer reads of the parent ----------------------------

// An empty path (the root record) has no parent: it then counts as absent,
// neither read-only nor local content.
struct ParentFacts {
  const SynchronizedFolder* parent = nullptr;
  const FolderInformation* local = nullptr;   // Pl
  const FolderInformation* server = nullptr;  // Pr
  bool goingLocalContent = false;
  bool localContent = false;
  bool goingSyncable = false;
  bool deletingOnServer = false;
  bool readOnly = false;
};

ParentFacts ParentFactsOf(const FolderPath& path) {
  ParentFacts facts;
  if (path.empty() || !path.back()) {
    return facts;
  }
  const SynchronizedFolder& parent = *path.back();
  facts.parent = &parent;
  facts.local = parent.LocalCheckpoint.GetCurrentFolder();
  facts.server = parent.RemoteCheckpoint.GetCurrentFolder();
  facts.goingLocalContent = Has(parent.SyncActions, FSA_SetFolderLocalContent);
  facts.localContent = facts.local != nullptr && facts.local->IsLocalContent();
  facts.goingSyncable = Has(parent.SyncActions, FSA_SetFolderSyncable);
  facts.deletingOnServer = Has(parent.SyncActions, FSA_DeleteRemoteFolder);
  facts.readOnly = parent.IsReadOnly();
  return facts;
}

// Move-analysis table of a server-side move, indexed by srcSelected * 8 +
// SrcTransition * 4 + destSelected * 2 + destTransition.
enum MoveOutcome { kKeepMove, kSetParent, kSetParentAndCoerce };
const MoveOutcome kSelectiveMoveTable[16] = {
    /* 0 0 0 0 */ kSetParent,
    /* 0 0 0 1 */ kSetParent,
    /* 0 0 1 0 */ kSetParent,
    /* 0 0 1 1 */ kSetParent,
    /* 0 1 0 0 */ kSetParentAndCoerce,
    /* 0 1 0 1 */ kKeepMove,
    /* 0 1 1 0 */ kKeepMove,
    /* 0 1 1 1 */ kSetParentAndCoerce,
    /* 1 0 0 0 */ kSetParentAndCoerce,
    /* 1 0 0 1 */ kKeepMove,
    /* 1 0 1 0 */ kKeepMove,
    /* 1 0 1 1 */ kKeepMove,
    /* 1 1 0 0 */ kSetParent,
    /* 1 1 0 1 */ kSetParent,
    /* 1 1 1 0 */ kSetParent,
    /* 1 1 1 1 */ kSetParent,
};

}  // namespace

std::uint64_t FolderSynchronizationDelegate::GetFolderSynchronizationActions(FolderPath& path,
                                                                             FolderPtr folder) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Enter GetFolderSynchronizationActions for " << folder->LogSyncActions());
  Bits actions = GetBidirectionalSelectiveSyncFolderSynchronizationActions(path, folder);
  if (folder->InMoveLoop && Has(actions, FSA_MoveRemoteFolder)) {
    // The server would have to put the folder inside itself: the move the user made here gives
    // way. Where the server moved the folder too, it goes straight to the server's place; taken
    // back to where it stood, it would stand under another parent here than on the server, and
    // the next pass would read each side of it as deleted on the other.
    actions = Replace(
        actions, FSA_MoveRemoteFolder,
        folder->RemoteCheckpoint.IsMoved() ? FSA_MoveLocalFolder : FSA_MoveReadOnlyFolderBack);
  }
  // A folder made anew for a server folder that is gone keeps its pair with
  // the gone one until the create is carried out (CreateRemoteFolder): the
  // file half of the pass still reads what the gone folder held, so its
  // unchanged files follow the server's delete.
  // The exit line shows the set stored in the record, not the new one.
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Exit GetFolderSynchronizationActions for " << folder->LogSyncActions());
  return actions;
}

std::uint64_t
FolderSynchronizationDelegate::GetBidirectionalSelectiveSyncFolderSynchronizationActions(
    FolderPath& path, FolderPtr folder) {
  Bits a = GetReadOnlyFolderSynchronizationActions(path, folder);
  LogLayer(ZEVLOG::kDebugLevel,
           L"Enter GetBidirectionalSelectiveSyncFolderSynchronizationActions for ", *folder, a);
  const SynchronizedFolder* parent = path.empty() ? nullptr : path.back().get();
  const FolderCheckpoint& local = folder->LocalCheckpoint;
  const FolderInformation* fl = local.GetCurrentFolder();
  const FolderInformation* fr = folder->RemoteCheckpoint.GetCurrentFolder();

  // 1. A server-side move: where selection allows, an ordinary move; else
  // only the local view's parent changes.
  bool endsHere = false;
  if (Has(a, FSA_MoveLocalFolder) && parent != nullptr) {
    const FolderInformation* pl = parent->LocalCheckpoint.GetCurrentFolder();
    const FolderInformation* pr = parent->RemoteCheckpoint.GetCurrentFolder();
    if (pl == nullptr || pr == nullptr || fr == nullptr || fl == nullptr ||
        fr->GetParentFolderID() != pr->GetFolderID()) {
      // The move is decided under the folder's new server parent.
      endsHere = true;
    } else {
      const bool srcSelected = fl->IsSelectedForSync();
      const bool srcTransition = fl->IsSelectionSwitchPending();
      const bool destSelected = pl->IsSelectedForSync();
      const bool destTransition = pl->IsSelectionSwitchPending();
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kSyncEngine,
                   L"Analyzing remote selective sync moves. srcSelected("
                       << Bit(srcSelected) << L"),SrcTransition(" << Bit(srcTransition)
                       << L"),destSelected(" << Bit(destSelected) << L"),destTransition"
                       << Bit(destTransition));
      const unsigned index = (srcSelected ? 8u : 0u) | (srcTransition ? 4u : 0u) |
                             (destSelected ? 2u : 0u) | (destTransition ? 1u : 0u);
      const MoveOutcome outcome = kSelectiveMoveTable[index];
      if (outcome != kKeepMove) {
        a = Replace(a, FSA_MoveLocalFolder, FSA_SelectiveSyncSetFolderParent);
      }
      if (outcome == kSetParentAndCoerce) {
        a |= FSA_SelectiveSyncCoersion;
      }
    }
  }
  // A folder that has left this parent on both sides (moved away on the
  // server; gone from this disk or moved elsewhere on it) is met here only
  // through its old local place and is decided under its new parent. This
  // parent's removal or record-only create must not reach it: the record
  // would be dropped, or the folder removed from its new place, and the next
  // pass would read the server folder as deleted on this disk.
  const FolderInformation* parentOnDisk =
      parent != nullptr ? parent->LocalCheckpoint.GetCurrentFolder() : nullptr;
  const FolderInformation* parentOnServer =
      parent != nullptr ? parent->RemoteCheckpoint.GetCurrentFolder() : nullptr;
  const bool leftOnDisk = fl == nullptr || (parentOnDisk != nullptr &&
                                            fl->GetParentFolderID() != parentOnDisk->GetFolderID());
  const bool leftOnServer = fr != nullptr && parentOnServer != nullptr &&
                            fr->GetParentFolderID() != parentOnServer->GetFolderID();
  const bool leftThisParent = leftOnDisk && leftOnServer;
  if (!endsHere && !leftThisParent) {
    // 2. A coercion of the parent reaches the selected children still under
    // it on this disk. One gone from the disk has nothing to coerce (it goes
    // by its own delete); one moved elsewhere on it is decided there.
    if (parent != nullptr && Has(parent->SyncActions, FSA_SelectiveSyncCoersion) &&
        !leftOnDisk && (local.IsSelectedForSync() || local.IsScheduledForSelectiveSync())) {
      a |= FSA_SelectiveSyncCoersion;
    }
    // 3. A removal of the parent reaches the children kept on the server. A
    // child the server deleted goes by its own delete: with both bits
    // neither the delete's guard nor the removal's would ever admit it, and
    // the parent's removal would wait for it pass after pass.
    if (parent != nullptr && Has(parent->SyncActions, FSA_SelectiveSyncDelete) &&
        !Has(a, FSA_SetFolderLocalContent | FSA_DeleteLocalFolder) && !folder->IsLocalContent()) {
      a |= FSA_SelectiveSyncDelete;
    }
    // 3b. Gone from this disk while it leaves the selection (the user deleted
    // it just before, or the removal went through it and was cut short): as a
    // file there, it is only forgotten, never deleted on the server. The
    // analysis records it as removed from the disk, and its removal then
    // finds nothing left to take off it.
    if (Has(a, FSA_SelectiveSyncDelete) && fl == nullptr) {
      a &= ~static_cast<Bits>(FSA_DeleteRemoteFolder);
    }
    // 3a. A server move into a parent that leaves this disk while it still
    // stands inside the moved folder here (its own move out only changes its
    // record, after its removal): the folder cannot go into its own subfolder,
    // and it leaves the disk with the parent anyway, so only its record
    // follows.
    if (Has(a, FSA_MoveLocalFolder) && Has(a, FSA_SelectiveSyncDelete) && fl != nullptr &&
        parentOnDisk != nullptr &&
        IsBelowOnDisk(mSourceHierarchy.get(), *parentOnDisk, fl->GetFolderID())) {
      a = Replace(a, FSA_MoveLocalFolder, FSA_SelectiveSyncSetFolderParent);
    }
    // 4. The user's own switch of this folder.
    if (local.HasSelectiveSyncChanged()) {
      if (local.IsSelectedForSync() && local.IsScheduledForNotSelectiveSync()) {
        if (!Has(a, FSA_DeleteLocalFolder)) {
          a |= FSA_SelectiveSyncDelete;
        }
      } else if (!local.IsSelectedForSync() && local.IsScheduledForSelectiveSync() &&
                 folder->RemoteCheckpoint.FolderExists()) {
        a |= FSA_SelectiveSyncCreate | FSA_SelectiveSyncCreateCommit;
      }
    }
    // 5. Under a parent that is not synchronised, a folder new on the server
    // is only recorded. The stored bits are those of the earlier decision of
    // this pass, so the first decision still reads as a create; a decision
    // made again (a record met under both places of a moved ancestor) keeps
    // the record-only create, and never turns it back into one on the disk.
    // A parent the user chose again is synchronised from this pass on, so what
    // is new beneath it comes with it; were it only recorded, nothing would
    // ever choose it. Should the parent fail to come back, the new folder
    // waits for it.
    if (parent != nullptr) {
      const FolderCheckpoint& held = parent->LocalCheckpoint;
      const bool firstCreate = Has(folder->SyncActions, FSA_CreateLocalFolder);
      const bool decidedAgain = Has(folder->SyncActions, FSA_SelectiveSyncSetNewFolder) &&
                                Has(a, FSA_CreateLocalFolder);
      if (held.IsScheduledForSelectiveSync()) {
        if (firstCreate && parent->CreateFailed) {
          a &= ~static_cast<Bits>(FSA_CreateLocalFolder);
        }
      } else if ((firstCreate || decidedAgain) &&
                 (!held.IsSelectedForSync() || held.IsScheduledForNotSelectiveSync())) {
        a = Replace(a, FSA_CreateLocalFolder, FSA_SelectiveSyncSetNewFolder);
      }
    }
  }
  LogLayer(ExitLevel(a), L"Exit GetBidirectionalSelectiveSyncFolderSynchronizationActions for ",
           *folder, a);
  return a;
}

std::uint64_t FolderSynchronizationDelegate::GetReadOnlyFolderSynchronizationActions(
    FolderPath& path, FolderPtr folder) {
  Bits a = GetFolderMetaDataSynchronizationActions(path, folder);
  LogLayer(ZEVLOG::kDebugLevel, L"Enter GetReadOnlyFolderSynchronizationActions for ", *folder, a);
  const ParentFacts p = ParentFactsOf(path);
  const FolderCheckpoint& local = folder->LocalCheckpoint;
  const FolderCheckpoint& remote = folder->RemoteCheckpoint;
  const FolderInformation* fl = local.GetCurrentFolder();
  const FolderInformation* fr = remote.GetCurrentFolder();
  const FolderInformation* localLast = local.GetLastFolder();
  bool notUnderLocalParent = false;
  if (Has(a, FSA_MoveRemoteFolder)) {
    notUnderLocalParent = p.local == nullptr || p.server == nullptr || fr == nullptr ||
                          fl == nullptr || fl->GetParentFolderID() != p.local->GetFolderID();
  }
  const bool underLocalParent = !notUnderLocalParent;
  const FolderInformation::SharedFlags shared =
      fl != nullptr ? fl->GetSharedFlag() : FolderInformation::NotShared;

  // Whether the folder the move left is read-only; a folder that can no
  // longer be found makes the moved folder local content.
  enum FormerParent { kWritable, kReadOnly, kUnknown };
  auto formerParent = [&]() {
    try {
      const FolderInformation former = mSourceHierarchy->GetFolderInformationByID(
          localLast != nullptr ? localLast->GetParentFolderID() : std::wstring());
      return former.IsReadOnly() ? kReadOnly : kWritable;
    } catch (const ApplicationException& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   L"Caught exception " << UTF8ToWide(e.what())
                                        << L" while getting folder information for " << localLast);
      return kUnknown;
    }
  };

  if (folder->IsReadOnly()) {
    // A1. A local rename inside a read-only folder is undone.
    if (Has(a, FSA_RenameRemoteFolder)) {
      a = Replace(a, FSA_RenameRemoteFolder, FSA_RenameLocalFolder);
    }
    // A2. A local delete is undone unless a top-level share goes.
    if (Has(a, FSA_DeleteRemoteFolder)) {
      const FolderInformation* server = fr != nullptr ? fr : remote.GetLastFolder();
      bool keep = server != nullptr && server->GetSharedFlag() == FolderInformation::TopLevelShared;
      if (!keep) {
        FolderPtr share;
        keep =
            GetTopLevelShareForPath(path, share) && Has(share->SyncActions, FSA_DeleteRemoteFolder);
      }
      if (!keep) {
        a = Replace(a, FSA_DeleteRemoteFolder, FSA_CreateLocalFolder);
      }
    }
    // A3. A local move of a shared folder out of, or into, read-only places.
    if (Has(a, FSA_MoveRemoteFolder)) {
      if (shared == FolderInformation::ParentShared) {
        const FormerParent former = formerParent();
        if (former == kReadOnly) {
          a = Replace(a, FSA_MoveRemoteFolder, FSA_MoveReadOnlyFolderBack);
        } else if (former == kUnknown) {
          a = Replace(a, FSA_MoveRemoteFolder, FSA_SetFolderLocalContent);
        }
      } else if (shared == FolderInformation::TopLevelShared && underLocalParent &&
                 (p.readOnly || p.localContent)) {
        a = Replace(a, FSA_MoveRemoteFolder, FSA_MoveReadOnlyFolderBack);
      }
    }
  } else {
    // B1. A local-content folder: moved between local-content places, moved
    // back out of a read-only one, or made syncable where the server takes it.
    if (fl != nullptr && fl->IsLocalContent()) {
      a = 0;
      if (local.IsMoved() && underLocalParent) {
        if ((p.localContent && !p.goingSyncable) || p.goingLocalContent) {
          a |= FSA_MoveLocalContentFolder;
        } else if (p.readOnly) {
          a |= FSA_MoveReadOnlyFolderBack;
        } else {
          a |= FSA_SetFolderSyncable;
        }
      }
      if (p.goingSyncable || (!p.readOnly && !p.localContent && !p.goingLocalContent)) {
        a |= FSA_SetFolderSyncable;
      }
    }
    // B2. A vanished local-content folder is only forgotten.
    if (fl == nullptr && localLast != nullptr && localLast->IsLocalContent()) {
      a = p.deletingOnServer ? static_cast<Bits>(FSA_DeleteRemoteFolder)
                             : static_cast<Bits>(FSA_RemoveLocalContentFolder);
    }
    // B3. A move into a read-only or local-content folder is undone.
    if (Has(a, FSA_MoveRemoteFolder) && underLocalParent && (p.readOnly || p.localContent)) {
      a &= ~static_cast<Bits>(FSA_MoveRemoteFolder);
      a |= formerParent() == kUnknown ? FSA_SetFolderLocalContent : FSA_MoveReadOnlyFolderBack;
    }
    // B4. A folder made where the server does not take it stays local.
    if (Has(a, FSA_CreateRemoteFolder) &&
        (p.readOnly || p.goingLocalContent || (p.localContent && !p.goingSyncable))) {
      a = Replace(a, FSA_CreateRemoteFolder, FSA_SetFolderLocalContent);
    }
    // B5. A read-only shared folder that holds local content is not deleted.
    if (Has(a, FSA_DeleteLocalFolder) && fl != nullptr && fl->IsReadOnly() &&
        folder->ContainsLocalContent()) {
      if (shared == FolderInformation::ParentShared) {
        a = p.goingSyncable ? static_cast<Bits>(FSA_SetFolderSyncable)
                            : Replace(a, FSA_DeleteLocalFolder, FSA_SetFolderLocalContent);
      } else if (shared == FolderInformation::TopLevelShared) {
        a = FSA_SetFolderSyncable;
      }
    }
  }
  // A parent turning syncable takes its children along unless they go.
  if (p.goingSyncable && !Has(a, FSA_DeleteLocalFolder)) {
    a = FSA_SetFolderSyncable;
  }
  LogLayer(ExitLevel(a), L"Exit GetReadOnlyFolderSynchronizationActions for ", *folder, a);
  return a;
}

std::uint64_t FolderSynchronizationDelegate::GetFolderMetaDataSynchronizationActions(
    FolderPath& path, FolderPtr folder) {
  Bits a = GetBidirectionalFolderSynchronizationActions(path, folder);
  LogLayer(ZEVLOG::kDebugLevel, L"Enter GetFolderMetaDataSynchronizationActions for ", *folder, a);
  const FolderCheckpoint& remote = folder->RemoteCheckpoint;
  // All four are asked.
  const bool size = remote.HasSizeChanged();
  const bool readOnly = remote.HasReadOnlyChanged();
  const bool type = remote.HasTypeChanged();
  const bool share = remote.HasShareFlagChanged();
  if (size || readOnly || type || share) {
    a |= FSA_LocalFolderMetaChange;
  }
  LogLayer(ExitLevel(a), L"Exit GetFolderMetaDataSynchronizationActions for ", *folder, a);
  return a;
}

std::uint64_t FolderSynchronizationDelegate::GetBidirectionalFolderSynchronizationActions(
    FolderPath& path, FolderPtr folder) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kSyncEngine,
               L"Enter GetBidirectionalFolderSynchronizationActions for " << folder->LogInfo());
  const FolderCheckpoint& local = folder->LocalCheckpoint;
  const FolderCheckpoint& remote = folder->RemoteCheckpoint;
  const bool localExists = local.FolderExists();
  const bool remoteExists = remote.FolderExists();
  Bits a = 0;
  // 1. and 2. New on one side.
  const bool createLocal = remote.IsNew() && !localExists;
  if (createLocal) {
    a |= FSA_CreateLocalFolder;
  }
  if (local.IsNew() && !remoteExists) {
    a |= FSA_CreateRemoteFolder;
  }
  // 3. Gone from the server: the local folder goes too, unless it holds
  // changes, which are then carried to a new server folder. A folder not
  // selected for sync is not on this disk, so nothing of it here could carry
  // a change: it is only forgotten (a server move out of it still reads as a
  // change below it, and would bring the deleted folder back). One chosen
  // again before its removal was carried out still stands here, with the
  // files that held the removal back: it counts as on the disk.
  if (localExists && (remote.IsDeleted() || HasNeither(remote))) {
    if (local.IsHeldOnDisk() && ContainsLocalChanges(*folder, path)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected contained non delete changes. Coersing FSA_DeleteLocalFolder to "
                   L"FSA_CreateRemoteFolder. "
                       << folder);
      a |= FSA_CreateRemoteFolder;
    } else {
      a |= FSA_DeleteLocalFolder;
    }
  }
  // 4. Gone from this disk: the server folder goes too, unless it holds
  // content this client never saw, which is then restored here (the file
  // half downloads into it; files deleted here still go one by one). A
  // folder new on the server is created, never deleted.
  if (remoteExists && !createLocal && (local.IsDeleted() || HasNeither(local))) {
    if (ContainsUnseenServerContent(*folder, path)) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
                   L"Detected contained server changes not yet downloaded. Coersing "
                   L"FSA_DeleteRemoteFolder to FSA_CreateLocalFolder. "
                       << folder);
      a |= FSA_CreateLocalFolder;
    } else {
      a |= FSA_DeleteRemoteFolder;
    }
  }
  // 5. and 6. Moved and renamed: the local change wins. Moved on both sides
  // into the same folder, the two moves are one: the record takes the new
  // places as its last states, else no visit would carry the move out and
  // the record would keep the old parent for good.
  const auto movedToTheSameParent = [&] {
    if (!local.IsMoved() || !remote.IsMoved()) {
      return false;
    }
    FolderInformation localParent;
    localParent.SetFolderID(local.GetCurrentFolder()->GetParentFolderID());
    std::wstring correlatedID;
    return mFolderSynchronizationDatabase->GetCorrelatedFolderID(localParent, correlatedID) &&
           correlatedID == remote.GetCurrentFolder()->GetParentFolderID();
  };
  if (movedToTheSameParent()) {
    a |= FSA_CorrelateFolders;
  } else if (local.IsMoved() && remoteExists) {
    a |= FSA_MoveRemoteFolder;
  } else if (remote.IsMoved() && localExists) {
    a |= FSA_MoveLocalFolder;
  }
  if (local.IsRenamed() && remoteExists) {
    a |= FSA_RenameRemoteFolder;
  } else if (remote.IsRenamed() && localExists) {
    a |= FSA_RenameLocalFolder;
  }
  // 7. New on both sides: the two are one folder.
  if (local.IsNew() && remote.IsNew()) {
    a |= FSA_CorrelateFolders;
  }
  LogLayer(ExitLevel(a), L"Exit GetBidirectionalFolderSynchronizationActions for ", *folder, a);
  return a;
}

}  // namespace ZEV
