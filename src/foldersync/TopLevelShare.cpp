/*
 * Walks a folder path backwards and picks the first record whose server side carries the top-level
 * share flag.
 */
#include "foldersync/TopLevelShare.h"

namespace ZEV {

bool GetTopLevelShareForPath(FolderPath& path, boost::shared_ptr<SynchronizedFolder>& share) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const FolderCheckpoint& remote = (*it)->RemoteCheckpoint;
    // The last state counts only without a current one, so a share flag left there cannot override
    // the current state.
    const FolderInformation* server =
        remote.GetCurrentFolder() != nullptr ? remote.GetCurrentFolder() : remote.GetLastFolder();
    if (server == nullptr) {
      return false;
    }
    if (server->GetSharedFlag() == FolderInformation::TopLevelShared) {
      share = *it;
      return true;
    }
  }
  return false;
}

}  // namespace ZEV
