/*
 * Brings the local and remote checkpoints of one folder up to date after an action of a pass, and
 * answers questions about the folder and its contents. Rename, move and create completions demand
 * their source states through RequireStates(), build copies and then set them. Selection and
 * metadata completions go through ChangePresentStates() instead, which applies one change to
 * chosen slots and skips absent states without an error. The search for local content walks down
 * Files and Subfolders, using a flag on each record to stop at cycles.
 */
#include "localmodel/records/SynchronizedFolder.h"

#include <functional>

#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localmodel/records/SyncRecordText.h"

namespace ZEV {

namespace {

using SyncRecordText::ActionName;

// Increasing bit order, as printed.
const ActionName kFolderActionNames[] = {
    {FSA_CreateLocalFolder, L"FSA_CreateLocalFolder"},
    {FSA_CreateRemoteFolder, L"FSA_CreateRemoteFolder"},
    {FSA_DeleteLocalFolder, L"FSA_DeleteLocalFolder"},
    {FSA_DeleteRemoteFolder, L"FSA_DeleteRemoteFolder"},
    {FSA_MoveLocalFolder, L"FSA_MoveLocalFolder"},
    {FSA_MoveRemoteFolder, L"FSA_MoveRemoteFolder"},
    {FSA_RenameLocalFolder, L"FSA_RenameLocalFolder"},
    {FSA_RenameRemoteFolder, L"FSA_RenameRemoteFolder"},
    {FSA_LocalFolderMetaChange, L"FSA_LocalFolderMetaChange"},
    {FSA_SelectiveSyncCreate, L"FSA_SelectiveSyncCreate"},
    {FSA_SelectiveSyncDelete, L"FSA_SelectiveSyncDelete"},
    {FSA_SelectiveSyncCreateCommit, L"FSA_SelectiveSyncCreateCommit"},
    {FSA_SelectiveSyncSetFolderParent, L"FSA_SelectiveSyncSetFolderParent"},
    {FSA_SelectiveSyncCoersion, L"FSA_SelectiveSyncCoersion"},
    {FSA_MoveReadOnlyFolderBack, L"FSA_MoveReadOnlyFolderBack"},
    {FSA_SetFolderLocalContent, L"FSA_SetFolderLocalContent"},
    {FSA_SetFolderSyncable, L"FSA_SetFolderSyncable"},
    {FSA_RemoveLocalContentFolder, L"FSA_RemoveLocalContentFolder"},
    {FSA_MoveLocalContentFolder, L"FSA_MoveLocalContentFolder"},
    {FSA_SelectiveSyncSetNewFolder, L"FSA_SelectiveSyncSetNewFolder"},
    {FSA_CorrelateFolders, L"FSA_CorrelateFolders"},
};

// Returns a changed copy, so that a new state can be prepared while the record still holds the old
// one.
FolderInformation WithName(const FolderInformation& folder, const std::wstring& name) {
  FolderInformation copy(folder);
  copy.SetFolderName(name);
  return copy;
}

// Everything but the parent's ID stays as in the source.
FolderInformation WithParent(const FolderInformation& folder, const std::wstring& parentID) {
  FolderInformation copy(folder);
  copy.SetParentFolderID(parentID);
  return copy;
}

// Used where one state of a pair must lose its metadata while the other keeps it; what
// ResetMetadata() alters then shows as a difference between them.
FolderInformation WithResetMetadata(const FolderInformation& folder) {
  FolderInformation copy(folder);
  copy.ResetMetadata();
  return copy;
}

// The state that stands for one side in log lines and in the local-content checks; null when the
// side has neither state.
const FolderInformation* CurrentElseLast(const FolderCheckpoint& checkpoint) {
  const FolderInformation* current = checkpoint.GetCurrentFolder();
  return current != nullptr ? current : checkpoint.GetLastFolder();
}

// An edit made in place on a copy of a state. It may run up to four times for one completion, once
// per chosen slot, so it must give the same result on each run.
typedef std::function<void(FolderInformation&)> Change;

// The state slots that a selection or metadata update changes; absent states
// are skipped.
enum Slot : unsigned {
  // The values are single bits, so slots combine with |.
  kLocalLastSlot = 1,
  kLocalCurrentSlot = 2,
  kRemoteLastSlot = 4,
  kRemoteCurrentSlot = 8,
};

// `last` selects the slot that is both read and written back. The change runs on a copy, because
// the checkpoint hands out its states as const.
void ChangeState(FolderCheckpoint& checkpoint, bool last, const Change& change) {
  const FolderInformation* state =
      last ? checkpoint.GetLastFolder() : checkpoint.GetCurrentFolder();
  // Skipping here is what lets a completion name slots that may be empty; the change is not called
  // for them.
  if (state == nullptr) {
    return;
  }
  FolderInformation changed(*state);
  change(changed);
  if (last) {
    checkpoint.SetLastFolder(&changed);
  } else {
    checkpoint.SetCurrentFolder(&changed);
  }
}

// Applies the change slot by slot. A change that throws midway leaves the earlier slots already
// updated, unlike the completions that build their copies first.
void ChangePresentStates(SynchronizedFolder& folder, unsigned slots, const Change& change) {
  if ((slots & kLocalLastSlot) != 0) {
    ChangeState(folder.LocalCheckpoint, true, change);
  }
  if ((slots & kLocalCurrentSlot) != 0) {
    ChangeState(folder.LocalCheckpoint, false, change);
  }
  if ((slots & kRemoteLastSlot) != 0) {
    ChangeState(folder.RemoteCheckpoint, true, change);
  }
  if ((slots & kRemoteCurrentSlot) != 0) {
    ChangeState(folder.RemoteCheckpoint, false, change);
  }
}

// The metadata updates change every state but local Last.
const unsigned kMetadataSlots = kLocalCurrentSlot | kRemoteLastSlot | kRemoteCurrentSlot;
// Selection is recorded on the local side alone; with both slots changed, Last and Current agree
// on it.
const unsigned kLocalSlots = kLocalLastSlot | kLocalCurrentSlot;

// The strings are captured by value because the returned function outlives the parameters, which
// may be bound to temporaries.
Change SetSelection(const std::wstring& selected, const std::wstring& toggle) {
  return [selected, toggle](FolderInformation& folder) {
    folder.SetExtendedProperty(FOLDER_SELECTED, selected);
    folder.SetExtendedProperty(FOLDER_TOGGLE_SELECTED, toggle);
  };
}

// Reads the values at once, not when the change runs. That matters when `info` is itself a state
// of the record: changing the first slot could otherwise alter what the second one receives. The
// selected flag is normalised to one of the two property values, the toggle value is passed on as
// it stands.
Change SelectionOf(const FolderInformation& info) {
  return SetSelection(info.IsSelectedForSync() ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE,
                      info.GetExtendedProperty(FOLDER_TOGGLE_SELECTED));
}

}  // namespace

// When both records have a local Current, unequal local IDs end the comparison with false, and
// matching remote IDs do not overrule that. A record without any Current state matches nothing.
bool SynchronizedFolder::IsSameFolder(const SynchronizedFolder& other) const {
  const FolderInformation* local = LocalCheckpoint.GetCurrentFolder();
  const FolderInformation* otherLocal = other.LocalCheckpoint.GetCurrentFolder();
  if (local != nullptr && otherLocal != nullptr) {
    return local->GetFolderID() == otherLocal->GetFolderID();
  }
  const FolderInformation* remote = RemoteCheckpoint.GetCurrentFolder();
  const FolderInformation* otherRemote = other.RemoteCheckpoint.GetCurrentFolder();
  if (remote != nullptr && otherRemote != nullptr) {
    return remote->GetFolderID() == otherRemote->GetFolderID();
  }
  return false;
}

// Also drops the links to the subfolders, so a caller still walking them must hold its own
// references. Files is left as it is.
void SynchronizedFolder::Clear() {
  LocalCheckpoint.Clear();
  RemoteCheckpoint.Clear();
  SyncActions = 0;
  ContainsChanges = false;
  Subfolders.clear();
}

// Looks at the four states alone; action bits, Files and Subfolders may still be set.
bool SynchronizedFolder::IsClear() const {
  return LocalCheckpoint.GetCurrentFolder() == nullptr &&
         LocalCheckpoint.GetLastFolder() == nullptr &&
         RemoteCheckpoint.GetCurrentFolder() == nullptr &&
         RemoteCheckpoint.GetLastFolder() == nullptr;
}

// The local name wins over the remote one, and on each side Current wins over Last. The result is
// empty when no state is present.
std::wstring SynchronizedFolder::GetFolderName() const {
  for (const FolderInformation* folder :
       {LocalCheckpoint.GetCurrentFolder(), LocalCheckpoint.GetLastFolder(),
        RemoteCheckpoint.GetCurrentFolder(), RemoteCheckpoint.GetLastFolder()}) {
    if (folder != nullptr) {
      return folder->GetFolderName();
    }
  }
  return std::wstring();
}

// Only remote Current counts: without one the folder reads as writable, whatever remote Last or
// the local states say.
bool SynchronizedFolder::IsReadOnly() const {
  const FolderInformation* remote = RemoteCheckpoint.GetCurrentFolder();
  return remote != nullptr && remote->IsReadOnly();
}

// Only local Current counts here, in contrast to IsReadOnly(), which asks the remote side. An
// absent state or any other flag value gives false.
bool SynchronizedFolder::IsShared() const {
  const FolderInformation* local = LocalCheckpoint.GetCurrentFolder();
  return local != nullptr && (local->GetSharedFlag() == FolderInformation::ParentShared ||
                              local->GetSharedFlag() == FolderInformation::TopLevelShared);
}

// Tells whether something inside the folder is local content; the folder's own flag is not part of
// the answer. Although const, it writes mSearchingForLocalContent on the records it passes
// through, so two threads must not search the same records at once.
bool SynchronizedFolder::ContainsLocalContent() const {
  for (const boost::shared_ptr<SynchronizedFile>& file : Files) {
    if (file && file->IsLocalContent()) {
      return true;
    }
  }
  // Two folders that swapped places hold each other; a record already being
  // searched further up is not searched again, so the search ends.
  if (mSearchingForLocalContent) {
    return false;
  }
  // If A holds B and B holds A, a search from A marks A, enters B, skips A there because it is
  // marked, and returns to A with false unless B held something.
  mSearchingForLocalContent = true;
  // Resets the flag on each way out, including the early return and an exception. A flag left set
  // would hide this folder from later searches.
  struct Done {
    bool& searching;
    ~Done() { searching = false; }
  } done{mSearchingForLocalContent};
  for (const boost::shared_ptr<SynchronizedFolder>& child : Subfolders) {
    // The child's own flag is tested first, as its ContainsLocalContent() does not cover it and a
    // hit saves the descent. Null entries are skipped.
    if (child && !child->mSearchingForLocalContent &&
        (child->IsLocalContent() || child->ContainsLocalContent())) {
      return true;
    }
  }
  return false;
}

// Last is asked just when Current is absent, so a Current without the flag gives false whatever
// Last says.
bool SynchronizedFolder::IsLocalContent() const {
  const FolderInformation* local = CurrentElseLast(LocalCheckpoint);
  return local != nullptr && local->IsLocalContent();
}

// States not named in `required` may be absent without harm. It has to come before the first Set
// call of a completion, so that a throw leaves the record as it was.
void SynchronizedFolder::RequireStates(const wchar_t* operation, unsigned required) const {
  const bool missing =
      ((required & kLocalLast) != 0 && LocalCheckpoint.GetLastFolder() == nullptr) ||
      ((required & kLocalCurrent) != 0 && LocalCheckpoint.GetCurrentFolder() == nullptr) ||
      ((required & kRemoteLast) != 0 && RemoteCheckpoint.GetLastFolder() == nullptr) ||
      ((required & kRemoteCurrent) != 0 && RemoteCheckpoint.GetCurrentFolder() == nullptr);
  if (!missing) {
    return;
  }
  // The four pointers show which state is absent; LogInfo() alone would hide a missing Last behind
  // a present Current.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               operation << L" called without a state it must copy:" << LogInfo() << L" LocalLast:"
                         << LocalCheckpoint.GetLastFolder() << L" LocalCurrent:"
                         << LocalCheckpoint.GetCurrentFolder() << L" RemoteLast:"
                         << RemoteCheckpoint.GetLastFolder() << L" RemoteCurrent:"
                         << RemoteCheckpoint.GetCurrentFolder());
  ZEV_THROW(ZEVLOG::kSyncEngine, ApplicationException());
}

// Nothing of the former local-content folder remains in the states, so neither side has anything
// left to compare.
void SynchronizedFolder::OnSetLocalContentFolderSyncableComplete() { Clear(); }

// Unlike OnRemoveLocalFolderComplete(), which keeps the states and just marks them as not
// selected, this drops them.
void SynchronizedFolder::OnLocalFolderRemoveComplete() { Clear(); }

// Takes the selection from `info` into both local states, so it does not show as a change between
// them.
void SynchronizedFolder::OnCoerseFolderToSelectiveSyncComplete(const FolderInformation& info) {
  ChangePresentStates(*this, kLocalSlots, SelectionOf(info));
}

// Changes local Current alone, so a selection that differs from the one in local Last stays
// visible as a difference.
void SynchronizedFolder::OnCoerseLocalFolderComplete(const FolderInformation& info) {
  ChangePresentStates(*this, kLocalCurrentSlot, SelectionOf(info));
}

// Resets the metadata in remote Last and leaves remote Current alone, so metadata the server holds
// can still show as a change to be applied.
void SynchronizedFolder::OnPutLocalFolderComplete(const FolderInformation& /*info*/) {
  RequireStates(L"OnPutLocalFolderComplete", kRemoteLast);
  const FolderInformation remoteLast = WithResetMetadata(*RemoteCheckpoint.GetLastFolder());
  RemoteCheckpoint.SetLastFolder(&remoteLast);
}

// Keeps the local states but records the folder as not selected, with the toggle value false as
// well.
void SynchronizedFolder::OnRemoveLocalFolderComplete(const FolderInformation& /*info*/) {
  ChangePresentStates(*this, kLocalSlots, SetSelection(FOLDER_PROP_FALSE, FOLDER_PROP_FALSE));
}

// The counterpart of OnRemoveLocalFolderComplete(): selected becomes true, and the toggle value is
// again false.
void SynchronizedFolder::OnLocalFolderCommitComplete(const FolderInformation& /*info*/) {
  ChangePresentStates(*this, kLocalSlots, SetSelection(FOLDER_PROP_TRUE, FOLDER_PROP_FALSE));
}

// Both remote states receive the same sizes, so the sizes no longer differ between remote Last and
// Current. Local Last keeps its old values.
void SynchronizedFolder::OnLocalFolderSetSizeComplete(const std::wstring& size,
                                                      const std::wstring& totalSize,
                                                      const FolderInformation& /*info*/) {
  // Capturing by reference is enough here, since the change is not used after
  // ChangePresentStates() returns.
  ChangePresentStates(*this, kMetadataSlots, [&](FolderInformation& folder) {
    folder.SetFolderSize(size);
    folder.SetFolderTotalSize(totalSize);
  });
}

void SynchronizedFolder::OnLocalFolderSetReadOnlyComplete(bool readOnly,
                                                          const FolderInformation& /*info*/) {
  ChangePresentStates(*this, kMetadataSlots,
                      [&](FolderInformation& folder) { folder.SetReadOnly(readOnly); });
}

// The type and the owning workspace are written in one change, so no state ends up with one of
// them new and the other old.
void SynchronizedFolder::OnLocalFolderSetTypeComplete(const std::wstring& type,
                                                      const std::wstring& workspaceID,
                                                      const FolderInformation& /*info*/) {
  ChangePresentStates(*this, kMetadataSlots, [&](FolderInformation& folder) {
    folder.SetExtendedProperty(FOLDER_TYPE_PROPERTY, type);
    folder.SetOwningWorkspace(workspaceID);
  });
}

void SynchronizedFolder::OnLocalFolderSetShareComplete(const std::wstring& sharedFlags,
                                                       const std::wstring& workspaceID,
                                                       const FolderInformation& /*info*/) {
  ChangePresentStates(*this, kMetadataSlots, [&](FolderInformation& folder) {
    folder.SetExtendedProperty(FOLDER_SHARED_FLAGS, sharedFlags);
    folder.SetOwningWorkspace(workspaceID);
  });
}

// Settles the name and nothing else: each Last keeps its other fields, so a pending move or
// metadata change still shows. Local Last takes `name`, which may differ from the name in `info`;
// remote Last takes the name of remote Current.
void SynchronizedFolder::OnLocalRenameComplete(const std::wstring& name,
                                               const FolderInformation& info) {
  RequireStates(L"OnLocalRenameComplete", kLocalLast | kRemoteLast | kRemoteCurrent);
  // Arguments may refer to states of this record; work on copies.
  const FolderInformation local(info);
  const FolderInformation localLast = WithName(*LocalCheckpoint.GetLastFolder(), name);
  const FolderInformation remoteLast = WithName(
      *RemoteCheckpoint.GetLastFolder(), RemoteCheckpoint.GetCurrentFolder()->GetFolderName());
  LocalCheckpoint.SetLastFolder(&localLast);
  LocalCheckpoint.SetCurrentFolder(&local);
  RemoteCheckpoint.SetLastFolder(&remoteLast);
}

// Makes the server side read as unchanged for a local-content folder. Without a remote Last there
// is nothing to copy, and remote Current is kept rather than emptied.
void SynchronizedFolder::CheckForLocalContent() {
  const FolderInformation* local = CurrentElseLast(LocalCheckpoint);
  if (local != nullptr && local->IsLocalContent() && RemoteCheckpoint.GetLastFolder() != nullptr) {
    RemoteCheckpoint.SetCurrentFolder(RemoteCheckpoint.GetLastFolder());
  }
}

// Local Current becomes local Last as a whole, but remote Last changes just its parent. Remote
// Current keeps its old parent until CheckForLocalContent() copies remote Last over it.
void SynchronizedFolder::OnMoveLocalContentComplete(const std::wstring& parentID) {
  RequireStates(L"OnMoveLocalContentComplete", kLocalCurrent | kRemoteLast);
  const FolderInformation remoteLast = WithParent(*RemoteCheckpoint.GetLastFolder(), parentID);
  LocalCheckpoint.SetLastFolder(LocalCheckpoint.GetCurrentFolder());
  RemoteCheckpoint.SetLastFolder(&remoteLast);
}

// Builds a complete record from the local folder alone, so no earlier state is required and any
// present one is replaced.
void SynchronizedFolder::OnFolderSetLocalContentComplete(const FolderInformation& info,
                                                         const std::wstring& parentID) {
  const FolderInformation local(info);
  FolderInformation remote = WithParent(local, parentID);
  // The ID is created once and shared, so remote Last and remote Current describe the same folder.
  remote.SetFolderID(IConfiguration::CreateGUID());
  LocalCheckpoint.SetLastFolder(&local);
  LocalCheckpoint.SetCurrentFolder(&local);
  RemoteCheckpoint.SetLastFolder(&remote);
  RemoteCheckpoint.SetCurrentFolder(&remote);
}

// Here the server's answer becomes remote Current. If `name` is "Docs" and the server stored "Docs
// (1)", remote Last says "Docs" and remote Current "Docs (1)", so the altered name still shows as
// a difference.
void SynchronizedFolder::OnRemoteRenameComplete(const std::wstring& name,
                                                const FolderInformation& info) {
  RequireStates(L"OnRemoteRenameComplete", kLocalLast | kLocalCurrent | kRemoteLast);
  const FolderInformation server(info);
  const FolderInformation localLast = WithName(*LocalCheckpoint.GetLastFolder(),
                                               LocalCheckpoint.GetCurrentFolder()->GetFolderName());
  const FolderInformation remoteLast = WithName(*RemoteCheckpoint.GetLastFolder(), name);
  LocalCheckpoint.SetLastFolder(&localLast);
  RemoteCheckpoint.SetLastFolder(&remoteLast);
  RemoteCheckpoint.SetCurrentFolder(&server);
}

// Moving a folder back is recorded like any other local move, with the same required states.
void SynchronizedFolder::OnLocalMoveBackComplete(const FolderInformation& info) {
  OnLocalMoveComplete(info);
}

// Each side takes the parent ID from its own side: local Last from `info`, remote Last from remote
// Current. Names are left alone, so a rename made along with the move is still pending.
void SynchronizedFolder::OnLocalMoveComplete(const FolderInformation& info) {
  RequireStates(L"OnLocalMoveComplete", kLocalLast | kRemoteLast | kRemoteCurrent);
  const FolderInformation local(info);
  const FolderInformation localLast =
      WithParent(*LocalCheckpoint.GetLastFolder(), local.GetParentFolderID());
  const FolderInformation remoteLast = WithParent(
      *RemoteCheckpoint.GetLastFolder(), RemoteCheckpoint.GetCurrentFolder()->GetParentFolderID());
  LocalCheckpoint.SetLastFolder(&localLast);
  LocalCheckpoint.SetCurrentFolder(&local);
  RemoteCheckpoint.SetLastFolder(&remoteLast);
}

// Remote Last and remote Current agree on the parent afterwards, as both take it from the server's
// answer; local Last takes the parent of local Current, which is not changed.
void SynchronizedFolder::OnRemoteMoveComplete(const FolderInformation& info) {
  RequireStates(L"OnRemoteMoveComplete", kLocalLast | kLocalCurrent | kRemoteLast);
  const FolderInformation server(info);
  const FolderInformation localLast = WithParent(
      *LocalCheckpoint.GetLastFolder(), LocalCheckpoint.GetCurrentFolder()->GetParentFolderID());
  const FolderInformation remoteLast =
      WithParent(*RemoteCheckpoint.GetLastFolder(), server.GetParentFolderID());
  LocalCheckpoint.SetLastFolder(&localLast);
  RemoteCheckpoint.SetLastFolder(&remoteLast);
  RemoteCheckpoint.SetCurrentFolder(&server);
}

// A missing remote Current is logged under the name OnLocalCreateComplete, since the check runs
// there.
void SynchronizedFolder::OnSetNewFolderComplete(const std::wstring& name,
                                                const FolderInformation& info) {
  OnLocalCreateComplete(name, info);
}

// Fills the local side for a folder that has just been created from remote Current. Local Last
// carries `name`, local Current the name in `info`, so a folder that had to be created under
// another name shows that difference.
void SynchronizedFolder::OnLocalCreateComplete(const std::wstring& name,
                                               const FolderInformation& info) {
  RequireStates(L"OnLocalCreateComplete", kRemoteCurrent);
  const FolderInformation local(info);
  const FolderInformation localLast = WithName(local, name);
  // Metadata is reset in Last but kept in Current, so that metadata the new local folder has not
  // received yet can show as a change.
  const FolderInformation remoteLast = WithResetMetadata(*RemoteCheckpoint.GetCurrentFolder());
  LocalCheckpoint.SetLastFolder(&localLast);
  LocalCheckpoint.SetCurrentFolder(&local);
  RemoteCheckpoint.SetLastFolder(&remoteLast);
}

// The opposite direction: the server's answer fills the remote side, and local Current becomes
// local Last unchanged.
void SynchronizedFolder::OnRemoteCreateComplete(const std::wstring& name,
                                                const FolderInformation& info) {
  RequireStates(L"OnRemoteCreateComplete", kLocalCurrent);
  const FolderInformation server(info);
  const FolderInformation remoteLast = WithName(server, name);
  // Here Current is the state with reset metadata and Last keeps the server's, the reverse of
  // OnLocalCreateComplete(). Both come from `server`, so remote Last is not built from the reset
  // copy.
  const FolderInformation remoteCurrent = WithResetMetadata(server);
  LocalCheckpoint.SetLastFolder(LocalCheckpoint.GetCurrentFolder());
  RemoteCheckpoint.SetLastFolder(&remoteLast);
  RemoteCheckpoint.SetCurrentFolder(&remoteCurrent);
}

std::wstring SynchronizedFolder::LogInfo() const {
  return SyncRecordText::LogInfo(CurrentElseLast(LocalCheckpoint),
                                 CurrentElseLast(RemoteCheckpoint));
}

// The result has the same content as LogInfo() followed by the action text, built in one string.
std::wstring SynchronizedFolder::LogSyncActions() const {
  return SyncRecordText::LogInfo(CurrentElseLast(LocalCheckpoint),
                                 CurrentElseLast(RemoteCheckpoint), GetSyncActionsStr(SyncActions));
}

// For 0 the text is "SyncActions=[FSA_TakeNoFolderAction ]". Unlike the file form it has no
// leading blank.
std::wstring SynchronizedFolder::GetSyncActionsStr(std::uint64_t actions) {
  return SyncRecordText::ActionSet(L"SyncActions=[", L"FSA_TakeNoFolderAction", kFolderActionNames,
                                   actions);
}

// Prints this folder's own states and actions; its files and subfolders are not included. A null
// pointer prints "NULL ".
std::wostream& operator<<(std::wostream& out, const boost::shared_ptr<SynchronizedFolder>& folder) {
  if (!folder) {
    return out << std::endl << L"NULL " << std::endl;
  }
  return SyncRecordText::Dump(
      out, L"SyncFolder", folder->LogInfo(), folder->LocalCheckpoint.GetCurrentFolder(),
      folder->LocalCheckpoint.GetLastFolder(), folder->RemoteCheckpoint.GetCurrentFolder(),
      folder->RemoteCheckpoint.GetLastFolder(),
      SynchronizedFolder::GetSyncActionsStr(folder->SyncActions));
}

}  // namespace ZEV
