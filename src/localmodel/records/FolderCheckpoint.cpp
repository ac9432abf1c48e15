/*
 * Each predicate derives its answer from the Last and Current records on every call; nothing is
 * cached, so a replaced record takes effect at once. Most comparisons need both records, while the
 * selection tests give an absent record a default instead. IsChanged joins the separate tests into
 * one answer.
 */
#include "localmodel/records/FolderCheckpoint.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

// Current wins when both exist, so Last answers only for a folder that is gone now.
std::wstring FolderCheckpoint::GetFolderID() const {
  if (const FolderInformation* current = GetCurrentFolder()) {
    return current->GetFolderID();
  }
  if (const FolderInformation* last = GetLastFolder()) {
    return last->GetFolderID();
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"The folder doesn't have an ID...");
  ZEV_THROW(ZEVLOG::kFile, ApplicationException());
}

bool FolderCheckpoint::IsNew() const {
  return GetCurrentFolder() != nullptr && GetLastFolder() == nullptr;
}

bool FolderCheckpoint::IsDeleted() const {
  return GetLastFolder() != nullptr && GetCurrentFolder() == nullptr;
}

// A new or deleted folder is never moved, since there is no second parent to compare with.
bool FolderCheckpoint::IsMoved() const {
  return states_.Both() &&
         GetLastFolder()->GetParentFolderID() != GetCurrentFolder()->GetParentFolderID();
}

bool FolderCheckpoint::IsRenamed() const {
  return states_.Both() && GetLastFolder()->GetFolderName() != GetCurrentFolder()->GetFolderName();
}

// One differing key is enough. A deleted folder, or one with neither state, gives false before any
// record is dereferenced.
bool FolderCheckpoint::IsNewOrPropertyDiffers(std::initializer_list<const wchar_t*> keys) const {
  if (IsNew()) {
    return true;
  }
  if (!states_.Both()) {
    return false;
  }
  for (const wchar_t* key : keys) {
    if (GetLastFolder()->GetExtendedProperty(key) != GetCurrentFolder()->GetExtendedProperty(key)) {
      return true;
    }
  }
  return false;
}

bool FolderCheckpoint::HasSizeChanged() const {
  return IsNewOrPropertyDiffers({FOLDER_SIZE, FOLDER_TOTALSIZE});
}

// A new writable folder gives false here, unlike in the size, share and type tests.
bool FolderCheckpoint::HasReadOnlyChanged() const {
  if (IsNew()) {
    return GetCurrentFolder()->IsReadOnly();
  }
  return states_.Both() && GetLastFolder()->IsReadOnly() != GetCurrentFolder()->IsReadOnly();
}

bool FolderCheckpoint::HasShareFlagChanged() const {
  return IsNewOrPropertyDiffers({FOLDER_SHARED_FLAGS, FOLDER_WSID});
}

bool FolderCheckpoint::HasTypeChanged() const {
  return IsNewOrPropertyDiffers({FOLDER_TYPE_PROPERTY, FOLDER_WSID});
}

bool FolderCheckpoint::IsSelectedForSync() const {
  const FolderInformation* current = GetCurrentFolder();
  return current == nullptr || current->IsSelectedForSync();
}

// An absent Current has no pending switch, so neither scheduled test holds for it, although it
// counts as selected.
bool FolderCheckpoint::IsToggleScheduled() const {
  const FolderInformation* current = GetCurrentFolder();
  return current != nullptr && current->IsSelectionSwitchPending();
}

bool FolderCheckpoint::IsScheduledForNotSelectiveSync() const {
  return IsToggleScheduled() && IsSelectedForSync();
}

bool FolderCheckpoint::IsScheduledForSelectiveSync() const {
  return IsToggleScheduled() && !IsSelectedForSync();
}

// An absent Last counts as not selected and an absent Current as selected, so
// a folder with no Last and a selected (or no) Current reports a change, and a
// deleted folder reports one only when it was not selected.
bool FolderCheckpoint::HasSelectiveSyncChanged() const {
  const FolderInformation* last = GetLastFolder();
  const bool wasSelected = last != nullptr && last->IsSelectedForSync();
  // Here Last and Current are both selected, so the closing comparison would find them equal; the
  // pending switch alone makes the change. The next test is the mirror case.
  if (wasSelected && IsScheduledForNotSelectiveSync()) {
    return true;
  }
  if (!wasSelected && IsScheduledForSelectiveSync()) {
    return true;
  }
  return wasSelected != IsSelectedForSync();
}

bool FolderCheckpoint::IsHeldOnDisk() const {
  if (IsSelectedForSync()) {
    return true;
  }
  // With Last selected and Current not, a pending switch gives true and no pending switch gives
  // false.
  const FolderInformation* last = GetLastFolder();
  return IsScheduledForSelectiveSync() && last != nullptr && last->IsSelectedForSync();
}

// A pending selection switch is enough to report a change, even when the two records are otherwise
// equal.
bool FolderCheckpoint::IsChanged() const {
  return IsMoved() || IsDeleted() || IsNew() || IsRenamed() || HasSizeChanged() ||
         HasReadOnlyChanged() || HasShareFlagChanged() || HasTypeChanged() ||
         HasSelectiveSyncChanged();
}

}  // namespace ZEV
