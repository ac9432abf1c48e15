#pragma once

namespace ZEV {

// Told that something under the watched workspace root changed; no paths are
// passed, the listener finds out what changed by scanning.
//
// Thread contract: FilesChanged() runs on the file-event thread while the
// listener-list mutex of its FileChangeListenerList is held. It must return
// promptly and must not add or remove change listeners (the mutex is not
// recursive).
class IFileHierarchyChangeListener {
 public:
  virtual ~IFileHierarchyChangeListener() = default;
  virtual void FilesChanged() = 0;
};

}  // namespace ZEV
