#pragma once

#include "localdb/RecordPropertyNames.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// The selection the user wants for a folder of the local workspace view:
// "SELECTED" is the selection in force and "TOGGLESELECTED" is "1" while a
// switch of it is pending, so the wanted one is their exclusive-or.
inline bool WantedSelection(const FolderInformation& folder) {
  return folder.IsSelectedForSync() != folder.IsSelectionSwitchPending();
}

}  // namespace ZEV
