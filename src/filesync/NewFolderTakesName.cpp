/*
 * Looks through a folder's direct children for one that has a record on the other side, none on
 * this side, and the wanted name.
 */
#include "filesync/NewFolderTakesName.h"

#include "foundation/TextUtils.h"

namespace ZEV {

bool NewFolderTakesName(const SynchronizedFolder& folder,
                        FolderCheckpoint SynchronizedFolder::*side,
                        FolderCheckpoint SynchronizedFolder::*other, const std::wstring& name) {
  const FolderInformation* parent = (folder.*other).GetCurrentFolder();
  if (parent == nullptr) {
    return false;
  }
  for (const boost::shared_ptr<SynchronizedFolder>& child : folder.Subfolders) {
    const FolderInformation* there = ((*child).*other).GetCurrentFolder();
    // The parent ID is compared because a child listed here may sit under a different parent on
    // the other side.
    if (there != nullptr && ((*child).*side).GetCurrentFolder() == nullptr &&
        there->GetParentFolderID() == parent->GetFolderID() &&
        CaseInsensitiveCompare(there->GetFolderName(), name) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace ZEV
