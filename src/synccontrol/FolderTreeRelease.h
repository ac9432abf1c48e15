#pragma once

#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// Unlinks the records of one pass's folder tree when the pass ends, also when
// it throws. A folder moved on one side is listed under both its parents, so
// two swapped folders hold each other and would outlive the pass.
class FolderTreeRelease {
 public:
  explicit FolderTreeRelease(const FolderPath& path) : mPath(path) {}
  ~FolderTreeRelease();
  FolderTreeRelease(const FolderTreeRelease&) = delete;
  FolderTreeRelease& operator=(const FolderTreeRelease&) = delete;

 private:
  const FolderPath& mPath;
};

}  // namespace ZEV
