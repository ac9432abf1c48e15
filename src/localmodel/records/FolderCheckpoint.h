#pragma once

#include <initializer_list>
#include <string>

#include "localdb/records/FolderInformation.h"
#include "localmodel/records/CheckpointStates.h"

namespace ZEV {

// The state of one folder on one side as last synchronised (Last) and as
// found now (Current), each a private copy or absent, and what changed between
// them. The predicates compare property texts exactly and never throw.
// Not thread-safe: a checkpoint belongs to one record used by one thread.
class FolderCheckpoint {
 public:
  FolderCheckpoint() = default;
  // Both records are copied; a null leaves that state absent.
  FolderCheckpoint(const FolderInformation* last, const FolderInformation* current)
      : states_(last, current) {}

  // Store a copy of the record, or empty the state for null. A pointer
  // obtained from this checkpoint may be passed back in.
  void SetLastFolder(const FolderInformation* folder) { states_.SetLast(folder); }
  void SetCurrentFolder(const FolderInformation* folder) { states_.SetCurrent(folder); }
  // Null when absent; valid until the next set, clear or destruction.
  const FolderInformation* GetLastFolder() const { return states_.Last(); }
  const FolderInformation* GetCurrentFolder() const { return states_.Current(); }

  bool FolderExists() const { return states_.Current() != nullptr; }
  void Clear() { states_.Clear(); }

  // The FolderID of Current, else of Last. With neither state: logs and
  // throws ZEV::ApplicationException.
  std::wstring GetFolderID() const;

  bool IsNew() const;
  bool IsDeleted() const;
  bool IsMoved() const;
  bool IsRenamed() const;
  // A new folder counts as changed in size, share flag and type, and in its
  // read-only flag when it is read-only. A change of owning workspace counts
  // as a share-flag change and as a type change.
  bool HasSizeChanged() const;
  bool HasReadOnlyChanged() const;
  bool HasShareFlagChanged() const;
  bool HasTypeChanged() const;
  // True when Current is absent, else Current's committed selection.
  bool IsSelectedForSync() const;
  // A user's switch from synchronised to not synchronised waits for this pass.
  bool IsScheduledForNotSelectiveSync() const;
  // A user's switch to synchronised waits for this pass.
  bool IsScheduledForSelectiveSync() const;
  bool HasSelectiveSyncChanged() const;
  // Whether the folder's synchronised copy stands on the disk: selected, or a
  // deselection taken back before a pass carried it out (taking it back turns
  // SELECTED off with a switch to selected pending, while the last pass still
  // left the folder selected).
  bool IsHeldOnDisk() const;
  bool IsChanged() const;

 private:
  bool IsNewOrPropertyDiffers(std::initializer_list<const wchar_t*> keys) const;
  bool IsToggleScheduled() const;

  CheckpointStates<FolderInformation> states_;
};

}  // namespace ZEV
