#include "foldersync/LocalFolderAncestry.h"

#include <set>

#include "foundation/Exceptions.h"
#include "localdb/SelectionState.h"

namespace ZEV {

bool IsBelowOnDisk(IFolderHierarchy* localView, const FolderInformation& folder,
                   const std::wstring& ancestorID) {
  std::wstring id = folder.GetParentFolderID();
  if (id == ancestorID) {
    return true;
  }
  if (localView == nullptr) {
    return false;
  }
  try {
    const std::wstring top = localView->GetTopLevelFolder().GetFolderID();
    // The seen set ends a chain that the view holds as a cycle.
    std::set<std::wstring> seen;
    while (!id.empty() && id != top && seen.insert(id).second) {
      id = localView->GetFolderInformationByID(id).GetParentFolderID();
      if (id == ancestorID) {
        return true;
      }
    }
  } catch (const ApplicationException&) {
  }
  return false;
}

bool LeavesOnlySinceTheScan(IFolderHierarchy* localView, const std::wstring& folderID,
                            const std::set<std::wstring>& leftThisPass) {
  if (localView == nullptr) {
    return false;
  }
  bool leaving = false;
  try {
    const std::wstring top = localView->GetTopLevelFolder().GetFolderID();
    std::set<std::wstring> seen;
    std::wstring id = folderID;
    while (!id.empty() && seen.insert(id).second) {
      const FolderInformation folder = localView->GetFolderInformationByID(id);
      if (folder.IsSelectedForSync() && !WantedSelection(folder)) {
        if (leftThisPass.count(id) == 0) {
          return false;
        }
        leaving = true;
      }
      if (id == top) {
        return leaving;
      }
      id = folder.GetParentFolderID();
    }
  } catch (const ApplicationException&) {
  }
  return false;
}

}  // namespace ZEV
