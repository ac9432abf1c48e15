#pragma once

#include <list>
#include <string>

#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "foundation/IFileHierarchyChangeListener.h"
#include "foundation/filewatch/WatchedChanges.h"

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
// is made again after the same pause, for as long as it takes.
//
// A failing watch is logged when that state begins and when it changes (the
// watch in place again, or a different failure), with the number of retries
// that failed in between; a root missing for a day writes two lines, not one
// per retry.
//
// Thread contract: mMutex guards mRunning and mActiveWatcher. Start, Stop and
// the destructor are called by the owner, never on the file-event thread;
// IsRunning and IsWatching may be called on any thread. mFailure and
// mFailedRetries belong to the file-event thread. The listener list, its
// mutex and the WatchedChanges belong to the owner and must outlive this
// object.
class FileEventListenerThread {
 public:
  FileEventListenerThread(const std::wstring& rootPath,
                          std::list<IFileHierarchyChangeListener*>& listeners,
                          boost::interprocess::interprocess_mutex& listenersMutex,
                          WatchedChanges& changes);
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
  // The failure state: logs its changes only.
  void WatchFailed(const std::wstring& failure);
  void WatchStarted();

  bool mRunning = false;  // guarded by mMutex
  std::wstring mRootPath;
  std::list<IFileHierarchyChangeListener*>& mListeners;
  boost::interprocess::interprocess_mutex& mListenersMutex;
  WatchedChanges& mChanges;  // the owner's; told of each watch's start and end
  mutable boost::interprocess::interprocess_mutex mMutex;
  FW::FileWatcher* mActiveWatcher = nullptr;  // guarded by mMutex; the running watch's watcher
  boost::thread mThread;                      // touched by Start and Stop only
  FileEventListenerThreadExecutor mExecutor;
  std::wstring mFailure;             // the failure in force; empty while the watch is well
  unsigned long mFailedRetries = 0;  // retries failed the same way since it was logged
};

}  // namespace ZEV
