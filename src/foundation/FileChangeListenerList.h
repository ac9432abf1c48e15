#pragma once

#include <list>
#include <string>

#include <boost/interprocess/sync/interprocess_mutex.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/IFileHierarchyChangeListener.h"
#include "foundation/filewatch/WatchedChanges.h"

namespace ZEV {

class FileEventListenerThread;

// The change listeners of the local file hierarchy and the file-event thread
// that calls them, with what that thread saw change (TakeChanges). The thread starts with the first listener and runs until
// this object goes; removing listeners does not stop it.
//
// Thread contract: mListenersMutex (not recursive) guards mListeners. Add and
// Remove take it, and the file-event thread holds it while it calls every
// listener's FilesChanged(); so once RemoveFileChangeListener has returned the
// listener is not called again, and a listener must never add or remove
// listeners from inside FilesChanged() (the thread would wait on itself).
class FileChangeListenerList {
 public:
  // rootPath: the folder to watch, with everything below it.
  explicit FileChangeListenerList(const std::wstring& rootPath);
  // Stops the file-event thread before the list goes.
  ~FileChangeListenerList();
  FileChangeListenerList(const FileChangeListenerList&) = delete;
  FileChangeListenerList& operator=(const FileChangeListenerList&) = delete;

  // Starts the file-event thread when it is not running, then appends the
  // listener; a listener added twice is called twice.
  void AddFileChangeListener(IFileHierarchyChangeListener* listener);
  // Removes every occurrence of the listener.
  void RemoveFileChangeListener(IFileHierarchyChangeListener* listener);

  // True while changes under the root are being reported.
  bool IsWatching() const;
  // The folders the watch saw change since the last call (WatchedChanges).
  WatchedChanges::Snapshot TakeChanges() { return mChanges.Take(); }

 private:
  std::list<IFileHierarchyChangeListener*> mListeners;
  boost::interprocess::interprocess_mutex mListenersMutex;
  WatchedChanges mChanges;
  // Declared last: it refers to the list and its mutex.
  boost::shared_ptr<FileEventListenerThread> mThread;
};

}  // namespace ZEV
