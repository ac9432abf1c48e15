/*
 * Climbs from a folder towards the top by parent ID, one view lookup per level, until the sought
 * ID, the top-level folder or an empty ID turns up.
 */
#include "foldersync/LocalFolderAncestry.h"

#include <set>

#include "foundation/Exceptions.h"

namespace ZEV {

bool IsBelowOnDisk(IFolderHierarchy* localView, const FolderInformation& folder,
                   const std::wstring& ancestorID) {
  std::wstring id = folder.GetParentFolderID();
  // Compared before the view is used, so a direct parent is found even with a null view.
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

}  // namespace ZEV
