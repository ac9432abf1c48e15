#pragma once

#include <boost/shared_ptr.hpp>

#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// Whether record already stands on the path (a moved folder is held by two
// parents, so a walk may meet it again below itself).
inline bool IsOnFolderPath(const FolderPath& path,
                           const boost::shared_ptr<SynchronizedFolder>& record) {
  for (const boost::shared_ptr<SynchronizedFolder>& element : path) {
    if (element == record) {
      return true;
    }
  }
  return false;
}

// Appends a record to the path for one descent and takes it off again,
// also when the descent throws.
class FolderPathStep {
 public:
  FolderPathStep(FolderPath& path, const boost::shared_ptr<SynchronizedFolder>& record)
      : path_(path) {
    path_.push_back(record);
  }
  ~FolderPathStep() { path_.pop_back(); }
  FolderPathStep(const FolderPathStep&) = delete;
  FolderPathStep& operator=(const FolderPathStep&) = delete;

 private:
  FolderPath& path_;
};

}  // namespace ZEV
