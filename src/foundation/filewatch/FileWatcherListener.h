#pragma once

#include <functional>
#include <list>
#include <string>

#include <boost/interprocess/sync/interprocess_mutex.hpp>

#include "foundation/IFileHierarchyChangeListener.h"
#include "foundation/filewatch/FileWatchListener.h"
#include "foundation/filewatch/WatchedChanges.h"

namespace ZEV {

// Fans each change of the watch out to the change listeners of a
// FileChangeListenerList, after noting the changed folders and the start of
// the watch in its WatchedChanges; all of these belong to that object.
//
// Thread contract: handleFileAction runs on the file-event thread and calls
// every listener with the list mutex held (scoped, so it is released however
// a call ends). A listener's exception is logged and the next listener is
// still called.
class FileWatcherListener : public FW::FileWatchListener {
 public:
  // watchStarted, when given, is called on the file-event thread each time a
  // watch is in place.
  FileWatcherListener(std::list<IFileHierarchyChangeListener*>& listeners,
                      boost::interprocess::interprocess_mutex& listenersMutex,
                      WatchedChanges& changes, std::function<void()> watchStarted = {});

  void handleFileAction(FW::WatchID watchId, const std::wstring& directory,
                        const std::wstring& filename, FW::Actions::Action action) override;
  void handleWatchStarted(FW::WatchID watchId, const std::wstring& directory) override;
  void handleFolderChanges(const std::vector<std::wstring>& folders, bool lost) override;

 private:
  std::list<IFileHierarchyChangeListener*>& mListeners;
  boost::interprocess::interprocess_mutex& mListenersMutex;
  WatchedChanges& mChanges;
  std::function<void()> mWatchStarted;
};

}  // namespace ZEV
