#pragma once

#include <string>

#include "foundation/filewatch/FileWatchListener.h"

namespace FW {

struct WatchStruct;

// The platform half of FileWatcher. One object runs at most one watch, on the
// thread that called addWatch.
class FileWatcherImpl {
 public:
  virtual ~FileWatcherImpl() = default;

  // Watches directory and everything below it, telling listener on the
  // calling thread, and returns only when the watch ends: after stop() or a
  // matching removeWatch(), with the watch's ID. Throws when the directory
  // cannot be watched or its watch is lost (the folder deleted or moved).
  virtual WatchID addWatch(const std::wstring& directory, FileWatchListener* listener) = 0;
  // End the running watch when it is of this directory or has this ID. May
  // be called on any thread.
  virtual void removeWatch(const std::wstring& directory) = 0;
  virtual void removeWatch(WatchID watchId) = 0;
  virtual void update() = 0;
  virtual void handleAction(WatchStruct* watch, const std::wstring& filename,
                            unsigned long action) = 0;

  // Ends the running watch, or makes the next addWatch return at once. May be
  // called on any thread, any number of times.
  virtual void stop() = 0;
  // True while addWatch has its watch in place.
  virtual bool isWatching() const = 0;
};

// The implementation for this platform (the Linux layer defines it).
FileWatcherImpl* CreatePlatformFileWatcher();

}  // namespace FW
