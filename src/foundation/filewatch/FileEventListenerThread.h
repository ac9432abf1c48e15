#pragma once

#include <list>
#include <string>

#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "foundation/IFileHierarchyChangeListener.h"

namespace FW {
class FileWatcher;
}

namespace ZEV {

class FileEventListenerThread;

// What the file-event thread runs.
struct FileEventListenerThreadExecutor {
  FileEventListenerThread* thread;
  void operator()() const;
};

// The file-event thread: watches the workspace root and tells the change
// listeners of a FileChangeListenerList that files changed. After Start it
// pauses one second, then watches until Stop; a watch that fails or is lost
// is logged and made again after the same pause.
//
// Thread contract: mMutex guards mRunning and mActiveWatcher. Start, Stop and
// the destructor are called by the owner, never on the file-event thread;
// IsRunning and IsWatching may be called on any thread. The listener list and
// its mutex belong to the owner and must outlive this object.
class FileEventListenerThread {
 public:
  FileEventListenerThread(const std::wstring& rootPath,
                          std::list<IFileHierarchyChangeListener*>& listeners,
                          boost::interprocess::interprocess_mutex& listenersMutex);
  ~FileEventListenerThread();
  FileEventListenerThread(const FileEventListenerThread&) = delete;
  FileEventListenerThread& operator=(const FileEventListenerThread&) = delete;

  // Starts the thread unless it runs already.
  void Start();
  // Ends the thread and waits for it; returns promptly, also during the
  // pause or a watch.
  void Stop();
  bool IsRunning() const;
  // True while the root's watch is in place, so that changes are reported.
  bool IsWatching() const;

  // The thread's body.
  void ExecuteThread();

 private:
  // One attempt: pause, then watch until the watch ends. False when the
  // thread is to end.
  bool WatchOnce();

  bool mRunning = false;  // guarded by mMutex
  std::wstring mRootPath;
  std::list<IFileHierarchyChangeListener*>& mListeners;
  boost::interprocess::interprocess_mutex& mListenersMutex;
  mutable boost::interprocess::interprocess_mutex mMutex;
  FW::FileWatcher* mActiveWatcher = nullptr;  // guarded by mMutex; the running watch's watcher
  boost::thread mThread;                      // touched by Start and Stop only
  FileEventListenerThreadExecutor mExecutor;
};

}  // namespace ZEV
