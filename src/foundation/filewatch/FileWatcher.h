#pragma once

#include <memory>
#include <string>

#include "foundation/filewatch/FileWatchListener.h"

namespace FW {

class FileWatcherImpl;

// The portable front of the file watcher; forwards to the platform's
// implementation, which it owns. See FileWatcherImpl for the contract of each
// operation.
class FileWatcher {
 public:
  FileWatcher();
  virtual ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  WatchID addWatch(const std::wstring& directory, FileWatchListener* listener);
  void removeWatch(const std::wstring& directory);
  void removeWatch(WatchID watchId);
  void update();

  void stop();
  bool isWatching() const;

 private:
  std::unique_ptr<FileWatcherImpl> mImpl;
};

}  // namespace FW
