#include "synccontrol/FolderTreeRelease.h"

#include <vector>

namespace ZEV {

FolderTreeRelease::~FolderTreeRelease() {
  // Each record gives up its list before its children are visited, so a
  // record met again has nothing left to hand on and the walk ends.
  std::vector<boost::shared_ptr<SynchronizedFolder>> pending(mPath.begin(), mPath.end());
  while (!pending.empty()) {
    const boost::shared_ptr<SynchronizedFolder> folder = pending.back();
    pending.pop_back();
    if (!folder) {
      continue;
    }
    std::vector<boost::shared_ptr<SynchronizedFolder>> children;
    children.swap(folder->Subfolders);
    pending.insert(pending.end(), children.begin(), children.end());
  }
}

}  // namespace ZEV
