#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include <boost/thread/mutex.hpp>

#include "foundation/filewatch/FileWatcherImpl.h"

namespace FW {

class ChangeBatch;
class InotifyWatchTree;

// The Linux file watcher: inotify over the whole folder tree, with a watch per
// folder, and changes collected over the latency into one report. The
// listener hears that something changed and in which folder (the deepest one
// holding all the batch's changes), not which files; just before, it hears
// every folder that changed, or that changes may have gone unseen. A lost
// event queue, a reached watch limit and the start of each watch (what
// changed before it is unknown) are reported as a change of the root.
//
// A root that cannot be watched, or whose watch is lost, ends addWatch with
// an exception and no log line of its own: the owner retries every second
// and logs only when that state changes.
//
// The watch thread sleeps in poll() on the inotify descriptor and an eventfd
// that stop() signals, so an idle watch costs no CPU and stopping is prompt.
//
// Thread contract: addWatch runs the watch on the calling thread. stop(),
// removeWatch() and isWatching() may be called on any thread; mMutex guards
// mDirectory and mNextWatchId.
class FileWatcherLinux : public FileWatcherImpl {
 public:
  static constexpr std::chrono::milliseconds kLatency{2000};

  FileWatcherLinux();
  ~FileWatcherLinux() override;
  FileWatcherLinux(const FileWatcherLinux&) = delete;
  FileWatcherLinux& operator=(const FileWatcherLinux&) = delete;

  WatchID addWatch(const std::wstring& directory, FileWatchListener* listener) override;
  void removeWatch(const std::wstring& directory) override;
  void removeWatch(WatchID watchId) override;
  void update() override {}
  void handleAction(WatchStruct*, const std::wstring&, unsigned long) override {}
  void stop() override;
  bool isWatching() const override { return mWatching.load(); }

 private:
  // The poll loop; returns after stop().
  void Watch(const std::string& root, const std::wstring& wideRoot, WatchID id);
  // Reports the batch and ends it.
  void Report(ChangeBatch& batch, const InotifyWatchTree& tree, const std::wstring& wideRoot);

  FileWatchListener* mListener = nullptr;  // the watch thread's only
  int mStopFd;
  std::atomic<bool> mWatching{false};
  boost::mutex mMutex;
  bool mRunning = false;     // guarded by mMutex: a watch is in addWatch
  std::wstring mDirectory;   // guarded by mMutex: the running watch's folder
  WatchID mNextWatchId = 0;  // guarded by mMutex: the running (or next) watch's ID
};

}  // namespace FW
