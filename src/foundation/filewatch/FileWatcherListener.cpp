/*
 * Passes a running watch's reports on in two ways: as folder names and epochs to the
 * WatchedChanges, and as a bare FilesChanged() call to the listeners. The watcher sends
 * handleFolderChanges just before handleFileAction, so the folders are already recorded when a
 * listener hears of the change.
 */
#include "foundation/filewatch/FileWatcherListener.h"

#include <exception>

#include <boost/interprocess/sync/scoped_lock.hpp>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

FileWatcherListener::FileWatcherListener(std::list<IFileHierarchyChangeListener*>& listeners,
                                         boost::interprocess::interprocess_mutex& listenersMutex,
                                         WatchedChanges& changes,
                                         std::function<void()> watchStarted)
    : mListeners(listeners),
      mListenersMutex(listenersMutex),
      mChanges(changes),
      mWatchStarted(std::move(watchStarted)) {}

void FileWatcherListener::handleFolderChanges(const std::vector<std::wstring>& folders,
                                              bool lost) {
  mChanges.Changed(folders, lost);
}

// The new epoch opens before the callback runs, so a snapshot taken because of the callback
// already shows the watch in place.
void FileWatcherListener::handleWatchStarted(FW::WatchID, const std::wstring&) {
  mChanges.WatchStarted();
  if (mWatchStarted) {
    mWatchStarted();
  }
}

void FileWatcherListener::handleFileAction(FW::WatchID, const std::wstring& directory,
                                           const std::wstring& filename, FW::Actions::Action) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
               L"Recieved file change for file name " << directory << L"/" << filename);
  // This mutex is not recursive and stays locked through the whole loop, so a listener that locks
  // it inside FilesChanged() would block this thread for good.
  boost::interprocess::scoped_lock<boost::interprocess::interprocess_mutex> lock(mListenersMutex);
  for (IFileHierarchyChangeListener* listener : mListeners) {
    // One failing listener must neither keep the others from hearing of the
    // change nor end the watch.
    try {
      listener->FilesChanged();
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile, L"Exception in file change listener: " << e);
    } catch (...) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFile, L"Unknown exception in file change listener");
    }
  }
}

}  // namespace ZEV
