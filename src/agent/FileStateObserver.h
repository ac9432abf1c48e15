#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"

namespace ZEV {

// Watches the in-process notifications that announce an item's new state ("ZEVFileUnsynced",
// "ZEVFileSyncronizing", "ZEVFileSynced"; the local-content one is not drawn by the file
// manager) and hands on the item's workspace-relative path (UTF-8).
//
// Thread contract: onChanged runs on the thread that posts, mostly the synchronisation thread
// with the event broadcaster's lock held; it must only pass the path on (to the main thread,
// say) and return. After the destructor returns onChanged is not running and is not called
// again, so whatever it reaches may go next.
class FileStateObserver {
 public:
  explicit FileStateObserver(std::function<void(const std::string& relativePath)> onChanged);
  ~FileStateObserver();
  FileStateObserver(const FileStateObserver&) = delete;
  FileStateObserver& operator=(const FileStateObserver&) = delete;

 private:
  std::function<void(const std::string&)> mOnChanged;
  std::vector<NotificationCenter::ObserverID> mObservers;
};

}  // namespace ZEV
